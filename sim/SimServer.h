// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sim's I/O loop: reads requests from the pseudo-terminal master, asks the
// model for the reply and writes it back, with pacing and injected faults.
// Single-threaded on purpose: a request that arrives while a reply is still
// being paced out waits in the terminal until that reply is done, as on the
// real half-duplex line. Frames therefore always go out whole, one after the
// other. Replies that go out later while requests are served meanwhile (a
// late record-count reply, a reply held back for reordering) wait in a small
// queue with their due times; the loop sends each when it falls due, and
// before answering any request whose answer falls due after it.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "InstrumentModel.h"
#include "RequestScanner.h"
#include "SimOptions.h"

namespace Sim {

class SimServer {
  public:
    // Serving ends when `stop` is set for good, or for a while when `vanish` is set.
    SimServer(int masterFd, const SimOptions& options, const volatile std::sig_atomic_t& stop,
              const volatile std::sig_atomic_t& vanish);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // False with a message when the log file cannot be opened.
    bool openLog(std::string& error);

    // Serves until `stop` or `vanish` is set. Returns the process exit code.
    int run();
    // The terminal came back as a new one; replies and faults count on.
    void setMaster(int masterFd) { fd_ = masterFd; }
    void log(const std::string& action);

  private:
    // A reply that goes out later, while requests are served meanwhile.
    struct Deferred {
        enum Kind { lateCount, heldBack, copy };
        Kind kind;
        timespec due;  // a held-back reply goes at the next reply, at the latest then
        std::vector<std::uint8_t> reply;
        std::uint64_t number;  // its place among the replies, for its faults
        std::string request;   // the request's bytes in hexadecimal, for the log
    };
    enum class Outcome { sent, heldBack, lost };

    void handle(const RequestScanner::Request& request, const timespec& receivedAt);
    // Reads and drops what the terminal holds; the number of bytes.
    std::size_t discardInput();
    // Sends `reply`, the n-th, with the faults that shape it on the line; may hold it back.
    Outcome deliver(const std::vector<std::uint8_t>& reply, std::uint64_t n,
                    const std::string& request, std::string& notes);
    std::vector<std::uint8_t> foreignFrame(const std::vector<std::uint8_t>& reply);
    void defer(Deferred entry);
    bool holding() const;
    // Sends every deferred reply that is due by now, in due order.
    void sendDue();
    // Waits until `until`, sending deferred replies that fall due meanwhile.
    void waitUntil(const timespec& until);
    void forgetDeferred(const char* why);
    bool send(const std::vector<std::uint8_t>& bytes);
    // Notes a reply that went out whole in the --sent file.
    void noteSent(const std::vector<std::uint8_t>& reply);
    bool interrupted() const { return stop_ || vanish_; }
    bool writeOut(const std::uint8_t* data, std::size_t length);
    void pause(const timespec& from, long long nanoseconds);
    void sleepUntil(const timespec& until);
    void log(const timespec& wallTime, const std::vector<std::uint8_t>& bytes,
             const std::string& action);
    std::uint64_t random();

    int fd_;
    SimOptions options_;
    InstrumentModel model_;
    InstrumentModel foreignModel_;  // another instrument, at address 2
    const volatile std::sig_atomic_t& stop_;
    const volatile std::sig_atomic_t& vanish_;
    RequestScanner scanner_;
    timespec started_{};
    std::uint64_t replies_ = 0;
    std::uint64_t recordReplies_ = 0;
    std::uint64_t countReplies_ = 0;
    std::vector<Deferred> deferred_;  // a few at most
    std::uint64_t faultState_;
    std::FILE* log_ = nullptr;
    std::FILE* sent_ = nullptr;
};

}  // namespace Sim
