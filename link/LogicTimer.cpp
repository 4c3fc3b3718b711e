// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogicTimer.h"

#include <QTimer>

void driveTimer(LogicTimer& timer, QObject* owner, std::function<void()> handler) {
    auto* qtimer = new QTimer(owner);
    qtimer->setInterval(timer.interval());
    // A coarse timer may fire 5 % early: a 2000 ms retry would come 100 ms too soon.
    qtimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(qtimer, &QTimer::timeout, owner, std::move(handler));
    timer.changed = [qtimer](bool on) { on ? qtimer->start() : qtimer->stop(); };
    if (timer.enabled()) qtimer->start();
}
