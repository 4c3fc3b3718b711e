// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Downloads every stored record into the records grid, one request and one
// reply per record, and keeps the record total of the window up to date.
//
// Replies carry no record number, and on a poor line a reply may come twice,
// late or out of order, after the next record was asked for. The link passes
// only replies of the shape asked for, and the download files a reply under
// the record asked for only when nothing says it is another one:
// - a reply like no record filed in this download (nor a recent live reading)
//   can only answer the record asked for (every earlier one was filed), and is
//   filed at once;
// - a reply like one of those may be a late copy. It is filed only once two
//   answers, each the first frame after its own request, agree, and one of the
//   two requests went out after the line had been quiet for longer than any
//   copy of this download has taken to come and with every earlier request
//   answered: by then every copy on its way had come. A site whose records are
//   alike costs a request or two a record;
// - a record of which kMaxReads answers came without two that agree ends the
//   download and is named, never filed on a guess.
// One request waits for its answer at a time: a retry goes out only after the line
// has been quiet for the retry time, which doubles at each retry of one record, and an
// answer that comes after its retry is taken as the answer all the same. On a clean
// line nothing is asked twice.

#include <array>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "RecordGridModel.h"
#include "link/Link.h"
#include "link/LogicTimer.h"

// The message line's texts, in the window's language: English where no translation is
// installed, as in korvane-cli, which also says kSuccessful and kNotFinished as they stand.
namespace DownloadText {
inline constexpr const char* kSuccessfulText =
    QT_TRANSLATE_NOOP("DownloadText", "Download successful.");
inline constexpr const char* kNotFinishedText =
    QT_TRANSLATE_NOOP("DownloadText", "Not finished downloading, please download again");
inline const QString kSuccessful = QString::fromLatin1(kSuccessfulText);
inline const QString kCleared = QStringLiteral("  ");
inline const QString kNotFinished = QString::fromLatin1(kNotFinishedText);
// kNotFinished in the window's language.
QString notFinished();
QString progress(int recordNo);  // "NO 2 Downloading...Please do not close."
QString repeated(int requests);  // "1 request repeated.", "3 requests repeated."
// "Download successful.", followed by repeated() when requests were repeated.
QString successful(int repeatedRequests);
// kNotFinished, followed by the record that could not be confirmed.
QString unconfirmed(const QList<int>& records);
// "29 of 200 records kept.": what an unfinished download left in the grid.
QString kept(int records, int total);
// "record 4: 12 answers, no two agree"
QString noTwoAgree(int recordNo, int answers);
// "replies come after 150 ms, later than --retry-after 100"
QString repliesLate(int replyMs, int retryAfterMs);
}  // namespace DownloadText

// What the message line is told of a download.
enum class DownloadNews : std::uint8_t {
    progress,     // asking for record RecordNo
    finished,     // every record filed, or the download ended at one it could not confirm
    notFinished,  // ended by a page or wiring change
    lost,         // ended by a lost port: the grid keeps only the records filed
    cleared,
};

// Who hears of the download: the session that owns it, given at construction.
class DownloadListener {
  public:
    virtual ~DownloadListener() = default;
    // A record was laid out in the grid; `frame` is its reply.
    virtual void downloadFiled(int recordNo, const RecBuffer& frame) = 0;
    virtual void downloadTold(DownloadNews news) = 0;
};

class RecordDownload {
  public:
    RecordDownload(Link& link, RecordGridModel& grid, DownloadListener& listener);

    LogicTimer senddataone{100};
    LogicTimer Readdata{2000};

    void Readdataone();
    // A download that starts at `recordNo` rather than at record 1 (its records before it
    // were kept by an earlier one).
    void resumeAt(int recordNo);
    void cleardata();
    void senddataoneTimer();
    void ReaddataTimer();

    void recordCountReply(const RecBuffer& frame);
    void storedRecordReply(const RecBuffer& frame);
    // Ends a running download; the grid keeps only the records of this download filed so far.
    void linkLost();
    // A page or wiring change ends a running download; the grid keeps what came.
    void endDownload();

    // The records in the grid in order from record 1: those a resumed download started after,
    // and those it filed.
    int recordsKept() const { return firstRecord_ - 1 + filedCount_; }
    // True while the record count of a started download has not come yet.
    bool countPending() const { return countPending_; }
    // Requests of the current or last download that had to be sent again.
    int repeatedRequests() const { return repeated_; }
    // The record the current or last download ended at because no answer could be confirmed.
    const QList<int>& unconfirmedRecords() const { return unconfirmed_; }
    // The wait before a record is asked for again: a fixed time, or kAutoRetry to follow the
    // reply time measured on this line.
    static constexpr int kAutoRetry = 0;
    void setRetryAfter(int ms);
    // A --retry-after value: "auto" (kAutoRetry) or milliseconds from 100 to 60000;
    // nullopt for anything else, which kRetryAfterRange says.
    static std::optional<int> retryAfterOption(const QString& text);
    static constexpr const char* kRetryAfterRange =
        "--retry-after takes milliseconds from 100 to 60000, or auto";
    bool retriesFollowTheLine() const { return autoRetry_; }
    // The wait asked for when the retries do not follow the line.
    int fixedRetryMs() const { return fixedRetryMs_; }
    // The longest a filed record's answer took from its request, in ms; -1 before any.
    int slowestReplyMs() const { return slowestReplyMs_; }
    // How long this line takes to start an answer, in ms, from the latest answers: what the
    // automatic wait follows.
    int recentFirstByteMs() const;

    // The message line's text for `news`, from the download as it stands.
    QString message(DownloadNews news) const;
    // True once the instrument told its record total.
    bool totalTold() const { return totalTold_; }

    // Answers to one record without two that agree, after which it is left out.
    static constexpr int kMaxReads = 12;

  private:
    using RecordBytes = std::array<std::uint8_t, MeasFrame::kLength>;

    void showProgress();
    void restartRetry();
    int nowMs() const;
    void measureReply();
    int retryWait(int retries) const;
    // How long the line must have been quiet before a request whose first answer no copy
    // can be.
    int quietNeededMs() const;
    void confirm(const RecordBytes& reply, std::uint64_t hash, const RecBuffer& frame);
    void askFor(int recordNo);
    void file(std::uint64_t hash, const RecBuffer& frame);
    void nextRecord();
    void leaveOut();
    void keepFiled();

    void tell(DownloadNews news);

    Link& link_;
    ProgramState& st_;
    RecordGridModel& grid_;
    DownloadListener& listener_;

    bool countPending_ = false;
    bool totalTold_ = false;
    int repeated_ = 0;
    int filedCount_ = 0;
    QList<int> unconfirmed_;
    // The number of every record filed in this download, by a 64-bit hash of its bytes. Two
    // records of one hash are taken for alike: at worst a record is asked for once more.
    std::unordered_multimap<std::uint64_t, int> filed_;
    std::unordered_map<std::uint64_t, int> lastHeardMs_;  // when each reply was last heard
    std::vector<int> asked_;                              // requests sent, by record number
    struct Answer {
        RecordBytes bytes;
        bool afterQuiet;  // its request went out on a line quiet for quietNeededMs()
    };
    std::vector<Answer> answers_;   // to this record, each like a filed one, none agreeing yet
    bool requestAnswered_ = false;  // the latest request had its first frame
    bool requestAfterQuiet_ = false;
    int lastFrameMs_ = -1;   // when the latest reply of a record's shape came
    int longestCopyMs_ = 0;  // the longest a copy came after the reply it copies
    int firstFrameSinceMs_ = 0;
    int longestSilenceMs_ = 0;    // the longest the line was silent while an answer was due
    bool keepsRequests_ = false;  // retries came back answered, each in turn
    int unansweredSince_ = -1;    // the first request since the latest frame, in ms of the day
    // When each request not yet answered by a first frame went out, oldest first: an
    // instrument that keeps requests answers them in turn.
    std::deque<int> unanswered_;  //
                                  // the latest request's first frame came this long after its like
    int heardAtRetry_ = 0;        // the link's reads when the retry wait last started
    int retriesHeldBack_ = 0;     // in a row, because the line was not quiet
    static constexpr int kMaxHeldBack = 5;

    bool autoRetry_ = false;
    int fixedRetryMs_ = 2000;  // the fixed wait asked for, when not autoRetry_
    int slowestReplyMs_ = -1;
    // The latest answers' wait for their first byte, as far as measured.
    std::array<int, 8> firstByteMs_{};
    std::size_t firstBytesMeasured_ = 0;
    int askedAt_ = -1;      // when this record was last asked for, in ms of the day
    int askedBefore_ = -1;  // and the time before that
    int firstRecord_ = 1;   // the record senddataone asks for
};

// Runs the download's timers on QTimers owned by `owner`.
void driveDownloadTimers(RecordDownload& download, QObject* owner);
