// SPDX-License-Identifier: GPL-3.0-or-later
#include "StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {

// Temporary files the signal handler removes. Plain memory and atomics only:
// the handler may run at any moment.
enum SlotState : int { kFree, kWriting, kArmed, kRemoved };
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
constexpr int kSlots = 16;
Slot partSlots[kSlots];
// The signals that end the program: an interrupt, a termination, a closed terminal.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousAction[NSIG];

// The self-pipe of the stop requests: made once and never closed, since a
// handler may be writing to it at any moment.
int stopPipe[2] = {-1, -1};
// Its write end while a StopRequest wants to be told, else -1.
std::atomic<int> stopWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in the signal handler");

// Removes every temporary file being written; safe in a signal handler.
void removeTemporaryFiles() {
    const int savedErrno = errno;
    for (Slot& slot : partSlots) {
        int armed = kArmed;
        if (slot.state.compare_exchange_strong(armed, kRemoved)) ::unlink(slot.path);
    }
    errno = savedErrno;
}

void onSignal(int sig, siginfo_t* info, void* context) {
    if (const int writeEnd = stopWriteEnd.load(); writeEnd >= 0) {
        // The request's owner decides, on the event loop; the program goes on.
        const int savedErrno = errno;
        const char byte = static_cast<char>(sig);
        [[maybe_unused]] const auto n = ::write(writeEnd, &byte, 1);
        errno = savedErrno;
        return;
    }
    removeTemporaryFiles();
    const struct sigaction& previous = previousAction[sig];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        // Ends the program as the signal would have, once this handler returns.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    }
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int sig : kStopSignals) {
            ::sigaction(sig, nullptr, &previousAction[sig]);
            // An ignored signal stays ignored (a program started in the background, nohup).
            if (previousAction[sig].sa_handler != SIG_IGN) ::sigaction(sig, &action, nullptr);
        }
    });
}

}  // namespace

int StopSignals::armRemoval(const QByteArray& path) {
    installHandler();
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (partSlots[i].state.compare_exchange_strong(free, kWriting)) {
            std::memcpy(partSlots[i].path, path.constData(), path.size() + 1);
            partSlots[i].state.store(kArmed);
            return i;
        }
    }
    return -1;  // more files at once than slots: written without that protection
}

void StopSignals::disarmRemoval(int slot) {
    if (slot >= 0) partSlots[slot].state.store(kFree);
}

bool StopSignals::removedBySignal(int slot) {
    return slot >= 0 && partSlots[slot].state.load() == kRemoved;
}

StopRequest::StopRequest(std::function<void(int signal)> stop) : stop_(std::move(stop)) {
    Q_ASSERT_X(stopWriteEnd.load() < 0, "StopRequest", "one at a time");
    installHandler();
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
    });
    if (stopPipe[0] < 0) return;
    // A signal told after an earlier request had ended is not for this one.
    char stale[64];
    while (::read(stopPipe[0], stale, sizeof stale) > 0) continue;
    notifier_ = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char byte;
        if (::read(stopPipe[0], &byte, 1) == 1) stop_(byte);
    });
    stopWriteEnd.store(stopPipe[1]);
}

StopRequest::~StopRequest() {
    release();
}

void StopRequest::release() {
    stopWriteEnd.store(-1);
    notifier_.reset();
}
