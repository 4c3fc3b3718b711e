#include "LogicTimer.h"

#include <QTimer>

void driveTimer(LogicTimer& timer, QObject* owner, std::function<void()> handler) {
    auto* qtimer = new QTimer(owner);
    qtimer->setInterval(timer.interval());
    QObject::connect(qtimer, &QTimer::timeout, owner, std::move(handler));
    timer.changed = [qtimer](bool on) { on ? qtimer->start() : qtimer->stop(); };
    if (timer.enabled()) qtimer->start();
}
