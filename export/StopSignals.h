// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one owner of SIGINT, SIGTERM and SIGHUP in the process: nothing else
// installs a handler for them. Before one of them ends the program, the temporary files
// being written are removed, so that no half-written file outlives it. While a
// StopRequest lives, a signal ends nothing: the request's owner is told on the
// event loop and decides. A handler installed before the first use is chained
// to; a signal ignored then (a program started in the background) stays ignored.

#include <QByteArray>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace StopSignals {
// Removes the file `path` should a signal end the program. Armed before the
// file is made, so that a signal never misses it. Returns where it is kept, or
// -1 when it cannot be (a path too long, more files at once than places): that
// file is then written without this protection.
int armRemoval(const QByteArray& path);
// Forgets the file of `slot` (it was given its name, or it is gone); -1 does nothing.
void disarmRemoval(int slot);
// True when a signal has removed the file of `slot`.
bool removedBySignal(int slot);
}  // namespace StopSignals

// While it lives and until release(), SIGINT, SIGTERM and SIGHUP do not end
// the program: each one runs `stop` with its number on the event loop instead
// (through a self-pipe). One at a time; `stop` must not end the request itself.
class StopRequest {
  public:
    explicit StopRequest(std::function<void(int signal)> stop);
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    // From now on a signal removes the temporary files and ends the program again.
    void release();

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int signal)> stop_;
};
