// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-view-shots: pictures of the phasor diagram and the trends for the documentation,
// fed with the simulated instrument's live readings on a simulated clock, so that a few
// minutes of trends take no time.
//   korvane-view-shots OUTDIR

#include <QApplication>
#include <QDir>
#include <cstdio>

#include "InstrumentModel.h"
#include "PhasorWindow.h"
#include "TrendsWindow.h"

namespace {

// The simulator's live polling: a live reply every other second.
constexpr int kReplyEverySeconds = 2;
constexpr int kTrendMinutes = 5;

NumericReply liveReply(const Sim::InstrumentModel& model, MeasFrame::WiringCode wiring,
                       double second) {
    const Sim::Frame frame = model.liveFrame(wiring, second);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

bool save(QWidget& window, const QDir& dir, const char* file) {
    window.show();
    QApplication::processEvents();
    const QString path = dir.filePath(QString::fromLatin1(file));
    if (window.grab().save(path)) return true;
    std::fprintf(stderr, "korvane-view-shots: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-view-shots OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) return 1;

    const struct {
        Sim::Miswire miswire;
        MeasFrame::WiringCode wiring;
        const char* file;
    } phasors[] = {
        {Sim::Miswire::none, MeasFrame::wiring3L1N, "phasor-diagram.png"},
        {Sim::Miswire::reversedI2, MeasFrame::wiring3L1N, "phasor-diagram-reversed-I2.png"},
        {Sim::Miswire::none, MeasFrame::wiring3L, "phasor-diagram-3L.png"},
    };
    for (const auto& shot : phasors) {
        PhasorWindow window([] { return LinkHealth::Connected; });
        window.liveReply(
            liveReply(Sim::InstrumentModel({.miswire = shot.miswire}), shot.wiring, 10));
        if (!save(window, dir, shot.file)) return 1;
    }

    TrendsWindow trends;
    trends.show();
    const Sim::InstrumentModel model;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-kTrendMinutes * 60);
    for (int s = 0; s <= kTrendMinutes * 60; s += kReplyEverySeconds)
        trends.liveReply(liveReply(model, MeasFrame::wiring3L1N, s), start.addSecs(s));
    if (!save(trends, dir, "trends-voltages.png")) return 1;
    trends.chooseGroup(2);
    return save(trends, dir, "trends-active-power.png") ? 0 : 1;
}
