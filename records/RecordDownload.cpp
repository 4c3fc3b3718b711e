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
// The soonest a first byte can follow a request: the request itself and one byte back.
const int kLineFloorMs = kRequestAirtimeMs + airtimeMs(1);
constexpr int kMarginMs = 30;
constexpr int kMaxRetryMs = 2000;
// No copy is waited for longer: a line that copies later than this is not defended against.
constexpr int kMaxQuietMs = 3000;

// The automatic wait is the time to a reply's first byte, twice the latest answers' longest:
// once bytes arrive, the retry is held back until they stop.
int firstByteWait(int recentFirstByteMs) {
    return std::min(kMaxRetryMs,
                    std::max(kLineFloorMs, 2 * recentFirstByteMs) + kRequestAirtimeMs + kMarginMs);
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
    lastHeardMs_.clear();
    asked_.clear();
    answers_.clear();
    longestCopyMs_ = 0;
    longestSilenceMs_ = 0;
    lastFrameMs_ = -1;
    unansweredSince_ = -1;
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
    firstBytesMeasured_ = 0;
    Readdata.setInterval(autoRetry_ ? firstByteWait(0) : ms);
}

int RecordDownload::nowMs() const {
    return link_.clock().now().msecsSinceStartOfDay();
}

int RecordDownload::recentFirstByteMs() const {
    const std::size_t n = std::min(firstBytesMeasured_, firstByteMs_.size());
    return n == 0 ? 0 : *std::max_element(firstByteMs_.begin(), firstByteMs_.begin() + n);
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
    firstByteMs_[firstBytesMeasured_++ % firstByteMs_.size()] =
        std::max(0, took - leastMs - kRequestAirtimeMs);
}

// Every retry of one record waits twice as long as the one before, up to 2 s: an instrument
// that keeps the requests it gets while busy answers each in turn, and a storm of them would
// hold it up for longer still. The first wait follows the line (automatic), or is the one
// asked for, though never shorter than this line has taken to answer.
int RecordDownload::retryWait(int retries) const {
    int line = firstBytesMeasured_ > 0 ? firstByteWait(recentFirstByteMs()) : 0;
    // An instrument that answers every request it kept is given the longest it has been
    // silent while answers were due before it is asked again.
    if (keepsRequests_) line = std::max(line, std::min(kMaxRetryMs, longestSilenceMs_ + kMarginMs));
    int wait = autoRetry_ ? std::max(firstByteWait(recentFirstByteMs()), line)
                          : std::max(fixedRetryMs_, line);
    for (int i = 0; i < retries && wait < kMaxRetryMs; ++i) wait = std::min(2 * wait, kMaxRetryMs);
    return wait;
}

// Quiet for longer than any copy has come after its original, and than the line has been
// silent while an answer was due: an instrument busy with requests it kept is silent no
// longer than that.
int RecordDownload::quietNeededMs() const {
    const int silence =
        std::max(longestSilenceMs_, kRequestAirtimeMs + airtimeMs(MeasFrame::kLength));
    return std::min(kMaxQuietMs, std::max(longestCopyMs_, silence) + kMarginMs);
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
    if (unansweredSince_ < 0) unansweredSince_ = askedAt_;
    retriesHeldBack_ = 0;
    requestAnswered_ = false;
    // A request none of whose answers can still come is given up after kMaxQuietMs.
    while (!unanswered_.empty() && askedAt_ - unanswered_.front() > kMaxQuietMs)
        unanswered_.pop_front();
    requestAfterQuiet_ =
        unanswered_.empty() && (lastFrameMs_ < 0 || askedAt_ - lastFrameMs_ >= quietNeededMs());
    unanswered_.push_back(askedAt_);
    const int retries = recordNo < static_cast<int>(asked_.size()) ? asked_[recordNo] - 1 : 0;
    Readdata.setInterval(retryWait(retries));
    link_.sendRecordRequest(recordNo);
}

void RecordDownload::senddataoneTimer() {
    askFor(firstRecord_);
    senddataone.setEnabled(false);
    // Record 1 is asked for again too if its reply is lost.
    restartRetry();
}

void RecordDownload::storedRecordReply(const RecBuffer& frame) {
    if (countPending_) return;
    RecordBytes reply;
    std::copy_n(frame.begin(), reply.size(), reply.begin());
    const std::uint64_t hash = hashOf(reply);
    const int now = nowMs();
    // How long the line was silent while an answer was due, since the first request after the
    // frame before.
    if (unansweredSince_ >= 0)
        longestSilenceMs_ =
            std::max(longestSilenceMs_, std::min(kMaxQuietMs, now - unansweredSince_));
    unansweredSince_ = -1;
    lastFrameMs_ = now;
    const bool first = !std::exchange(requestAnswered_, true);
    // The oldest request still unanswered has its answer, or it never will.
    if (first && !unanswered_.empty()) unanswered_.pop_front();
    const auto heard = lastHeardMs_.find(hash);
    const int since = heard == lastHeardMs_.end() ? 0 : now - heard->second;
    lastHeardMs_[hash] = now;
    // Like no record filed and no live reading of late: the answer to the record asked for.
    if (filed_.count(hash) == 0 && !link_.isRecentLive(frame)) {
        // The frame that came first after the request, like an earlier one, was a copy.
        if (!first) longestCopyMs_ = std::max(longestCopyMs_, firstFrameSinceMs_);
        file(hash, frame);
        return;
    }
    const int sinceHeard = since > 0 ? std::min(since, kMaxQuietMs) : 0;
    // Not the first frame after the latest request: a copy, or an answer overtaken by its
    // retry, which the first frame stood for already.
    if (!first) {
        longestCopyMs_ = std::max(longestCopyMs_, sinceHeard);
        return;
    }
    firstFrameSinceMs_ = sinceHeard;
    // A record asked for more than once answered again: the instrument keeps the requests it
    // gets while busy and answers each, so a retry costs it a whole answer.
    const auto [like, end] = filed_.equal_range(hash);
    for (auto it = like; it != end; ++it)
        if (it->second < static_cast<int>(asked_.size()) && asked_[it->second] > 1)
            keepsRequests_ = true;
    confirm(reply, hash, frame);
}

// A reply like an earlier one is filed once a second answer to another request agrees with
// it and one of the two requests went out with no earlier one still awaiting its answer, on a
// line quiet for longer than a copy takes.
void RecordDownload::confirm(const RecordBytes& reply, std::uint64_t hash, const RecBuffer& frame) {
    const bool afterQuiet = requestAfterQuiet_;
    for (const Answer& earlier : answers_)
        if (earlier.bytes == reply && (earlier.afterQuiet || afterQuiet)) {
            file(hash, frame);
            return;
        }
    answers_.push_back({reply, afterQuiet});
    if (static_cast<int>(answers_.size()) >= kMaxReads) {
        leaveOut();
        return;
    }
    // Asked again once the line has been quiet long enough and no earlier request can still
    // be answered: meanwhile a copy still on its way comes, and the answer of this record, if
    // it differs, is filed when it comes.
    Readdata.setEnabled(false);
    const int untilAnswered =
        unanswered_.empty() ? 0 : unanswered_.back() + kMaxQuietMs + 1 - nowMs();
    Readdata.setInterval(std::max({quietNeededMs(), untilAnswered, kLineFloorMs}));
    heardAtRetry_ = link_.readsHeard();
    Readdata.setEnabled(true);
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
