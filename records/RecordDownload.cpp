// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordDownload.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

#include "protocol/RequestFrame.h"

namespace {

struct DownloadTr {
    Q_DECLARE_TR_FUNCTIONS(DownloadText)
};

}  // namespace

QString DownloadText::notFinished() {
    return DownloadTr::tr(kNotFinishedText);
}

QString DownloadText::progress(int recordNo) {
    return DownloadTr::tr("NO %1 Downloading...Please do not close.").arg(recordNo);
}

QString DownloadText::repeated(int requests) {
    return requests == 1 ? DownloadTr::tr("1 request repeated.")
                         : DownloadTr::tr("%1 requests repeated.").arg(requests);
}

QString DownloadText::successful(int repeatedRequests) {
    const QString done = DownloadTr::tr(kSuccessfulText);
    return repeatedRequests == 0 ? done : done + ' ' + repeated(repeatedRequests);
}

QString DownloadText::unconfirmed(const QList<int>& records) {
    QStringList numbers;
    for (int n : records) numbers << QString::number(n);
    return notFinished() + (records.size() == 1
                                ? DownloadTr::tr(" Record %1 could not be confirmed.")
                                : DownloadTr::tr(" Records %1 could not be confirmed."))
                               .arg(numbers.join(QStringLiteral(", ")));
}

QString DownloadText::kept(int records, int total) {
    return total > 0 ? DownloadTr::tr("%1 of %2 records kept.").arg(records).arg(total)
                     : DownloadTr::tr("%1 records kept.").arg(records);
}

QString DownloadText::noTwoAgree(int recordNo, int answers) {
    return DownloadTr::tr("record %1: %2 answers, no two agree").arg(recordNo).arg(answers);
}

QString DownloadText::repliesLate(int replyMs, int retryAfterMs) {
    return DownloadTr::tr("replies come after %1 ms, later than --retry-after %2")
        .arg(replyMs)
        .arg(retryAfterMs);
}

namespace {

// 9600 baud, 10 bits a byte.
int airtimeMs(int bytes) {
    return (bytes * 10 * 1000 + 9599) / 9600;
}

constexpr int kRequestAirtimeMs = 9;
constexpr int kMinFirstByteMs = 100;
constexpr int kMarginMs = 30;
constexpr int kMaxRetryMs = 2000;

// The automatic wait is the time to a reply's first byte: once bytes arrive, the retry is
// held back until they stop.
int firstByteWait(int slowestFirstByteMs) {
    return std::min(kMaxRetryMs, std::max(kMinFirstByteMs, 3 * slowestFirstByteMs) +
                                     kRequestAirtimeMs + kMarginMs);
}

// FNV-1a: enough to find the few candidates that are then compared in full.
std::uint64_t hashOf(const std::array<std::uint8_t, MeasFrame::kLength>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

}  // namespace

RecordDownload::RecordDownload(Link& link, RecordGridModel& grid, DownloadListener& listener)
    : link_(link), st_(link.st), grid_(grid), listener_(listener) {}

void RecordDownload::Readdataone() {
    if (st_.Connected != 1 || st_.OnlineMode != 0) return;
    st_.RecData.fill(0);
    link_.comunication.setEnabled(false);
    link_.sendRecordCountRequest();
    st_.Downloading = 1;
    st_.RecordNo = 1;
    firstRecord_ = 1;
    repeated_ = 0;
    filedCount_ = 0;
    unconfirmed_.clear();
    filed_.clear();
    copiesSeen_.clear();
    asked_.clear();
    answers_.clear();
    slowestReplyMs_ = -1;
    askedAt_ = askedBefore_ = -1;
    // A lost count reply is asked for again, like a lost record.
    countPending_ = true;
    restartRetry();
}

void RecordDownload::resumeAt(int recordNo) {
    Readdataone();
    if (st_.Downloading != 1) return;
    st_.RecordNo = recordNo;
    firstRecord_ = recordNo;
}

void RecordDownload::restartRetry() {
    Readdata.setEnabled(false);
    heardAtRetry_ = link_.readsHeard();
    Readdata.setEnabled(true);
}

std::optional<int> RecordDownload::retryAfterOption(const QString& text) {
    if (text == QLatin1String("auto")) return kAutoRetry;
    bool isNumber = false;
    const int ms = text.toInt(&isNumber);
    if (!isNumber || ms < 100 || ms > 60000) return std::nullopt;
    return ms;
}

void RecordDownload::setRetryAfter(int ms) {
    autoRetry_ = ms == kAutoRetry;
    fixedRetryMs_ = autoRetry_ ? kMaxRetryMs : ms;
    slowestFirstByteMs_ = 0;
    Readdata.setInterval(autoRetry_ ? firstByteWait(0) : ms);
}

int RecordDownload::nowMs() const {
    return link_.clock().now().msecsSinceStartOfDay();
}

// How long the answer just filed took. One that came sooner after the last request than it
// takes to send answers the request before, overtaken by its retry.
void RecordDownload::measureReply() {
    if (askedAt_ < 0) return;
    const int now = nowMs();
    int took = now - askedAt_;
    const int leastMs = airtimeMs(MeasFrame::kLength);
    if (took < leastMs && askedBefore_ >= 0) took = now - askedBefore_;
    if (took < 0) return;  // midnight passed
    slowestReplyMs_ = std::max(slowestReplyMs_, took);
    const int firstByte = std::max(0, took - leastMs - kRequestAirtimeMs);
    slowestFirstByteMs_ = std::max(slowestFirstByteMs_, firstByte);
    if (autoRetry_) Readdata.setInterval(firstByteWait(slowestFirstByteMs_));
}

void RecordDownload::recordCountReply(const RecBuffer& frame) {
    st_.RecordTotal = frame[3] * 256 + frame[4];
    totalTold_ = true;
    // A late copy of the handshake's answer, which reads as a count, never gets here: the link
    // drops it.
    if (st_.Downloading == 1 && countPending_) {
        countPending_ = false;
        // Record 1 is asked for by senddataone, which starts the retries again.
        Readdata.setEnabled(false);
        if (st_.RecordTotal == 0) {
            st_.Downloading = 0;
            cleardata();
        } else if (firstRecord_ > st_.RecordTotal) {
            st_.Downloading = 0;  // fewer records than the download was to resume after
        } else {
            grid_.reserveRecords(st_.RecordTotal);
            filed_.reserve(st_.RecordTotal);
            asked_.assign(st_.RecordTotal + 1, 0);
            senddataone.setEnabled(true);
        }
    }
}

void RecordDownload::askFor(int recordNo) {
    if (recordNo < static_cast<int>(asked_.size())) ++asked_[recordNo];
    askedBefore_ = askedAt_;
    askedAt_ = nowMs();
    retriesHeldBack_ = 0;
    if (!autoRetry_) {
        // A short fixed wait is never shorter than this line has taken to answer, and doubles at
        // each retry of the same record, up to the usual 2 s: a request asked again before its
        // answer can come costs the line a second answer, and an instrument held up for longer
        // would find a queue of requests for one record, each answered in turn.
        const int retries = recordNo < static_cast<int>(asked_.size()) ? asked_[recordNo] - 1 : 0;
        int wait = std::max(fixedRetryMs_,
                            slowestFirstByteMs_ > 0 ? firstByteWait(slowestFirstByteMs_) : 0);
        for (int i = 0; i < retries && wait < kMaxRetryMs; ++i)
            wait = std::min(2 * wait, kMaxRetryMs);
        Readdata.setInterval(wait);
    }
    link_.sendRecordRequest(recordNo);
}

void RecordDownload::senddataoneTimer() {
    askFor(firstRecord_);
    senddataone.setEnabled(false);
    // Record 1 is asked for again too if its reply is lost.
    restartRetry();
}

int RecordDownload::possibleLateCopies(std::uint64_t hash) const {
    const auto [first, last] = filed_.equal_range(hash);
    if (first == last) return -1;
    int answers = 0;
    // Each request answered once and that answer copied once; one of them was filed.
    for (auto it = first; it != last; ++it) answers += 2 * asked_[it->second] - 1;
    const auto seen = copiesSeen_.find(hash);
    return std::max(0, answers - (seen == copiesSeen_.end() ? 0 : seen->second));
}

void RecordDownload::storedRecordReply(const RecBuffer& frame) {
    if (countPending_) return;
    RecordBytes reply;
    std::copy_n(frame.begin(), reply.size(), reply.begin());
    const std::uint64_t hash = hashOf(reply);
    const int lateCopies = possibleLateCopies(hash);
    if (lateCopies < 0) {
        // Like no record filed: the answer to the record asked for.
        file(hash, frame);
        return;
    }
    ++copiesSeen_[hash];
    // A late or repeated answer to an earlier request, as far as the requests of this
    // download can tell: the answer asked for is still to come.
    if (lateCopies > 0) return;
    confirmTwin(reply, hash, frame);
}

// A record like one filed before is taken once a second answer agrees with it.
void RecordDownload::confirmTwin(const RecordBytes& reply, std::uint64_t hash,
                                 const RecBuffer& frame) {
    if (std::find(answers_.begin(), answers_.end(), reply) != answers_.end()) {
        file(hash, frame);
        return;
    }
    answers_.push_back(reply);
    askAgain();
}

// The record is asked for once more, until its answers may be trusted or the download ends at it.
void RecordDownload::askAgain() {
    if (static_cast<int>(answers_.size()) >= kMaxReads) {
        leaveOut();
        return;
    }
    ++repeated_;
    askFor(st_.RecordNo);
    restartRetry();
}

void RecordDownload::file(std::uint64_t hash, const RecBuffer& frame) {
    measureReply();
    filed_.emplace(hash, st_.RecordNo);
    st_.RecordWiring = frame[MeasFrame::offWiring];
    grid_.ingrid(st_.RecordNo, 1);
    ++filedCount_;
    listener_.downloadFiled(st_.RecordNo, frame);
    nextRecord();
}

// The download ends at a record it cannot confirm: what this record holds is
// unknown, so a late answer to it could not be told from the next record's.
void RecordDownload::leaveOut() {
    unconfirmed_ << st_.RecordNo;
    keepFiled();
    st_.RecordNo = st_.RecordTotal;
    nextRecord();
}

// Blocks an earlier download left below the last record filed would read as records of this
// one; an unfinished download drops them.
void RecordDownload::keepFiled() {
    grid_.keepRecords(recordsKept());
}

void RecordDownload::nextRecord() {
    Readdata.setEnabled(false);
    answers_.clear();
    st_.RecordNo += 1;
    if (st_.RecordNo > st_.RecordTotal) {
        st_.Downloading = 0;
        Readdata.setEnabled(false);
        if (st_.OnlineMode == 0) tell(DownloadNews::finished);
        return;
    }
    askFor(st_.RecordNo);
    heardAtRetry_ = link_.readsHeard();
    Readdata.setEnabled(true);
    showProgress();
}

void RecordDownload::ReaddataTimer() {
    if (st_.OnlineMode != 0 || st_.Downloading != 1) return;
    // The line is not quiet: an answer may still be coming, and a request now would cut it.
    // A line that is never quiet (another device's traffic, noise) is asked all the same.
    if ((link_.Comm1.Receiving() || link_.readsHeard() != heardAtRetry_) &&
        ++retriesHeldBack_ <= kMaxHeldBack) {
        restartRetry();
        return;
    }
    if (countPending_) {
        ++repeated_;
        link_.sendRecordCountRequest();
    } else if (st_.RecordNo <= st_.RecordTotal) {
        ++repeated_;
        askFor(st_.RecordNo);
        restartRetry();  // with the wait askFor set
        showProgress();
    }
}

void RecordDownload::linkLost() {
    senddataone.setEnabled(false);
    Readdata.setEnabled(false);
    countPending_ = false;
    if (st_.Downloading != 1) return;
    st_.Downloading = 0;
    keepFiled();
    tell(DownloadNews::lost);
}

void RecordDownload::showProgress() {
    if (st_.OnlineMode != 0) return;
    tell(DownloadNews::progress);
}

void RecordDownload::endDownload() {
    if (st_.Downloading != 1) return;
    st_.Downloading = 0;
    tell(DownloadNews::notFinished);
}

void RecordDownload::tell(DownloadNews what) {
    listener_.downloadTold(what);
}

QString RecordDownload::message(DownloadNews what) const {
    switch (what) {
        case DownloadNews::progress:
            return DownloadText::progress(st_.RecordNo);
        case DownloadNews::finished:
            return unconfirmed_.isEmpty() ? DownloadText::successful(repeated_)
                                          : DownloadText::unconfirmed(unconfirmed_) + ' ' +
                                                DownloadText::kept(recordsKept(), st_.RecordTotal);
        case DownloadNews::notFinished:
            return DownloadText::notFinished();
        case DownloadNews::lost:
            return DownloadText::notFinished() + ' ' +
                   DownloadText::kept(recordsKept(), st_.RecordTotal);
        case DownloadNews::cleared:
            return DownloadText::kCleared;
    }
    return {};
}

void RecordDownload::cleardata() {
    if (st_.OnlineMode != 0) return;
    if (st_.Downloading == 1) {
        st_.RecordNo = 0;
        st_.Downloading = 0;
    }
    tell(DownloadNews::cleared);
    grid_.clearingrid();
    grid_.initgrid();
    st_.RecData.fill(0);
}

void driveDownloadTimers(RecordDownload& download, QObject* owner) {
    driveTimer(download.senddataone, owner, [&download] { download.senddataoneTimer(); });
    driveTimer(download.Readdata, owner, [&download] { download.ReaddataTimer(); });
}
