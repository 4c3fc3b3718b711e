// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentSession.h"

#include "protocol/RequestFrame.h"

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

SessionCounts InstrumentSession::counts() const {
    const ReplyCounts& line = link.counts();
    return {line.replies, line.droppedByShape, line.badCrc, line.copiesDropped,
            download.repeatedRequests()};
}

void InstrumentSession::replyConfirmed(const ConfirmedReply& reply) {
    switch (reply.route) {
        case ReplyRoute::recordCount:
            download.recordCountReply(reply.frame);
            emit recordTotal(link.st.RecordTotal);
            return;
        case ReplyRoute::storedRecord:
            download.storedRecordReply(reply.frame);
            return;
        case ReplyRoute::panel:
            // The panel's reply also tells the wiring the instrument measures in.
            link.st.RecordWiring = replyWiring(reply.frame);
            emit panelReply(reply.frame, reply.regAddr);
            if (reply.regAddr != regLive3L1N && reply.regAddr != regLive3L) return;
            emit liveReading(
                {decodeReply(reply.frame), reply.frame, clock(), link.Comm1.DevicePath()});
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
    emit recordFiled(recordNo, decodeReply(frame), frame);
}

void InstrumentSession::downloadTold(DownloadNews news) {
    emit downloadNews(news, download.message(news));
}
