// SPDX-License-Identifier: GPL-3.0-or-later
// The real serial component on a pseudo-terminal whose other end the test
// holds: how reads are cut, and a port that vanishes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "link/SerialComm.h"
#include "protocol/Unit_CRC16.h"
#include "tests/support/SimProcess.h"

namespace {

QByteArray countReply(std::uint16_t count) {
    QByteArray reply("\x01\x03\x02", 3);
    reply.append(char(count >> 8)).append(char(count & 0xFF));
    const auto crc = CrcModbus(reinterpret_cast<const std::uint8_t*>(reply.constData()), 5);
    return reply.append(char(crc & 0xFF)).append(char(crc >> 8));
}

class SerialPty : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override {
        int slave = -1;
        char path[128];
        ASSERT_EQ(openpty(&master_, &slave, path, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        termios raw{};
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
        ::close(slave);  // the component opens its own
        comm_ = std::make_unique<SerialComm>(PortList({QString::fromLatin1(path)}));
        comm_->OnReceiveData = [this](const std::uint8_t* data, std::uint16_t size) {
            reads_.emplace_back(reinterpret_cast<const char*>(data), size);
        };
        comm_->CommName = "COM1";
        comm_->StartComm();
        ASSERT_EQ(comm_->DevicePath(), QString::fromLatin1(path));
        device_ = path;
    }

    void TearDown() override {
        comm_.reset();
        if (master_ >= 0) ::close(master_);
    }

    void send(const QByteArray& bytes) {
        ASSERT_EQ(::write(master_, bytes.constData(), bytes.size()), bytes.size());
    }

    // What the component wrote, read at the other end until `size` bytes or `waitMs` passed.
    QByteArray written(qsizetype size, int waitMs) {
        QByteArray got;
        waitUntil(
            [&] {
                char chunk[32];
                const ssize_t n = ::read(master_, chunk, sizeof chunk);
                if (n > 0) got.append(chunk, n);
                return got.size() >= size;
            },
            waitMs);
        return got;
    }

    int master_ = -1;
    QString device_;
    std::unique_ptr<SerialComm> comm_;
    std::vector<QByteArray> reads_;
};

TEST_F(SerialPty, RequestGoesOutAndItsReplyArrivesAsOneRead) {
    const std::uint8_t request[] = {1, 3, 0, 2, 0, 2, 0x65, 0xCB};
    comm_->ExpectReply(7);
    ASSERT_TRUE(comm_->WriteCommData(request, sizeof request));
    EXPECT_FALSE(comm_->WriteCommData(request, 0));
    EXPECT_EQ(written(8, 5000), QByteArray(reinterpret_cast<const char*>(request), 8));

    const QByteArray reply = countReply(12);
    send(reply.left(3));
    // The rest follows once the first bytes were read, well inside the 120 ms of silence that
    // end a read: one read must come of both pieces.
    ASSERT_TRUE(waitUntil([&] { return comm_->Receiving(); }, 5000)) << "first bytes not read";
    send(reply.mid(3));
    ASSERT_TRUE(waitUntil([&] { return !reads_.empty(); }, 5000)) << "no read";
    ASSERT_EQ(reads_.size(), 1u);
    EXPECT_EQ(reads_[0], reply);
}

// A pause on the line that leaves the event loop to other ports: what is written meanwhile
// goes out after it, in order, and nothing of it once the port was closed; a line that has
// been quiet longer than the pause sends at once.
TEST_F(SerialPty, HeldWritesGoOutAfterThePauseInOrder) {
    const std::uint8_t first[] = {1, 3, 0, 4, 0, 0}, second[] = {1, 3, 0, 2, 0, 2};
    comm_->holdWrites(300);
    ASSERT_TRUE(comm_->WriteCommData(first, sizeof first));
    ASSERT_TRUE(comm_->WriteCommData(second, sizeof second));
    EXPECT_EQ(written(1, 50), QByteArray()) << "sent during the pause";
    EXPECT_EQ(written(12, 2000),
              QByteArray("\x01\x03\x00\x04\x00\x00\x01\x03\x00\x02\x00\x02", 12));

    comm_->holdWrites(100);
    ASSERT_TRUE(comm_->WriteCommData(first, sizeof first));
    comm_->StopComm();
    comm_->CommName = "COM1";
    comm_->StartComm();
    EXPECT_EQ(written(1, 300), QByteArray()) << "meant for the port that closed";

    comm_->holdWrites(1000);  // the line has been quiet for 300 ms: the rest of the pause
    ASSERT_TRUE(comm_->WriteCommData(first, sizeof first));
    EXPECT_EQ(written(1, 300), QByteArray()) << "sent before the line was quiet for long enough";
    EXPECT_EQ(written(6, 2000).size(), 6);
    // The line quiet for longer than the next pause, on purpose.
    waitUntil([] { return false; }, 300);
    comm_->holdWrites(200);
    ASSERT_TRUE(comm_->WriteCommData(second, sizeof second));
    EXPECT_EQ(written(6, 150).size(), 6) << "held although the line was quiet for 300 ms";
}

TEST_F(SerialPty, ReplySplitByALongPauseArrivesAsTwoReads) {
    const QByteArray reply = countReply(3);
    comm_->ExpectReply(7);
    send(reply.left(4));
    // The rest comes only after the silence has ended the first read.
    ASSERT_TRUE(waitUntil([&] { return !reads_.empty(); }, 5000)) << "the first part not read";
    send(reply.mid(4));
    ASSERT_TRUE(waitUntil([&] { return reads_.size() >= 2; }, 5000)) << "the rest not read";
    ASSERT_EQ(reads_.size(), 2u);
    EXPECT_EQ(reads_[0], reply.left(4));
    EXPECT_EQ(reads_[1], reply.mid(4));
}

TEST_F(SerialPty, UnexpectedBytesAreOneReadAfterSilence) {
    send("\x11\x22\x33");
    ASSERT_TRUE(waitUntil([&] { return !reads_.empty(); }, 5000)) << "no read";
    ASSERT_EQ(reads_.size(), 1u);
    EXPECT_EQ(reads_[0], QByteArray("\x11\x22\x33"));
}

TEST_F(SerialPty, VanishedDeviceClosesThePort) {
    ::close(master_);  // the adapter is pulled out
    master_ = -1;
    EXPECT_TRUE(waitUntil([&] { return comm_->DevicePath().isEmpty(); }, 5000))
        << "the vanished port is not closed";
    const std::uint8_t request[] = {1, 3, 0, 4, 0, 0, 4, 0x0B};
    EXPECT_FALSE(comm_->WriteCommData(request, sizeof request));
    comm_->StopComm();  // harmless on a closed port
}

TEST_F(SerialPty, SlotWithoutDeviceOpensNothing) {
    comm_->StopComm();
    comm_->CommName = "//./COM12";
    comm_->CommSlot = 12;
    comm_->StartComm();
    EXPECT_TRUE(comm_->DevicePath().isEmpty());
    EXPECT_TRUE(comm_->OpenError().isEmpty());
    const std::uint8_t request[] = {1, 3, 0, 4, 0, 0, 4, 0x0B};
    EXPECT_FALSE(comm_->WriteCommData(request, sizeof request));
}

TEST(PortList, OrderAndNames) {
    EXPECT_EQ(
        PortList::orderSystemPorts(
            {"/dev/ttyS1", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyS0"}),
        QStringList({"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS1"}));

    PortList ports({"/dev/given-a", "/dev/given-b"});
    ports.refresh();
    EXPECT_EQ(ports.device(1), "/dev/given-a");
    EXPECT_EQ(ports.device(2), "/dev/given-b");
    EXPECT_TRUE(ports.device(0).isEmpty());
    EXPECT_TRUE(ports.device(ports.devices().size() + 1).isEmpty());

    PortList onlyGiven({"/dev/given-a"}, PortList::Scan::givenOnly);
    onlyGiven.refresh();
    EXPECT_EQ(onlyGiven.devices(), QStringList{"/dev/given-a"});
}

// An adapter that comes back under another ttyUSB number keeps its by-id name:
// the lost device is remembered by it and goes first while it exists.
TEST(PortList, TheLostDeviceByItsStableNameFirst) {
    QTemporaryDir dir;
    const QString tty = dir.filePath("ttyUSB0"), byId = dir.filePath("by-id");
    QFile(tty).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("by-id");
    const QString stable = byId + "/usb-FTDI_FT232R-if00-port0";
    ASSERT_TRUE(QFile::link(tty, stable));
    EXPECT_EQ(PortList::stableName(tty, byId), stable);
    EXPECT_EQ(PortList::stableName(dir.filePath("ttyUSB1"), byId), dir.filePath("ttyUSB1"))
        << "no stable name: the device as it is";

    PortList ports({"/dev/given-a", tty});
    ports.putFirst(stable);
    ports.refresh();
    EXPECT_EQ(ports.device(1), stable);
    EXPECT_EQ(ports.device(2), "/dev/given-a");
    EXPECT_FALSE(ports.devices().contains(tty)) << "the same device is not listed twice";
    QFile::remove(tty);  // unplugged
    ports.refresh();
    EXPECT_EQ(ports.device(1), "/dev/given-a");
}

// A port is locked as the device its name leads to, however it is named: two programs never
// share a device, and two devices never share a lock.
TEST(SerialLock, ThePortIsLockedByItsDevice) {
    ensureApplication();
    struct Pty {
        int master = -1;
        QString path;
        Pty() {
            int slave = -1;
            char name[128];
            if (openpty(&master, &slave, name, nullptr, nullptr) == 0) ::close(slave);
            path = QString::fromLatin1(name);
        }
        ~Pty() { ::close(master); }
    } one, two;
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    QDir(dir.path()).mkdir("a");
    QDir(dir.path()).mkdir("b");
    ASSERT_TRUE(QFile::link(one.path, a + "/m"));
    ASSERT_TRUE(QFile::link(two.path, b + "/m"));
    ASSERT_TRUE(QFile::link(a + "/m", dir.filePath("chain")));  // a link to a link
    const QString home = QDir::currentPath();
    // `folder`: where the name is given from; empty for an absolute name.
    const auto openFrom = [](const QString& folder, const QString& name) {
        if (!folder.isEmpty()) QDir::setCurrent(folder);
        auto comm = std::make_unique<SerialComm>(PortList({name}));
        comm->StartComm();
        return comm;
    };
    const struct {
        const char* name;
        QString firstFolder, first, secondFolder, second;
        bool secondOpens;
    } cases[] = {
        {"the device, then a link to it", {}, one.path, {}, a + "/m", false},
        {"a link, then the device", {}, a + "/m", {}, one.path, false},
        {"a chain of links, then the device", {}, dir.filePath("chain"), {}, one.path, false},
        {"one relative name in two folders, two devices", a, "m", b, "m", true},
        {"the same relative name twice from one folder", a, "m", a, "m", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = openFrom(c.firstFolder, c.first);
        ASSERT_TRUE(first->OpenError().isEmpty()) << first->OpenError().toStdString();
        ASSERT_FALSE(first->DevicePath().isEmpty());
        const auto second = openFrom(c.secondFolder, c.second);
        QDir::setCurrent(home);
        EXPECT_EQ(second->OpenError().isEmpty(), c.secondOpens)
            << second->OpenError().toStdString();
        if (!c.secondOpens) {
            EXPECT_TRUE(second->OpenError().contains("is busy"));
        }
    }
}

}  // namespace
