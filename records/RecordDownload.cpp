#include "RecordDownload.h"

#include "protocol/RequestFrame.h"

QString DownloadText::progress(int recordNo) {
    return QStringLiteral("NO %1 Downloading...Please do not close.").arg(recordNo);
}

QString DownloadText::repeated(int requests) {
    return requests == 1 ? QStringLiteral("1 request repeated.")
                         : QStringLiteral("%1 requests repeated.").arg(requests);
}

QString DownloadText::successful(int repeatedRequests) {
    return repeatedRequests == 0 ? kSuccessful : kSuccessful + ' ' + repeated(repeatedRequests);
}

RecordDownload::RecordDownload(Link& link, RecordGridModel& grid)
    : link_(link), st_(link.st), grid_(grid) {}

void RecordDownload::Readdataone() {
    if (st_.Connected != 1 || st_.OnlineMode != 0) return;
    st_.RecData.fill(0);
    link_.comunication.setEnabled(false);
    link_.sendRecordCountRequest();
    st_.Downloading = 1;
    st_.RecordNo = 1;
    repeated_ = 0;
    fencePending_ = false;
    confirming_ = false;
    // A lost count reply is asked for again, like a lost record.
    countPending_ = true;
    restartRetry();
}

void RecordDownload::restartRetry() {
    Readdata.setEnabled(false);
    Readdata.setEnabled(true);
}

void RecordDownload::recordCountReply() {
    if (st_.Downloading == 1) {
        // The record's own answer may come before the fence's.
        if (fencePending_ && link_.replyLength() == MeasFrame::kLength) {
            storedRecordReply();
            return;
        }
        // A late measurement reply is no count, whatever its bytes 3 and 4.
        if (link_.replyLength() != kCountFrameLength) return;
        if (fencePending_) {
            // Every reply to what was asked before the fence has come.
            fencePending_ = false;
            confirming_ = true;
            ++repeated_;
            link_.sendRecordRequest(st_.RecordNo);
            restartRetry();
            return;
        }
    }
    st_.RecordTotal = st_.RecData[3] * 256 + st_.RecData[4];
    link_.Edit3 = QStringLiteral(" %1").arg(st_.RecordTotal);
    if (st_.Downloading == 1) {
        countPending_ = false;
        // Record 1 is asked for by senddataone, which starts the retries again.
        Readdata.setEnabled(false);
        if (st_.RecordTotal == 0) {
            st_.Downloading = 0;
            cleardata();
        } else {
            grid_.reserveRecords(st_.RecordTotal);
            senddataone.setEnabled(true);
        }
    }
    link_.notifyTexts();
}

void RecordDownload::senddataoneTimer() {
    link_.sendRecordRequest(1);
    senddataone.setEnabled(false);
    // Record 1 is asked for again too if its reply is lost.
    restartRetry();
}

bool RecordDownload::sameAsPreviousRecord() const {
    return st_.RecordNo > 1 && st_.RecData == previous_;
}

void RecordDownload::storedRecordReply() {
    if (link_.replyLength() != MeasFrame::kLength || st_.RecData[0] != st_.MeterAddr ||
        st_.RecData[1] != kFunReadHolding)
        return;  // cannot be a record: the retry asks again
    if (!confirming_ && sameAsPreviousRecord()) {
        if (!fencePending_) startFence();
        return;
    }
    // Not a copy of the previous record: the answer to this record's request.
    fencePending_ = false;
    confirming_ = false;
    previous_ = st_.RecData;

    Readdata.setEnabled(false);
    st_.RecordWiring = st_.RecData[MeasFrame::offWiring];
    grid_.ingrid(st_.RecordNo, 1);
    if (recordFiled) recordFiled(st_.RecordNo);
    st_.RecordNo += 1;
    if (st_.RecordNo > st_.RecordTotal) {
        st_.Downloading = 0;
        Readdata.setEnabled(false);
        if (st_.OnlineMode == 0) {
            link_.Edit7 = DownloadText::successful(repeated_);
            link_.notifyTexts();
        }
        return;
    }
    link_.sendRecordRequest(st_.RecordNo);
    Readdata.setEnabled(true);
    showProgress();
}

// Most likely a late or repeated copy of the previous record; it may also be
// the next record holding the same readings.
void RecordDownload::startFence() {
    fencePending_ = true;
    link_.sendRecordCountRequest();
    restartRetry();
}

void RecordDownload::ReaddataTimer() {
    if (st_.OnlineMode != 0 || st_.Downloading != 1) return;
    if (countPending_ || fencePending_) {
        ++repeated_;
        link_.sendRecordCountRequest();
    } else if (st_.RecordNo <= st_.RecordTotal) {
        ++repeated_;
        link_.sendRecordRequest(st_.RecordNo);
        showProgress();
    }
}

void RecordDownload::linkLost() {
    senddataone.setEnabled(false);
    Readdata.setEnabled(false);
    countPending_ = false;
    fencePending_ = false;
    if (st_.Downloading != 1) return;
    st_.Downloading = 0;
    link_.Edit7 = DownloadText::kNotFinished;
    link_.notifyTexts();
}

void RecordDownload::showProgress() {
    if (st_.OnlineMode != 0) return;
    link_.Edit7 = DownloadText::progress(st_.RecordNo);
    link_.notifyTexts();
}

void RecordDownload::cleardata() {
    if (st_.OnlineMode != 0) return;
    if (st_.Downloading == 1) {
        st_.RecordNo = 0;
        st_.Downloading = 0;
    }
    link_.Edit7 = DownloadText::kCleared;
    link_.notifyTexts();
    grid_.clearingrid();
    grid_.initgrid();
    st_.RecData.fill(0);
}

void driveDownloadTimers(RecordDownload& download, QObject* owner) {
    driveTimer(download.senddataone, owner, [&download] { download.senddataoneTimer(); });
    driveTimer(download.Readdata, owner, [&download] { download.ReaddataTimer(); });
}
