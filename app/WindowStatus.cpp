// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "LiveLogItem.h"
#include "StatusLabel.h"
#include "link/PortList.h"
#include "session/SessionTexts.h"

// Keeps a status bar's texts and buttons in step with an instrument session and its live log.
// Signals from the session and the log redraw the port and log labels, while the download widgets
// change only when refresh() is called, so the owner must call it after the session's state
// changes. Port notes gather by scan slot while no instrument answers, and are dropped on
// connection or when another port is chosen. Button clicks only emit signals; acting on them is
// left to the receiver.
WindowStatus::WindowStatus(QStatusBar* bar, InstrumentSession& session, LiveLogItem& log)
    : QObject(bar), session_(session), log_(log) {
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    port_ = new StatusLabel(bar);
    port_->setObjectName(QStringLiteral("PortStatus"));
    port_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log_label_ = new StatusLabel(bar);
    log_label_->setObjectName(QStringLiteral("LogStatus"));
    told_ = new StatusLabel(bar);
    told_->setObjectName(QStringLiteral("ReadStatus"));
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("ReadProgress"));
    progress_->setFormat(tr("%v of %m"));
    progress_->setMinimumWidth(160);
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
    // The notes are dropped before the label is redrawn, so a later search starts with no reasons
    // from before this connection.
    connect(&session_, &InstrumentSession::healthChanged, this, [this] {
        if (session_.link.health() == LinkHealth::Connected) {
            reasons_.clear();
            probingChosen_ = false;
        }
        showPort();
    });
    connect(&log_, &LiveLogItem::changed, this, &WindowStatus::showLog);
    connect(&session_, &InstrumentSession::downloadStartedOver, this, [this] {
        tell(tr("The instrument's records changed since that Read: all of them are read again."));
    });
    // Started before the first refresh(), because showDownload() reads its elapsed time for the
    // pace estimate.
    clock_.start();
    showPort();
    showLog();
    refresh();
}

// Notes gathered under the former choice are discarded. The flag stays false when an instrument is
// connected at this moment, so a later loss is told with the link's own note.
void WindowStatus::setChosenPort(const QString& port) {
    chosenPort_ = port;
    reasons_.clear();
    probingChosen_ = !port.isEmpty() && session_.link.health() != LinkHealth::Connected;
    showPort();
}

void WindowStatus::portChanged(int slot, const PortNote& note) {
    const LinkHealth health = session_.link.health();
    const bool letGo = probingChosen_ && health == LinkHealth::Lost;
    if (health == LinkHealth::Searching || letGo) {
        // While lost the link notes the port it lost; the port probed now is the news.
        PortNote probed = note;
        // A lost note would fail the test below and erase the slot, so it is recast: without an
        // error it becomes a device note carrying the path Comm1 has now, with one it becomes an
        // open error.
        if (letGo && note.kind == PortNote::Kind::lost)
            probed =
                note.error.isEmpty()
                    ? PortNote{PortNote::Kind::device, session_.link.Comm1.DevicePath(), {}, {}}
                    : PortNote{PortNote::Kind::openError, {}, note.error, {}};
        // A slot with nothing behind it says nothing of the ports that are there.
        const bool aPort = probed.kind == PortNote::Kind::openError ||
                           (probed.kind == PortNote::Kind::device && !probed.device.isEmpty());
        // A later note for the same slot replaces the earlier one, and a slot that no longer has a
        // port loses its reason.
        if (aPort)
            reasons_[slot] = probed;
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
    const bool probing = link.health() == LinkHealth::Searching ||
                         (probingChosen_ && link.health() == LinkHealth::Lost);
    if (!probing) return SessionText::notConnected(link.health(), link.portNote(), chosenPort_);
    // With a chosen port being probed, a blank note goes in place of the link's, which may still
    // name the port it lost.
    if (reasons_.empty())
        return SessionText::notConnected(
            LinkHealth::Searching, probingChosen_ ? PortNote{} : link.portNote(), chosenPort_);
    // The ports that could not be opened, each in its own words, then those that opened but
    // gave no answer, together.
    QStringList reasons;
    QStringList silent;
    // Equal errors and equal devices are listed once. For example, slot 0 with error E and slots 1
    // and 2 with silent devices A and B give E, then "; ", then one sentence about "A, B".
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
    port_->say(text);
}

void WindowStatus::showLog() {
    const QString path = log_.path();
    if (path.isEmpty()) {
        log_label_->say({});
        return;
    }
    // The count first: it is what changes; the folder is in the tooltip and the details.
    QString text = tr("%Ln rows \u2192 %1", nullptr, log_.rows()).arg(QFileInfo(path).fileName());
    QString whole =
        tr("Logging to %1, %n rows", nullptr, log_.rows()).arg(QDir::toNativeSeparators(path));
    // The pause is added to the label and the tooltip alike, since details() takes the tooltip.
    if (session_.state().OnlineMode == 0) {
        const QString paused = tr("(paused: the live readings stop in the records view)");
        text += ' ' + paused;
        whole += ' ' + paused;
    }
    log_label_->say(text);
    log_label_->setToolTip(whole);
}

// Reads the tooltips rather than the labels' own text, skipping labels that say nothing. The
// progress text is left out while the bar is hidden, which includes a window not yet shown.
QString WindowStatus::details() const {
    QStringList texts;
    for (const StatusLabel* label : {port_, log_label_, told_})
        if (!label->said().isEmpty()) texts << label->toolTip();
    if (progress_->isVisible()) texts << progress_->text();
    return texts.join(QStringLiteral("\n\n"));
}

void WindowStatus::tell(const QString& text) {
    told_text_ = text;
    showTold();
}

// Compares the whole text, so a newer message survives the withdrawal of an older one.
void WindowStatus::untell(const QString& text) {
    if (told_text_ == text) tell({});
}

void WindowStatus::hint(const QString& text) {
    hint_ = text;
    showTold();
}

// A told text covers the hint without erasing it; the hint returns once the told text is empty.
void WindowStatus::showTold() {
    told_->say(told_text_.isEmpty() ? hint_ : told_text_);
}

void WindowStatus::refresh() {
    showLog();
    showDownload();
}

void WindowStatus::showDownload() {
    const ProgramState& st = session_.state();
    const RecordDownload& download = session_.download;
    const bool running = st.Downloading == 1;
    // Runs only on the change from idle to running. On every refresh it would restart the estimate
    // and wipe messages told during the Read.
    if (running && !wasDownloading_) {
        pace_.restart();
        tell({});
    }
    wasDownloading_ = running;
    // The bar waits for a known, positive total, since a range of 0 to 0 makes QProgressBar show a
    // busy animation. Cancel is offered from the start, even while the count is pending.
    const bool counting = running && !download.countPending() && st.RecordTotal > 0;
    progress_->setVisible(counting);
    cancel_->setVisible(running);
    continue_->setVisible(!running && st.OnlineMode == 0 && session_.downloadContinuable());
    if (!counting) return;
    const int done = download.recordsKept();
    // The range goes first because QProgressBar ignores a value outside it: 150 of 200 would be
    // dropped under the default maximum of 100.
    progress_->setRange(0, st.RecordTotal);
    progress_->setValue(done);
    // A negative result means there is no estimate, and the time is then left out of the text.
    const qint64 left = pace_.secondsLeft(done, st.RecordTotal, clock_.elapsed());
    QString format =
        left >= 0 ? tr("%v of %m, %1").arg(DownloadPace::leftText(left)) : tr("%v of %m");
    // Requests asked again after a bad or missing reply: a slow Read says why.
    if (const int repeated = download.repeatedRequests(); repeated > 0)
        format += tr(", %Ln requests repeated", nullptr, repeated);
    // Set before the width is measured, as text() fills in this format. A text 200 pixels wide
    // gives a minimum of 224, one of 100 gives 160.
    progress_->setFormat(format);
    // As wide as its text, for the text is painted inside it.
    progress_->setMinimumWidth(
        std::max(160, progress_->fontMetrics().horizontalAdvance(progress_->text()) + 24));
}
