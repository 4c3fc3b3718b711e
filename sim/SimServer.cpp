// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "protocol/RequestFrame.h"
#include "protocol/Unit_CRC16.h"

namespace Sim {

namespace {

constexpr long long kNsPerMs = 1000000;
// 9600 baud, 8N1: ten bit times per byte.
constexpr long long kByteNs = 10LL * 1000000000LL / 9600;
// Past the program's 2 s retry, so that both the late reply and the retry's answer come.
constexpr long long kLateNs = 2300 * kNsPerMs;
// Past the program's next request, which goes a second after a record-count request.
constexpr long long kLateCountNs = 1300 * kNsPerMs;
// A reply held back for reordering goes alone when no reply followed it within this.
constexpr long long kHoldNs = 3000 * kNsPerMs;
// Longer than the 120 ms gap after which a receiver takes the rest as a new burst.
constexpr long long kFaultPauseNs = 200 * kNsPerMs;
// A request torn by a gap this long is not taken.
constexpr int kIdlePollMs = 250;
constexpr int kWriteStallMs = 500;

timespec monotonicNow() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

timespec wallNow() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

timespec plus(timespec t, long long ns) {
    ns += t.tv_nsec;
    t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    t.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return t;
}

double secondsBetween(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
}

long long nsBetween(const timespec& a, const timespec& b) {
    return (b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec);
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

bool hits(unsigned every, std::uint64_t n) {
    return every > 0 && n % every == 0;
}

}  // namespace

SimServer::SimServer(int masterFd, const SimOptions& options,
                     const volatile std::sig_atomic_t& stop,
                     const volatile std::sig_atomic_t& vanish)
    : fd_(masterFd),
      options_(options),
      model_(options.model),
      foreignModel_({options.model.recordCount, options.model.seed ^ 0xBB67AE8584CAA73Bull, 2,
                     Miswire::none}),
      stop_(stop),
      vanish_(vanish),
      // Faults draw from their own generator, so they never change the readings.
      faultState_(options.model.seed ^ 0x6A09E667F3BCC909ull) {}

SimServer::~SimServer() {
    if (log_ != nullptr) std::fclose(log_);
    if (sent_ != nullptr) std::fclose(sent_);
}

bool SimServer::openLog(std::string& error) {
    for (auto [path, file] : {std::pair{&options_.logPath, &log_}, {&options_.sentPath, &sent_}}) {
        if (path->empty()) continue;
        *file = std::fopen(path->c_str(), "a");
        if (*file == nullptr) {
            error = *path + ": " + std::strerror(errno);
            return false;
        }
        // Whole lines at once, so a reader tailing the file never sees half of one.
        std::setvbuf(*file, nullptr, _IOLBF, 0);
    }
    return true;
}

std::uint64_t SimServer::random() {
    std::uint64_t z = (faultState_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int SimServer::run() {
    started_ = monotonicNow();
    std::uint8_t buf[512];
    timespec quietSince = monotonicNow();
    while (!interrupted()) {
        sendDue();
        // Wake for the next deferred reply, and after kIdlePollMs of quiet.
        const timespec now = monotonicNow();
        long long waitNs = kIdlePollMs * kNsPerMs - nsBetween(quietSince, now);
        if (!deferred_.empty()) waitNs = std::min(waitNs, nsBetween(now, deferred_.front().due));
        const int timeoutMs =
            waitNs <= 0 ? 0 : static_cast<int>((waitNs + kNsPerMs - 1) / kNsPerMs);
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "korvane-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready == 0) {
            if (nsBetween(quietSince, monotonicNow()) < kIdlePollMs * kNsPerMs) continue;
            quietSince = monotonicNow();
            scanner_.abandonPending();
            if (auto junk = scanner_.takeDiscarded(); !junk.empty())
                log(wallNow(), junk, "discarded (no request)");
            continue;
        }
        if (!(pfd.revents & POLLIN)) {
            // Only without our own slave descriptor would this happen; do not spin.
            ::usleep(50000);
            continue;
        }
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == EIO) {
                ::usleep(50000);
                continue;
            }
            std::fprintf(stderr, "korvane-sim: read: %s\n", std::strerror(errno));
            return 1;
        }
        const timespec receivedAt = monotonicNow();
        scanner_.feed(buf, static_cast<std::size_t>(n));
        while (!interrupted()) {
            const auto request = scanner_.next();
            if (auto junk = scanner_.takeDiscarded(); !junk.empty())
                log(wallNow(), junk, "discarded (no request)");
            if (!request) break;
            handle(*request, receivedAt);
        }
        quietSince = monotonicNow();
    }
    // What was still to go goes with the terminal; the new one starts afresh.
    if (vanish_) forgetDeferred("the device vanished");
    return 0;
}

void SimServer::handle(const RequestScanner::Request& request, const timespec& receivedAt) {
    const timespec wall = wallNow();
    const std::vector<std::uint8_t> bytes(request.begin(), request.end());
    double seconds = secondsBetween(started_, receivedAt);
    if (options_.refreshMs > 0)
        seconds = std::floor(seconds * 1000.0 / options_.refreshMs) * options_.refreshMs / 1000.0;
    auto reply = model_.answer(request.data(), request.size(), seconds);
    if (!reply) {
        log(wall, bytes, "ignored");
        return;
    }
    if (options_.muteCount && request[3] == regRecordCount) {
        log(wall, bytes, "count not answered");
        return;
    }
    if (options_.silentAfter >= 0 && replies_ >= static_cast<std::uint64_t>(options_.silentAfter)) {
        log(wall, bytes, "silent");
        return;
    }
    const std::uint64_t n = ++replies_;
    const bool late =
        request[3] == regRecord && request[2] == 0 && hits(options_.lateEvery, ++recordReplies_);
    const bool lateCount = request[3] == regRecordCount && request[2] == 0 &&
                           hits(options_.lateCountEvery, ++countReplies_);
    if (hits(options_.dropEvery, n)) {
        log(wall, bytes, "dropped");
        return;
    }
    if (hits(options_.busyEvery, n)) {
        waitUntil(plus(monotonicNow(), options_.busyMs * kNsPerMs));
        // Requests that came meanwhile wait in the terminal; an instrument that does not keep
        // them never sees them.
        if (!options_.queue) {
            const std::size_t ignored = discardInput();
            log(wall, bytes,
                "busy " + std::to_string(options_.busyMs) + " ms, " + std::to_string(ignored) +
                    " bytes ignored meanwhile");
        }
    }

    std::string notes;
    if (hits(options_.corruptEvery, n)) {
        const std::size_t at = random() % reply->size();
        (*reply)[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        notes += ", byte " + std::to_string(at) + " corrupted";
    }
    const long long turnaroundNs = options_.effectiveTurnaroundMs() * kNsPerMs;
    if (lateCount) {
        // Unlike a late record reply, this one does not hold the sim up: requests
        // that come meanwhile are answered in time, and the queue sends it whole
        // between two other frames when it falls due.
        defer({Deferred::lateCount, plus(receivedAt, turnaroundNs + kLateCountNs), *reply, n,
               hex(bytes)});
        log(wall, bytes,
            "count reply of " + std::to_string(reply->size()) + " bytes to go 1.3 s late" + notes);
        return;
    }
    waitUntil(plus(receivedAt, turnaroundNs + (late ? kLateNs : 0)));
    if (late) notes += ", sent 2.3 s late";

    const Outcome outcome = deliver(*reply, n, hex(bytes), notes);
    const std::string size = std::to_string(reply->size()) + " bytes";
    log(wall, bytes,
        (outcome == Outcome::sent       ? "answered " + size
         : outcome == Outcome::heldBack ? "held back " + size + " to go after the next reply"
                                        : std::string("answer lost: client not reading")) +
            notes);
}

SimServer::Outcome SimServer::deliver(const std::vector<std::uint8_t>& reply, std::uint64_t n,
                                      const std::string& request, std::string& notes) {
    // Held back only while no other reply is: the reply that releases a held one
    // is not held itself. The held reply goes whole, without the faults below.
    if (hits(options_.reorderEvery, n) && !holding()) {
        defer({Deferred::heldBack, plus(monotonicNow(), kHoldNs), reply, n, request});
        return Outcome::heldBack;
    }
    bool ok = true;
    if (hits(options_.garbageEvery, n)) {
        std::vector<std::uint8_t> junk(3 + random() % 4);
        do {
            for (auto& b : junk) b = static_cast<std::uint8_t>(random());
            // A burst that happened to carry a good CRC would be taken for a reply.
        } while (CrcCheck(junk.data(), static_cast<int>(junk.size()) - 2, junk[junk.size() - 2],
                          junk.back()));
        ok = send(junk);
        pause(monotonicNow(), kFaultPauseNs);
        notes += ", garbage " + hex(junk) + " sent before";
    }
    if (ok && hits(options_.foreignEvery, n)) {
        const std::vector<std::uint8_t> foreign = foreignFrame(reply);
        ok = send(foreign);
        notes += ", " + std::to_string(foreign.size()) + "-byte frame of address 2 sent before";
    }
    if (ok && hits(options_.splitEvery, n)) {
        const std::size_t cut = 1 + random() % (reply.size() - 1);
        ok = send({reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(cut)});
        pause(monotonicNow(), kFaultPauseNs);
        ok = ok && send({reply.begin() + static_cast<std::ptrdiff_t>(cut), reply.end()});
        notes += ", split after byte " + std::to_string(cut);
    } else if (ok) {
        ok = send(reply);
    }
    if (ok) noteSent(reply);
    const timespec afterReply = monotonicNow();
    if (ok) {
        const auto held = std::find_if(deferred_.begin(), deferred_.end(), [](const Deferred& d) {
            return d.kind == Deferred::heldBack;
        });
        if (held != deferred_.end()) {
            const Deferred entry = std::move(*held);
            deferred_.erase(held);
            const bool sent = send(entry.reply);
            if (sent) noteSent(entry.reply);
            notes += ", then the held reply to " + entry.request +
                     (sent ? " sent" : " lost: client not reading");
        }
    }
    if (ok && hits(options_.duplicateEvery, n) && options_.duplicateAsync) {
        defer({Deferred::copy, plus(afterReply, options_.duplicateDelayMs * kNsPerMs), reply, n,
               request});
        notes += ", its copy to go " + std::to_string(options_.duplicateDelayMs) + " ms later";
    } else if (ok && hits(options_.duplicateEvery, n)) {
        // The copy goes before anything else, as from an instrument that repeats
        // its reply: a request that comes meanwhile waits in the terminal (unread,
        // not lost) and is answered after the copy. With a delay longer than the
        // client's pause, the copy thus arrives after its next request went out
        // and before that request's answer. A stale reply after the next answer
        // is what --reorder-every makes.
        pause(afterReply, options_.duplicateDelayMs * kNsPerMs);
        ok = send(reply);
        notes +=
            ", sent twice, the copy " + std::to_string(options_.duplicateDelayMs) + " ms later";
    }
    return ok ? Outcome::sent : Outcome::lost;
}

// A plausible frame of another instrument at address 2, of the reply's shape
// and never the same readings: its live readings, or its record count.
std::vector<std::uint8_t> SimServer::foreignFrame(const std::vector<std::uint8_t>& reply) {
    if (reply.size() == static_cast<std::size_t>(MeasFrame::kLength)) {
        const auto wiring = reply[MeasFrame::offWiring] == MeasFrame::wiring3L
                                ? MeasFrame::wiring3L
                                : MeasFrame::wiring3L1N;
        return foreignModel_.liveFrame(wiring, secondsBetween(started_, monotonicNow()));
    }
    const int word = reply.size() >= 5 ? reply[3] << 8 | reply[4] : 0;
    return foreignModel_.countFrame(static_cast<std::uint16_t>(word + 1 + random() % 500));
}

void SimServer::defer(Deferred entry) {
    // Kept in due order; equal due times keep their order of arrival.
    const auto at =
        std::upper_bound(deferred_.begin(), deferred_.end(), entry.due,
                         [](const timespec& due, const Deferred& d) { return before(due, d.due); });
    deferred_.insert(at, std::move(entry));
}

bool SimServer::holding() const {
    return std::any_of(deferred_.begin(), deferred_.end(),
                       [](const Deferred& d) { return d.kind == Deferred::heldBack; });
}

void SimServer::sendDue() {
    while (!interrupted() && !deferred_.empty() && !before(monotonicNow(), deferred_.front().due)) {
        const Deferred entry = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        if (entry.kind == Deferred::heldBack) {
            const bool sent = send(entry.reply);
            if (sent) noteSent(entry.reply);
            log("held reply to " + entry.request +
                (sent ? " sent alone: no reply followed it within 3 s"
                      : " lost: client not reading"));
            continue;
        }
        if (entry.kind == Deferred::copy) {
            log("copy of the reply to " + entry.request +
                (send(entry.reply) ? " sent" : " lost: client not reading"));
            continue;
        }
        // A late count reply goes now as if answered now, with the faults of its place.
        std::string notes;
        const Outcome outcome = deliver(entry.reply, entry.number, entry.request, notes);
        const std::string size = std::to_string(entry.reply.size()) + " bytes";
        log("count reply to " + entry.request + ": " +
            (outcome == Outcome::sent       ? "answered " + size + " 1.3 s late"
             : outcome == Outcome::heldBack ? "held back " + size + " to go after the next reply"
                                            : std::string("answer lost: client not reading")) +
            notes);
    }
}

void SimServer::waitUntil(const timespec& until) {
    while (!interrupted()) {
        sendDue();
        if (!before(monotonicNow(), until)) return;
        timespec wake = until;
        if (!deferred_.empty() && before(deferred_.front().due, wake)) wake = deferred_.front().due;
        sleepUntil(wake);
    }
}

std::size_t SimServer::discardInput() {
    std::size_t discarded = 0;
    std::uint8_t buf[512];
    for (pollfd pfd{fd_, POLLIN, 0}; ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        discarded += static_cast<std::size_t>(n);
    }
    return discarded;
}

void SimServer::forgetDeferred(const char* why) {
    for (const Deferred& d : deferred_)
        log((d.kind == Deferred::heldBack ? "held reply to "
             : d.kind == Deferred::copy   ? "copy of the reply to "
                                          : "late count reply to ") +
            d.request + " lost: " + why);
    deferred_.clear();
}

bool SimServer::send(const std::vector<std::uint8_t>& bytes) {
    if (!options_.paced) return writeOut(bytes.data(), bytes.size());
    // Absolute deadlines from the first byte, so sleep overshoot does not add up.
    const timespec start = monotonicNow();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        pause(start, static_cast<long long>(i + 1) * kByteNs);
        if (!writeOut(&bytes[i], 1)) return false;
    }
    return true;
}

bool SimServer::writeOut(const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The terminal's input queue is full: give a slow reader a moment, no more.
        pollfd pfd{fd_, POLLOUT, 0};
        if (::poll(&pfd, 1, kWriteStallMs) <= 0 || interrupted()) return false;
    }
    return true;
}

void SimServer::pause(const timespec& from, long long nanoseconds) {
    if (nanoseconds <= 0) return;
    sleepUntil(plus(from, nanoseconds));
}

void SimServer::sleepUntil(const timespec& until) {
    while (!interrupted() &&
           ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void SimServer::noteSent(const std::vector<std::uint8_t>& reply) {
    if (sent_ != nullptr) std::fprintf(sent_, "%s\n", hex(reply).c_str());
}

void SimServer::log(const std::string& action) {
    log(wallNow(), {}, action);
}

void SimServer::log(const timespec& wallTime, const std::vector<std::uint8_t>& bytes,
                    const std::string& action) {
    if (log_ == nullptr) return;
    tm local{};
    ::localtime_r(&wallTime.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(log_, "%s.%03ld  %s  %s\n", stamp, wallTime.tv_nsec / 1000000, hex(bytes).c_str(),
                 action.c_str());
}

}  // namespace Sim
