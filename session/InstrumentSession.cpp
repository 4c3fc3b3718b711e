// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentSession.h"

#include <QTimer>

#include "protocol/RequestFrame.h"

// Joins the link, the records grid and the download into one session and turns their callbacks
// into Qt signals. The grid is built on the link's program state and the download on both, so the
// three must be constructed in that order. A confirmed reply is routed to the download or the live
// panel; records the download files and news it tells come back through the listener methods,
// which also remember the last filed record so that a broken download can be continued.
// OnlineMode, shared through the program state, separates the live view (1) from the records view
// (0).
InstrumentSession::InstrumentSession(TComm& comm, QObject* parent)
    : QObject(parent), link(comm, *this), grid(link.st), download(link, grid, *this) {}

void InstrumentSession::driveTimers() {
    driveLinkTimers(link, this);
    driveDownloadTimers(download, this);
}

void InstrumentSession::resetState() {
    ProgramState& st = link.st;
    st.ScanComNum = 1;
    st.MeterAddr = 1;
    st.RecLenMax = MeasFrame::kLength;
    st.Connected = 0;
    st.OnlineMode = 1;
    st.WiringMode = MeasFrame::wiring3L1N;
    st.Downloading = 0;
    link.comunication.setEnabled(false);
    st.RecordNo = 1;
}

void InstrumentSession::showLive() {
    link.st.OnlineMode = 1;
    link.comunication.setEnabled(true);
}

void InstrumentSession::showRecords() {
    link.closeRequest();
    // Tested before OnlineMode is cleared, so choosing the records view twice tells liveStopped
    // only once.
    if (link.st.OnlineMode == 1) emit liveStopped();
    link.st.OnlineMode = 0;
    link.comunication.setEnabled(false);
}

void InstrumentSession::chooseWiring(MeasFrame::WiringCode wiring) {
    ProgramState& st = link.st;
    st.WiringMode = wiring;
    st.PollStep = wiring == MeasFrame::wiring3L ? psLive3L : psLive3L1N;
    showLive();
}

void InstrumentSession::endDownload() {
    download.endDownload();
}

void InstrumentSession::continueDownload() {
    if (!continuable_ || link.st.Connected != 1 || link.st.OnlineMode != 0) return;
    resume_.emplace(lastFiledNo_, lastFiled_);
    resume_->start(download);
}

// The zero timer defers the restart to the event loop, so the download is not restarted inside its
// own reply handling.
void InstrumentSession::startOver() {
    QTimer::singleShot(0, this, [this] {
        download.Readdataone();
        emit downloadStartedOver();
    });
}

SessionCounts InstrumentSession::counts() const {
    const ReplyCounts& line = link.counts();
    return {line.replies, line.droppedByShape, line.badCrc, line.copiesDropped,
            download.repeatedRequests()};
}

void InstrumentSession::replyConfirmed(const ConfirmedReply& reply) {
    switch (reply.route) {
        case ReplyRoute::recordCount:
            download.recordCountReply(reply.frame);
            // Runs after recordCountReply, as it compares the total now in the program state.
            if (resume_ &&
                resume_->totalTold(link.st.RecordTotal) == DownloadResume::Check::changed)
                startOver();
            emit recordTotal(link.st.RecordTotal);
            return;
        case ReplyRoute::storedRecord:
            download.storedRecordReply(reply.frame);
            return;
        case ReplyRoute::panel:
            // The panel's reply also tells the wiring the instrument measures in.
            link.st.RecordWiring = replyWiring(reply.frame);
            emit panelReply(reply.frame, reply.regAddr);
            // Replies from other registers, such as a late stored record, reach the panel but
            // never become live readings.
            if (reply.regAddr != regLive3L1N && reply.regAddr != regLive3L) return;
            // The time the reply was held is taken off: one handled at 10:00:00.500 after 500 ms
            // is stamped 10:00:00.000.
            emit liveReading({decodeReply(reply.frame), reply.frame,
                              clock().addMSecs(-reply.heldMs), link.Comm1.DevicePath()});
            return;
    }
}

void InstrumentSession::linkHealthChanged(LinkHealth was) {
    const LinkHealth now = link.health();
    if (now == LinkHealth::Lost) download.linkLost();
    emit healthChanged(was, now, link.portNote());
    if (now == LinkHealth::Lost || now == LinkHealth::Silent) emit liveStopped();
}

void InstrumentSession::linkPortChanged() {
    emit portChanged(link.slot(), link.portNote());
}

void InstrumentSession::downloadFiled(int recordNo, const RecBuffer& frame) {
    lastFiledNo_ = recordNo;
    lastFiled_ = QByteArray(reinterpret_cast<const char*>(frame.data()), MeasFrame::kLength);
    if (resume_ && resume_->filed(recordNo, lastFiled_) == DownloadResume::Check::changed)
        startOver();
    emit recordFiled(recordNo, decodeReply(frame), frame);
}

void InstrumentSession::downloadTold(DownloadNews news) {
    // With 12 records kept, the last one filed must be number 12; otherwise lastFiled_ is not the
    // end of what was kept and cannot serve to resume.
    const bool kept = download.recordsKept() > 0 && download.recordsKept() == lastFiledNo_;
    switch (news) {
        case DownloadNews::lost:
            continuable_ = kept;
            break;
        case DownloadNews::finished:
            // A finished download is continuable only if some record stayed unconfirmed.
            continuable_ = kept && !download.unconfirmedRecords().isEmpty();
            break;
        case DownloadNews::progress:
        case DownloadNews::notFinished:
        case DownloadNews::cleared:
            continuable_ = false;
            break;
    }
    // The comparison with the earlier record lasts only while progress is told, so it cannot
    // affect a later download.
    if (news != DownloadNews::progress) resume_.reset();
    emit downloadNews(news, download.message(news));
}
