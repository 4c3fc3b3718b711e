// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the korvane-sim binary and talks to it over its pseudo-terminal the way
// a client does: plain POSIX, raw termios.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FrameCheck.h"
#include "protocol/RequestFrame.h"
#include "sim/InstrumentModel.h"

using SimTest::Bytes;
using SimTest::crcOk;
using Clock = std::chrono::steady_clock;

namespace {

class SimProcess {
  public:
    explicit SimProcess(std::vector<std::string> args) {
        const char* exe = std::getenv("KORVANE_SIM");
        if (exe == nullptr) return;
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv{const_cast<char*>(exe)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
        // The first line names the device.
        std::string line;
        char c;
        while (line.size() < 256) {
            pollfd pfd{stdout_, POLLIN, 0};
            if (::poll(&pfd, 1, 1000) <= 0 || ::read(stdout_, &c, 1) != 1) break;
            if (c == '\n') {
                device_ = line;
                break;
            }
            line += c;
        }
    }

    ~SimProcess() {
        if (pid_ > 0) stop();
        if (stdout_ >= 0) ::close(stdout_);
    }

    const std::string& device() const { return device_; }
    bool signal(int sig) const { return pid_ > 0 && ::kill(pid_, sig) == 0; }

    // SIGTERM, then the exit status; -1 when it did not end within a second.
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string device_;
};

int openPort(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

struct Burst {
    Bytes bytes;
    double gapBeforeMs;  // since the previous burst ended
};

// Reads until `expected` bytes have come or the line is quiet for `quietMs`.
// Bytes more than 60 ms apart go to separate bursts, as a receiver would see them.
std::vector<Burst> readBursts(int fd, std::size_t expected, int quietMs = 400) {
    std::vector<Burst> bursts;
    std::size_t total = 0;
    Clock::time_point last = Clock::now();
    while (total < expected) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, quietMs) <= 0) break;
        std::uint8_t buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last).count();
        if (bursts.empty() || gap > 60.0) bursts.push_back({{}, gap});
        bursts.back().bytes.insert(bursts.back().bytes.end(), buf, buf + n);
        total += static_cast<std::size_t>(n);
        last = now;
    }
    return bursts;
}

Bytes join(const std::vector<Burst>& bursts) {
    Bytes all;
    for (const auto& b : bursts) all.insert(all.end(), b.bytes.begin(), b.bytes.end());
    return all;
}

Bytes request(std::uint8_t reg, std::uint16_t word) {
    const auto f = makeRequest(1, 3, 0, reg, static_cast<std::uint8_t>(word >> 8),
                               static_cast<std::uint8_t>(word));
    return {f.begin(), f.end()};
}

bool send(int fd, const Bytes& b) {
    return ::write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class SimProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("KORVANE_SIM") == nullptr) GTEST_SKIP() << "KORVANE_SIM not set";
    }
    void TearDown() override {
        if (port_ >= 0) ::close(port_);
    }
    // Starts the sim with --log, and opens its port.
    SimProcess& startLogged(std::vector<std::string> args) {
        log_ = ::testing::TempDir() + "korvane-sim-faults-" + std::to_string(::getpid());
        ::unlink(log_.c_str());
        args.insert(args.end(), {"--log", log_});
        return start(std::move(args));
    }
    // Stops the sim and returns its whole log.
    std::string stopAndReadLog() {
        sim_->stop();
        std::ifstream in(log_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ::unlink(log_.c_str());
        return text;
    }
    // Starts the sim and opens its port.
    SimProcess& start(std::vector<std::string> args) {
        sim_ = std::make_unique<SimProcess>(std::move(args));
        EXPECT_FALSE(sim_->device().empty()) << "no device path on stdout";
        port_ = openPort(sim_->device());
        EXPECT_GE(port_, 0) << sim_->device();
        return *sim_;
    }

    std::unique_ptr<SimProcess> sim_;
    int port_ = -1;
    std::string log_;
};

}  // namespace

TEST_F(SimProcessTest, AnswersRecordCountOverThePty) {
    start({"--records", "12"});
    ASSERT_GE(port_, 0);
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    EXPECT_EQ(join(readBursts(port_, 7)), (Bytes{0x01, 0x03, 0x02, 0x00, 0x0C, 0xB8, 0x41}));
}

TEST_F(SimProcessTest, ServesAClientThatReopensThePort) {
    start({});
    ASSERT_GE(port_, 0);
    ASSERT_TRUE(send(port_, request(regHandshake, HandshakeWord)));
    EXPECT_EQ(join(readBursts(port_, 7)), wordFrame(HandshakeWord));
    ::close(port_);
    port_ = openPort(sim_->device());
    ASSERT_GE(port_, 0);
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    EXPECT_EQ(join(readBursts(port_, 7)), wordFrame(20));
}

TEST_F(SimProcessTest, ResyncsAfterNoiseOnTheLine) {
    start({});
    ASSERT_GE(port_, 0);
    Bytes stream{0x00, 0xFF, 0x01, 0x03};
    const Bytes count = request(regRecordCount, 2), record = request(regRecord, 3);
    stream.insert(stream.end(), count.begin(), count.end());
    stream.insert(stream.end(), record.begin(), record.end());
    ASSERT_TRUE(send(port_, stream));
    Bytes expected = wordFrame(20);
    const Bytes rec = Sim::InstrumentModel().recordFrame(3);
    expected.insert(expected.end(), rec.begin(), rec.end());
    EXPECT_EQ(join(readBursts(port_, expected.size())), expected);
}

TEST_F(SimProcessTest, SymlinkLivesAsLongAsTheSim) {
    const std::string link =
        ::testing::TempDir() + "korvane-sim-link-" + std::to_string(::getpid());
    SimProcess& sim = start({"--link", link});
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), sim.device());
    EXPECT_EQ(sim.stop(), 0);
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "symlink left behind";
}

TEST_F(SimProcessTest, LogsWhatWasDoneWithEachRequest) {
    const std::string log = ::testing::TempDir() + "korvane-sim-" + std::to_string(::getpid());
    ::unlink(log.c_str());
    start({"--log", log, "--drop-every", "2"});
    ASSERT_GE(port_, 0);
    for (std::uint16_t record : {1, 2, 99}) {  // answered, dropped, beyond the records
        ASSERT_TRUE(send(port_, request(regRecord, record)));
        readBursts(port_, 196, 200);
    }
    sim_->stop();
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ::unlink(log.c_str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("01 03 00 03 00 01 74 0A  answered 196 bytes"), std::string::npos);
    EXPECT_NE(lines[1].find("dropped"), std::string::npos);
    EXPECT_NE(lines[2].find("ignored"), std::string::npos);
}

TEST_F(SimProcessTest, FaultOptionsShapeTheReply) {
    const Bytes reply = wordFrame(20);
    struct Case {
        std::vector<std::string> args;
        void (*check)(const std::vector<Burst>&, const Bytes& reply);
    };
    const Case cases[] = {
        {{"--drop-every", "1"},
         [](const std::vector<Burst>& b, const Bytes&) { EXPECT_TRUE(b.empty()); }},
        {{"--address", "2"},
         [](const std::vector<Burst>& b, const Bytes& r) {
             ASSERT_EQ(b.size(), 1u);
             EXPECT_EQ(b[0].bytes, wordFrame(20, 2));
             EXPECT_NE(b[0].bytes, r);
         }},
        {{"--corrupt-every", "1"},
         [](const std::vector<Burst>& b, const Bytes& r) {
             ASSERT_EQ(b.size(), 1u);
             EXPECT_EQ(b[0].bytes.size(), r.size());
             EXPECT_FALSE(crcOk(b[0].bytes));
         }},
        {{"--split-every", "1"},
         [](const std::vector<Burst>& b, const Bytes& r) {
             ASSERT_EQ(b.size(), 2u);
             EXPECT_GE(b[1].gapBeforeMs, 150.0);
             EXPECT_EQ(join(b), r);
         }},
        {{"--duplicate-every", "1"},
         [](const std::vector<Burst>& b, const Bytes& r) {
             Bytes twice = r;
             twice.insert(twice.end(), r.begin(), r.end());
             EXPECT_EQ(join(b), twice);
         }},
        {{"--silent-after", "0"},
         [](const std::vector<Burst>& b, const Bytes&) { EXPECT_TRUE(b.empty()); }},
        {{"--late-every", "1"},  // only stored-record replies come late
         [](const std::vector<Burst>& b, const Bytes& r) {
             ASSERT_EQ(b.size(), 1u);
             EXPECT_EQ(b[0].bytes, r);
         }},
        {{"--garbage-every", "1"},
         [](const std::vector<Burst>& b, const Bytes& r) {
             ASSERT_EQ(b.size(), 2u);
             EXPECT_FALSE(crcOk(b[0].bytes));
             EXPECT_GE(b[1].gapBeforeMs, 150.0);
             EXPECT_EQ(b[1].bytes, r);
         }},
        {{"--foreign-every", "1"},  // a word frame of address 2 just before the reply
         [](const std::vector<Burst>& b, const Bytes& r) {
             const Bytes all = join(b);
             ASSERT_EQ(all.size(), 2 * r.size());
             const Bytes foreign(all.begin(), all.begin() + 7);
             EXPECT_EQ(foreign[0], 2);
             EXPECT_EQ(foreign[1], 3);
             EXPECT_EQ(foreign[2], 2);
             EXPECT_TRUE(crcOk(foreign));
             EXPECT_EQ(Bytes(all.begin() + 7, all.end()), r);
         }},
        {{"--reorder-every", "1"},  // held for the next reply, which does not come here
         [](const std::vector<Burst>& b, const Bytes&) { EXPECT_TRUE(b.empty()); }},
        {{"--late-count-every", "1"},
         [](const std::vector<Burst>& b, const Bytes&) { EXPECT_TRUE(b.empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        start(c.args);
        ASSERT_GE(port_, 0);
        ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
        c.check(readBursts(port_, reply.size() + 16), reply);
        ::close(port_);
        port_ = -1;
    }
}

// At 9600 baud a 196-byte frame takes about 204 ms; a request that arrives
// meanwhile is answered after it.
TEST_F(SimProcessTest, PacedRepliesTakeLineTimeAndKeepOrder) {
    start({"--paced"});
    ASSERT_GE(port_, 0);
    Bytes both = request(regRecord, 1);
    const Bytes count = request(regRecordCount, 2);
    both.insert(both.end(), count.begin(), count.end());
    const auto sent = Clock::now();
    ASSERT_TRUE(send(port_, both));
    const auto bursts = readBursts(port_, 196 + 7, 1000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    Bytes expected = Sim::InstrumentModel().recordFrame(1);
    const Bytes countReply = wordFrame(20);
    expected.insert(expected.end(), countReply.begin(), countReply.end());
    EXPECT_EQ(join(bursts), expected);
    EXPECT_GE(ms, 203 * 10.0 / 9.6);
}

TEST_F(SimProcessTest, LateRecordReplyComesAfterTwoSeconds) {
    start({"--late-every", "2"});
    ASSERT_GE(port_, 0);
    const Sim::InstrumentModel model;
    for (std::uint16_t record : {1, 2}) {
        const auto sent = Clock::now();
        ASSERT_TRUE(send(port_, request(regRecord, record)));
        EXPECT_EQ(join(readBursts(port_, 196, 3000)), model.recordFrame(record));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (record == 2)
            EXPECT_GE(ms, 2300.0);
        else
            EXPECT_LT(ms, 2000.0);
    }
}

// The copy holds later answers back: a request sent right after the first
// reply is answered after the copy, which comes at its delay.
TEST_F(SimProcessTest, DuplicateCopyComesAtItsDelayBeforeTheNextAnswer) {
    startLogged({"--duplicate-every", "2", "--duplicate-delay", "300"});
    ASSERT_GE(port_, 0);
    const Bytes count = wordFrame(20), hello = wordFrame(HandshakeWord);
    ASSERT_TRUE(send(port_, request(regHandshake, HandshakeWord)));
    EXPECT_EQ(join(readBursts(port_, 7)), hello);  // the first reply goes once
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    EXPECT_EQ(join(readBursts(port_, 7)), count);
    ASSERT_TRUE(send(port_, request(regHandshake, HandshakeWord)));
    const auto bursts = readBursts(port_, 14, 1000);
    ASSERT_FALSE(bursts.empty());
    EXPECT_EQ(join(bursts), count + hello) << "the copy, then the next answer";
    EXPECT_GE(bursts[0].gapBeforeMs, 250.0) << "the copy came early";
    EXPECT_NE(stopAndReadLog().find("sent twice, the copy 300 ms later"), std::string::npos);
}

TEST_F(SimProcessTest, ReorderedRepliesArriveSwappedAndNoneStaysHeld) {
    startLogged({"--reorder-every", "1"});
    ASSERT_GE(port_, 0);
    const Bytes count = wordFrame(20), hello = wordFrame(HandshakeWord);
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    EXPECT_TRUE(readBursts(port_, 7, 200).empty()) << "held back";
    ASSERT_TRUE(send(port_, request(regHandshake, HandshakeWord)));
    EXPECT_EQ(join(readBursts(port_, 14)), hello + count);
    // The next reply is held again; no reply follows it, so it goes alone.
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    const auto bursts = readBursts(port_, 7, 4000);
    ASSERT_EQ(join(bursts), count);
    EXPECT_GE(bursts[0].gapBeforeMs, 2500.0);
    const std::string log = stopAndReadLog();
    EXPECT_NE(log.find("held back 7 bytes to go after the next reply"), std::string::npos) << log;
    EXPECT_NE(log.find("then the held reply to 01 03 00 02 00 02 65 CB sent"), std::string::npos);
    EXPECT_NE(log.find("sent alone: no reply followed it within 3 s"), std::string::npos);
}

TEST_F(SimProcessTest, ForeignMeasurementFrameComesJustBeforeTheRecord) {
    startLogged({"--foreign-every", "1"});
    ASSERT_GE(port_, 0);
    const Bytes record = Sim::InstrumentModel().recordFrame(3);
    ASSERT_TRUE(send(port_, request(regRecord, 3)));
    const Bytes all = join(readBursts(port_, 2 * record.size()));
    ASSERT_EQ(all.size(), 2 * record.size());
    const Bytes foreign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(record.size()));
    EXPECT_EQ(foreign[0], 2);
    EXPECT_EQ(Bytes(foreign.begin() + 1, foreign.begin() + 3),
              Bytes(record.begin() + 1, record.begin() + 3));
    EXPECT_TRUE(crcOk(foreign));
    EXPECT_NE(Bytes(foreign.begin() + 3, foreign.end()), Bytes(record.begin() + 3, record.end()));
    EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(record.size()), all.end()), record);
    EXPECT_NE(stopAndReadLog().find("answered 196 bytes, 196-byte frame of address 2 sent before"),
              std::string::npos);
}

// The program asks for the count and, a second later, for the live readings
// (here the handshake, whose answer is fixed); the late count reply comes
// after that request's answer.
TEST_F(SimProcessTest, LateCountReplyComesAfterTheAnswerToALaterRequest) {
    startLogged({"--late-count-every", "2"});
    ASSERT_GE(port_, 0);
    const Bytes count = wordFrame(20), hello = wordFrame(HandshakeWord);
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    EXPECT_EQ(join(readBursts(port_, 7)), count);  // the first count reply is in time
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    EXPECT_TRUE(readBursts(port_, 7, 1000).empty()) << "the second one is late";
    ASSERT_TRUE(send(port_, request(regHandshake, HandshakeWord)));
    EXPECT_EQ(join(readBursts(port_, 14, 1000)), hello + count);
    const std::string log = stopAndReadLog();
    EXPECT_NE(log.find("count reply of 7 bytes to go 1.3 s late"), std::string::npos) << log;
    EXPECT_NE(log.find("count reply to 01 03 00 02 00 02 65 CB: answered 7 bytes 1.3 s late"),
              std::string::npos);
}

TEST_F(SimProcessTest, RefusesBadFaultValues) {
    const std::vector<std::vector<std::string>> refused = {
        {"--duplicate-every", "1", "--duplicate-delay", "5001"},
        {"--duplicate-every", "1", "--duplicate-delay", "-40"},
        {"--duplicate-delay", "300"},  // a copy's delay without copies
        {"--reorder-every", "0"},
        {"--foreign-every", "x"},
        {"--late-count-every"},
        {"--late-count-every=1.5"},
    };
    for (const auto& args : refused) {
        SimProcess sim(args);
        EXPECT_TRUE(sim.device().empty()) << args.back();
        EXPECT_EQ(sim.stop(), 2) << args.back();
    }
    SimProcess sim({"--duplicate-every", "2", "--duplicate-delay", "5000", "--reorder-every", "3",
                    "--foreign-every", "4", "--late-count-every=5"});
    EXPECT_FALSE(sim.device().empty());
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(SimProcessTest, AnswersNothingAfterSilentAfterReplies) {
    start({"--silent-after", "2"});
    ASSERT_GE(port_, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
        EXPECT_EQ(join(readBursts(port_, 7, 300)).size(), i < 2 ? 7u : 0u) << "request " << i;
    }
}

// SIGUSR1: the device vanishes, and a second later a new one answers behind
// the same link.
TEST_F(SimProcessTest, VanishesAndComesBackBehindTheSameLink) {
    const std::string link =
        ::testing::TempDir() + "korvane-sim-vanish-" + std::to_string(::getpid());
    SimProcess& sim = start({"--link", link});
    ASSERT_GE(port_, 0);
    ASSERT_TRUE(sim.signal(SIGUSR1));
    pollfd pfd{port_, POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
    std::uint8_t byte;
    EXPECT_LE(::read(port_, &byte, 1), 0) << "the old terminal is gone";
    ::close(port_);
    port_ = -1;
    for (int i = 0; i < 60 && port_ < 0; ++i) {
        ::usleep(50000);
        port_ = openPort(link);
    }
    ASSERT_GE(port_, 0) << "nothing came back behind " << link;
    ASSERT_TRUE(send(port_, request(regRecordCount, 2)));
    EXPECT_EQ(join(readBursts(port_, 7, 1000)), wordFrame(20));
    EXPECT_EQ(sim.stop(), 0);
}
