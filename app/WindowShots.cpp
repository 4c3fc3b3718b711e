// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-window-shots: pictures of the window's views for the documentation, with live
// readings and stored records from the instrument (korvane-sim) on PORT. Not installed: the
// program that ships has no screenshot mode.
//   korvane-window-shots PORT OUTDIR [dark | LANGUAGE]
// Files: voltage-current.png, voltage-current-stale.png (the instrument silent), power.png,
// phasor.png, records.png (after "3L-1N") and voltage-current-3L.png (after "3L"); with "dark",
// under a dark Fusion palette, each name ending in -dark; with a language such as zh_CN, the
// first page alone in that language, voltage-current-zh_CN.png.

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStyleFactory>
#include <QThread>
#include <cstdio>
#include <functional>

#include "AboutTexts.h"
#include "TForm1.h"
#include "Translation.h"
#include "link/SerialComm.h"
#include "protocol/RequestFrame.h"

namespace {

constexpr int kWaitMs = 10000;

bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

int fail(const char* what) {
    std::fprintf(stderr,
                 "korvane-window-shots: %s within %d s; is the instrument (or korvane-sim) on "
                 "PORT?\n",
                 what, kWaitMs / 1000);
    return 1;
}

int takeScreenshots(TForm1& form, Link& link, const QString& dir, const QString& suffix,
                    bool firstOnly) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "korvane-window-shots: cannot create %s\n", qPrintable(dir));
        return 1;
    }
    // Register of the request that the latest live reply answered.
    int liveRegister = 0;
    QObject::connect(&form, &TForm1::controlsShown, &form, [&](const QStringList& names) {
        if (names.contains(QStringLiteral("DataU1"))) liveRegister = link.st.LastRegAddr;
    });
    auto click = [&](const char* name) {
        form.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    };
    auto liveReply = [&](int reg) {
        liveRegister = 0;
        return waitUntil([&] { return liveRegister == reg; });
    };
    auto save = [&](const char* file) {
        QString name = QString::fromLatin1(file);
        name.insert(name.lastIndexOf(u'.'), suffix);
        const QString path = QDir(dir).filePath(name);
        if (!form.grab().save(path)) {
            std::fprintf(stderr, "korvane-window-shots: cannot write %s\n", qPrintable(path));
            return false;
        }
        return true;
    };

    if (!waitUntil([&] { return link.st.Connected == 1; })) return fail("no instrument answered");
    click("RadioButton1");
    if (!liveReply(regLive3L1N)) return fail("no live readings came");
    click("Button1");
    if (!save("voltage-current.png")) return 1;
    if (firstOnly) return 0;
    // The same page once the instrument stops answering: the silence watch runs out at once,
    // and the picture is taken before the next reply.
    link.silenceWatchTimer();
    if (!save("voltage-current-stale.png")) return 1;
    if (!liveReply(regLive3L1N)) return fail("no live readings came after the silence");
    click("Button2");
    if (!save("power.png")) return 1;
    click("Button4");
    if (!save("phasor.png")) return 1;
    click("Button5");
    click("BitBtn1");
    if (!waitUntil([&] { return link.st.Downloading == 0 && link.st.RecordNo > 1; }))
        return fail("the stored records did not arrive");
    if (!save("records.png")) return 1;
    click("RadioButton2");
    click("Button1");
    if (!liveReply(regLive3L)) return fail("no three-wire readings came");
    return save("voltage-current-3L.png") ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: korvane-window-shots PORT OUTDIR [dark | LANGUAGE]\n");
        return 2;
    }
    const QString look = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    const bool dark = look == u"dark";
    const QString language = dark ? QString() : look;
    if (!language.isEmpty()) {
        if (const QString told = installTranslations(language); !told.isEmpty()) {
            std::fprintf(stderr, "korvane-window-shots: %s\n", qPrintable(told));
            return 2;
        }
    }
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette palette;
        const QColor face(53, 53, 53), text(230, 230, 230);
        for (auto role : {QPalette::Window, QPalette::Button}) palette.setColor(role, face);
        palette.setColor(QPalette::Base, QColor(35, 35, 35));
        palette.setColor(QPalette::AlternateBase, face);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, text);
        palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
        QApplication::setPalette(palette);
    }
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    SerialComm comm(PortList({QString::fromLocal8Bit(argv[1])}));
    InstrumentSession session(comm);
    TForm1 form(session);
    form.show();
    return takeScreenshots(form, session.link, QString::fromLocal8Bit(argv[2]),
                           look.isEmpty() ? QString() : QStringLiteral("-") + look,
                           !language.isEmpty());
}
