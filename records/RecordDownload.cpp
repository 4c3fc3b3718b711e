#include "RecordDownload.h"

QString DownloadText::progress(int recordNo) {
    return QStringLiteral("NO %1 Downloading...Please do not close.").arg(recordNo);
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
    // A lost count reply is asked for again, like a lost record.
    countPending_ = true;
    Readdata.setEnabled(false);
    Readdata.setEnabled(true);
}

void RecordDownload::recordCountReply() {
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
    Readdata.setEnabled(false);
    Readdata.setEnabled(true);
}

void RecordDownload::storedRecordReply() {
    Readdata.setEnabled(false);
    st_.RecordWiring = st_.RecData[MeasFrame::offWiring];
    grid_.ingrid(st_.RecordNo, 1);
    st_.RecordNo += 1;
    if (st_.RecordNo > st_.RecordTotal) {
        st_.Downloading = 0;
        Readdata.setEnabled(false);
        if (st_.OnlineMode == 0) {
            link_.Edit7 = DownloadText::kSuccessful;
            link_.notifyTexts();
        }
        return;
    }
    link_.sendRecordRequest(st_.RecordNo);
    Readdata.setEnabled(true);
    showProgress();
}

void RecordDownload::ReaddataTimer() {
    if (st_.OnlineMode != 0 || st_.Downloading != 1) return;
    if (countPending_) {
        link_.sendRecordCountRequest();
    } else if (st_.RecordNo <= st_.RecordTotal) {
        link_.sendRecordRequest(st_.RecordNo);
        showProgress();
    }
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
