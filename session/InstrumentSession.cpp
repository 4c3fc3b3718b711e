// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentSession.h"

#include "protocol/RequestFrame.h"

InstrumentSession::InstrumentSession(TComm& comm, QObject* parent)
    : QObject(parent), link(comm), grid(link.st), download(link, grid) {
    link.setConsumer(this);
    link.healthChanged = [this](LinkHealth was) { emit healthChanged(was, link.health()); };
    download.recordFiled = [this](int recordNo) { emit recordFiled(recordNo, link.st.RecData); };
    download.news = [this](DownloadNews news) { emit downloadNews(news); };
}

InstrumentSession::~InstrumentSession() {
    link.setConsumer(nullptr);
}

void InstrumentSession::driveTimers() {
    driveLinkTimers(link, this);
    driveDownloadTimers(download, this);
}

void InstrumentSession::showLive() {
    link.st.OnlineMode = 1;
    link.comunication.setEnabled(true);
}

void InstrumentSession::showRecords() {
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
    return {line.replies, line.droppedByShape, line.badCrc, download.repeatedRequests()};
}

void InstrumentSession::recordCountReply() {
    download.recordCountReply();
    emit recordTotal(link.st.RecordTotal);
}

void InstrumentSession::storedRecordReply() {
    download.storedRecordReply();
}

void InstrumentSession::InputData() {
    const ProgramState& st = link.st;
    emit panelReply();
    if (st.LastRegAddr != regLive3L1N && st.LastRegAddr != regLive3L) return;
    const NumericReply readings = decodeReply(st.RecData);
    emit liveReading({readings, st.RecData, clock(), link.Comm1.DevicePath()});
}

void InstrumentSession::linkLost() {
    download.linkLost();
}
