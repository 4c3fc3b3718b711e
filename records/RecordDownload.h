#pragma once

// Downloads every stored record into the records grid, one request and one
// reply per record, and keeps the record total of the window up to date.

#include "RecordGridModel.h"
#include "link/Link.h"
#include "link/LogicTimer.h"

namespace DownloadText {
inline const QString kSuccessful = QStringLiteral("Download successful.");
inline const QString kCleared = QStringLiteral("  ");
QString progress(int recordNo);  // "NO 2 Downloading...Please do not close."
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

    // True while the record count of a started download has not come yet.
    bool countPending() const { return countPending_; }

  private:
    void showProgress();

    Link& link_;
    ProgramState& st_;
    RecordGridModel& grid_;
    bool countPending_ = false;
};

// Runs the download's timers on QTimers owned by `owner`.
void driveDownloadTimers(RecordDownload& download, QObject* owner);
