#pragma once

// Downloads every stored record into the records grid, one request and one
// reply per record, and keeps the record total of the window up to date.
//
// Replies carry no record number, and a duplicated or late reply, or the
// answer to a retry, may come after the next record was asked for. The
// instrument answers in order, so once record n is filed, only copies of
// record n can come before record n + 1. A reply is therefore taken only when
// it has the shape of the reply asked for, and one byte for byte the same as
// the record before it is taken only after a fence: the record count is asked
// for, and once its reply came (after every reply to what was asked before
// it), the record is asked for again and its answer is the record itself.

#include "RecordGridModel.h"
#include "link/Link.h"
#include "link/LogicTimer.h"

namespace DownloadText {
inline const QString kSuccessful = QStringLiteral("Download successful.");
inline const QString kCleared = QStringLiteral("  ");
inline const QString kNotFinished =
    QStringLiteral("Not finished downloading, please download again");
QString progress(int recordNo);  // "NO 2 Downloading...Please do not close."
QString repeated(int requests);  // "1 request repeated.", "3 requests repeated."
// "Download successful.", followed by repeated() when requests were repeated.
QString successful(int repeatedRequests);
}  // namespace DownloadText

class RecordDownload : public ReplyConsumer {
  public:
    RecordDownload(Link& link, RecordGridModel& grid);

    LogicTimer senddataone{100};
    LogicTimer Readdata{2000};

    void Readdataone();
    void cleardata();
    void senddataoneTimer();
    void ReaddataTimer();

    void recordCountReply() override;
    void storedRecordReply() override;
    // Ends a running download as a page change does; the grid keeps what came.
    void linkLost() override;

    // True while the record count of a started download has not come yet.
    bool countPending() const { return countPending_; }
    // Requests of the current or last download that had to be sent again.
    int repeatedRequests() const { return repeated_; }
    // Called when a record was laid out in the grid; RecData holds its reply.
    std::function<void(int recordNo)> recordFiled;

  private:
    void showProgress();
    void restartRetry();
    bool sameAsPreviousRecord() const;
    void startFence();

    Link& link_;
    ProgramState& st_;
    RecordGridModel& grid_;
    bool countPending_ = false;
    int repeated_ = 0;
    RecBuffer previous_{};       // the record filed last
    bool fencePending_ = false;  // the fence's count reply has not come yet
    bool confirming_ = false;    // the record was asked for again after the fence
};

// Runs the download's timers on QTimers owned by `owner`.
void driveDownloadTimers(RecordDownload& download, QObject* owner);
