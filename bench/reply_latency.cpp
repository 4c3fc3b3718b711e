// SPDX-License-Identifier: GPL-3.0-or-later
// Latency from the last byte of a reply on the line to its receive event, with
// early completion of an expected reply on and off. The line is a pseudo-terminal
// held in-process: a writer thread sends each reply byte by byte at 9600 baud 8N1.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "link/SerialComm.h"
#include "sim/InstrumentModel.h"

namespace {

using Clock = std::chrono::steady_clock;                // CLOCK_MONOTONIC, as clock_nanosleep below
constexpr long long kByteNs = 10'000'000'000LL / 9600;  // start, 8 data, stop bit
constexpr int kRepliesPerMode = 15;

void sleepUntil(Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch());
    timespec until{static_cast<time_t>(ns.count() / 1'000'000'000),
                   static_cast<long>(ns.count() % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Sends one frame at a time on request and reports when its last byte went out.
class PacedWriter {
  public:
    explicit PacedWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~PacedWriter() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void send(const Sim::Frame& frame) {
        std::lock_guard lock(mutex_);
        frame_ = frame;
        sent_ = false;
        go_ = true;
        wake_.notify_all();
    }
    // Waits for the frame given to send() to be written out and gives the time its last
    // byte was handed to the terminal; false on a write error.
    bool lastByteAt(Clock::time_point& at) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return sent_; });
        at = lastByte_;
        return ok_;
    }

  private:
    void run() {
        for (;;) {
            Sim::Frame frame;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return go_ || quit_; });
                if (quit_) return;
                go_ = false;
                frame = frame_;
            }
            // Absolute deadlines, so that sleep overshoot does not add up.
            const Clock::time_point start = Clock::now();
            Clock::time_point done;
            bool ok = true;
            for (std::size_t i = 0; i < frame.size() && ok; ++i) {
                sleepUntil(start + std::chrono::nanoseconds((i + 1) * kByteNs));
                // Stamped before the write: the reader may run before write() returns here.
                done = Clock::now();
                ok = ::write(fd_, &frame[i], 1) == 1;
            }
            {
                std::lock_guard lock(mutex_);
                lastByte_ = done;
                ok_ = ok;
                sent_ = true;
            }
            wake_.notify_all();
        }
    }

    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Sim::Frame frame_;
    bool go_ = false;
    bool quit_ = false;
    bool sent_ = false;
    bool ok_ = true;
    Clock::time_point lastByte_;
    std::thread thread_;
};

struct Figures {
    double medianMs = 0;
    double maxMs = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sends `frame` kRepliesPerMode times; false when a reply was not received whole.
bool measure(SerialComm& comm, PacedWriter& writer, const Sim::Frame& frame, bool early,
             Figures& out) {
    comm.setEarlyCompletion(early);
    std::vector<double> latencies;
    for (int i = 0; i < kRepliesPerMode; ++i) {
        QEventLoop loop;
        Clock::time_point receivedAt;
        int receivedLength = -1;
        comm.OnReceiveData = [&](const std::uint8_t*, std::uint16_t length) {
            receivedAt = Clock::now();
            receivedLength = length;
            loop.quit();
        };
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        comm.ExpectReply(int(frame.size()));
        writer.send(frame);
        loop.exec();
        Clock::time_point lastByte;
        if (!writer.lastByteAt(lastByte) || receivedLength != int(frame.size())) {
            std::fprintf(stderr, "reply %d of %zu bytes: received %d bytes\n", i + 1, frame.size(),
                         receivedLength);
            return false;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(receivedAt - lastByte).count());
        // An idle line between replies, as between a reply and the next request.
        QEventLoop idle;
        QTimer::singleShot(20, &idle, &QEventLoop::quit);
        idle.exec();
    }
    out.medianMs = median(latencies);
    out.maxMs = *std::max_element(latencies.begin(), latencies.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    int master = -1;
    int slave = -1;
    char path[128];
    if (openpty(&master, &slave, path, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    ::close(slave);  // the serial component opens its own

    SerialComm comm(PortList({QString::fromLatin1(path)}));
    comm.CommName = QStringLiteral("COM1");
    comm.StartComm();
    if (comm.DevicePath().isEmpty()) {
        std::fprintf(stderr, "could not open %s\n", path);
        return 1;
    }

    const Sim::InstrumentModel model;
    const struct {
        const char* name;
        Sim::Frame frame;
    } replies[] = {{"measurement reply (196 B)", model.recordFrame(1)},
                   {"count reply (7 B)        ", model.countFrame(20)}};

    int status = 0;
    {
        PacedWriter writer(master);
        std::printf(
            "Reply latency, last byte written to receive event (%d replies each, "
            "%.4f ms per byte):\n",
            kRepliesPerMode, kByteNs / 1e6);
        for (const auto& reply : replies) {
            for (bool early : {true, false}) {
                Figures f;
                if (!measure(comm, writer, reply.frame, early, f)) {
                    status = 1;
                    continue;
                }
                std::printf("  %s early completion %-3s: median %7.3f ms, max %7.3f ms\n",
                            reply.name, early ? "on" : "off", f.medianMs, f.maxMs);
            }
        }
    }
    comm.StopComm();
    ::close(master);
    return status;
}
