// SPDX-License-Identifier: GPL-3.0-or-later
#include "Screenshots.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <cstdio>
#include <functional>

#include "TForm1.h"
#include "protocol/RequestFrame.h"

namespace {

// Drives the main window through its own buttons and saves a picture of each view. Each step that
// needs the instrument waits with the event loop running, for at most ten seconds, and the first
// failure ends the run with exit code 1. The order matters: the wiring is chosen and its reply
// awaited before a view is saved.
constexpr int kWaitMs = 10000;

// The condition is tested before the deadline, so one that already holds returns at once. Events
// must be processed here, or no reply could arrive; the short sleep keeps the loop from spinning.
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
    std::fprintf(stderr, "korvane: %s within %d s; is the instrument (or korvane-sim) on --port?\n",
                 what, kWaitMs / 1000);
    return 1;
}

}  // namespace

int takeScreenshots(TForm1& form, Link& link, const QString& dir) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "korvane: cannot create %s\n", qPrintable(dir));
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
    // Clears the register first, so a reply that came before the call does not count; only a later
    // one to a request for `reg` ends the wait.
    auto liveReply = [&](int reg) {
        liveRegister = 0;
        return waitUntil([&] { return liveRegister == reg; });
    };
    auto save = [&](const char* file) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(file));
        if (!form.grab().save(path)) {
            std::fprintf(stderr, "korvane: cannot write %s\n", qPrintable(path));
            return false;
        }
        return true;
    };

    if (!waitUntil([&] { return link.st.Connected == 1; })) return fail("no instrument answered");
    click("RadioButton1");
    if (!liveReply(regLive3L1N)) return fail("no live readings came");
    click("Button1");
    if (!save("voltage-current.png")) return 1;
    click("Button2");
    if (!save("power.png")) return 1;
    click("Button4");
    if (!save("phasor.png")) return 1;
    click("Button5");
    click("BitBtn1");
    // Downloading at 0 could also mean that nothing has begun, so RecordNo must have moved past 1
    // too.
    if (!waitUntil([&] { return link.st.Downloading == 0 && link.st.RecordNo > 1; }))
        return fail("the stored records did not arrive");
    if (!save("records.png")) return 1;
    click("RadioButton2");
    click("Button1");
    // Waits for the three-wire register, so a late 3L-1N reply cannot end the wait and be pictured
    // under the wrong name.
    if (!liveReply(regLive3L)) return fail("no three-wire readings came");
    return save("voltage-current-3L.png") ? 0 : 1;
}
