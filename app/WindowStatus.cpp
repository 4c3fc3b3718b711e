// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowStatus.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "LiveLogItem.h"
#include "link/PortList.h"
#include "session/SessionTexts.h"

WindowStatus::WindowStatus(QStatusBar* bar, InstrumentSession& session, LiveLogItem& log)
    : QObject(bar), session_(session), log_(log) {
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    port_ = new QLabel(bar);
    port_->setObjectName(QStringLiteral("PortStatus"));
    port_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log_label_ = new QLabel(bar);
    log_label_->setObjectName(QStringLiteral("LogStatus"));
    told_ = new QLabel(bar);
    told_->setObjectName(QStringLiteral("ReadStatus"));
    // Long texts are cut rather than widen the window beyond a small screen; the tooltip
    // keeps them whole.
    for (QLabel* label : {port_, log_label_, told_})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("ReadProgress"));
    progress_->setFormat(tr("%v of %m"));
    progress_->setMinimumWidth(160);
    progress_->setMaximumWidth(300);
    cancel_ = new QPushButton(tr("Cancel"), bar);
    cancel_->setObjectName(QStringLiteral("CancelRead"));
    continue_ = new QPushButton(tr("Continue Read"), bar);
    continue_->setObjectName(QStringLiteral("ContinueRead"));
    bar->addWidget(port_, 1);
    bar->addWidget(log_label_, 1);
    bar->addWidget(told_, 1);
    bar->addPermanentWidget(progress_);
    bar->addPermanentWidget(cancel_);
    bar->addPermanentWidget(continue_);
    connect(cancel_, &QPushButton::clicked, this, &WindowStatus::cancelRequested);
    connect(continue_, &QPushButton::clicked, this, &WindowStatus::continueRequested);
    connect(&session_, &InstrumentSession::portChanged, this, &WindowStatus::portChanged);
    connect(&session_, &InstrumentSession::healthChanged, this, [this] {
        if (session_.link.health() == LinkHealth::Connected) reasons_.clear();
        showPort();
    });
    connect(&log_, &LiveLogItem::changed, this, &WindowStatus::showLog);
    connect(&session_, &InstrumentSession::downloadStartedOver, this, [this] {
        tell(tr("The instrument's records changed since that Read: all of them are read again."));
    });
    clock_.start();
    showPort();
    showLog();
    refresh();
}

void WindowStatus::setChosenPort(const QString& port) {
    chosenPort_ = port;
    reasons_.clear();
    showPort();
}

void WindowStatus::portChanged(int slot, const PortNote& note) {
    if (session_.link.health() == LinkHealth::Searching) {
        // A slot with nothing behind it says nothing of the ports that are there.
        const bool aPort = note.kind == PortNote::Kind::openError ||
                           (note.kind == PortNote::Kind::device && !note.device.isEmpty());
        if (aPort)
            reasons_[slot] = note;
        else
            reasons_.erase(slot);
    }
    showPort();
}

QString WindowStatus::portText() const {
    const Link& link = session_.link;
    if (link.health() == LinkHealth::Connected) {
        const QString device = link.Comm1.DevicePath();
        return SessionText::deviceInUse(device, PortList::adapterName(device));
    }
    if (link.health() != LinkHealth::Searching || reasons_.empty())
        return SessionText::notConnected(link.health(), link.portNote(), chosenPort_);
    // The ports that could not be opened, each in its own words, then those that opened but
    // gave no answer, together.
    QStringList reasons;
    QStringList silent;
    for (const auto& [slot, note] : reasons_) {
        if (note.kind == PortNote::Kind::openError && !reasons.contains(note.error))
            reasons << note.error;
        else if (note.kind == PortNote::Kind::device && !silent.contains(note.device))
            silent << note.device;
    }
    if (!silent.isEmpty()) {
        PortNote none{PortNote::Kind::device, silent.join(QStringLiteral(", ")), {}, {}};
        reasons << SessionText::notConnected(LinkHealth::Searching, none, chosenPort_);
    }
    return reasons.join(QStringLiteral("; "));
}

void WindowStatus::showPort() {
    QString text = portText();
    if (!chosenPort_.isEmpty() && session_.link.health() != LinkHealth::Connected)
        text = tr("Only %1 is probed: %2").arg(chosenPort_, text);
    port_->setText(text);
    port_->setToolTip(text);
}

void WindowStatus::showLog() {
    const QString path = log_.path();
    log_label_->setVisible(!path.isEmpty());
    if (path.isEmpty()) return;
    QString text =
        tr("Logging to %1, %n rows", nullptr, log_.rows()).arg(QDir::toNativeSeparators(path));
    if (session_.state().OnlineMode == 0)
        text += ' ' + tr("(paused: the live readings stop in the records view)");
    log_label_->setText(text);
    log_label_->setToolTip(text);
}

void WindowStatus::tell(const QString& text) {
    told_->setText(text);
    told_->setToolTip(text);
    told_->setVisible(!text.isEmpty());
}

void WindowStatus::refresh() {
    showLog();
    showDownload();
}

void WindowStatus::showDownload() {
    const ProgramState& st = session_.state();
    const RecordDownload& download = session_.download;
    const bool running = st.Downloading == 1;
    if (running && !wasDownloading_) {
        pace_.restart();
        tell({});
    }
    wasDownloading_ = running;
    const bool counting = running && !download.countPending() && st.RecordTotal > 0;
    progress_->setVisible(counting);
    cancel_->setVisible(running);
    continue_->setVisible(!running && st.OnlineMode == 0 && session_.downloadContinuable());
    if (!counting) return;
    const int done = download.recordsKept();
    progress_->setRange(0, st.RecordTotal);
    progress_->setValue(done);
    const qint64 left = pace_.secondsLeft(done, st.RecordTotal, clock_.elapsed());
    progress_->setFormat(left >= 0 ? tr("%v of %m, %1").arg(DownloadPace::leftText(left))
                                   : tr("%v of %m"));
}
