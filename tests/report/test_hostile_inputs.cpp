// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs that are no log, or no number, given to `check --log` and `report`: each is refused or
// passed over at once, with its exit code and its words, in little time and memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include "SyntheticLog.h"

// Handed to posix_spawn so that the program runs with the test's own environment. POSIX leaves
// this declaration to the program that uses it.
extern char** environ;

using namespace Synthetic;

namespace {

// The exit code also stays -1 when the program could not be started or was ended by a signal, so
// no expected code in the table can match such a run.
struct BoundedRun {
    int exit = -1;  // -1 when it had to be killed
    QByteArray err;
    double seconds = 0;
    double peakMB = 0;
};

// Runs korvane-cli with stdin from /dev/null and stdout to /dev/null, killed after `limit`;
// its own peak resident memory from wait4.
BoundedRun runBounded(const QTemporaryDir& dir, const QStringList& arguments,
                      std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::vector<QByteArray> bytes{KORVANE_CLI};
    for (const QString& a : arguments) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // The pointers lead into the byte arrays, so they are taken only after the last push_back; a
    // reallocation or a later change of an array could leave them dangling. The null pointer after
    // them ends the list.
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray errPath = dir.filePath("stderr.txt").toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Truncated on every run, so the words of an earlier case cannot satisfy a later one.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    BoundedRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno. There is no child to wait for
    // then, and the result keeps its defaults.
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    // Waits for the program's end; past the limit it is killed, and its end waited for.
    auto ended = std::async(std::launch::async, [&] { return ::wait4(pid, &status, 0, &usage); });
    // The limit counts from before the spawn, and a timeout means that wait4 has not returned yet.
    const bool killed = ended.wait_until(start + limit) == std::future_status::timeout;
    if (killed) ::kill(pid, SIGKILL);
    // Blocks until wait4 has collected the child, killed or not. Both status and usage are written
    // by that other thread, so they may be read only after this.
    ended.get();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in kilobytes, so 102400 becomes 100 MB.
    run.peakMB = usage.ru_maxrss / 1024.0;
    run.exit = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile err(QString::fromLocal8Bit(errPath));
    if (err.open(QIODevice::ReadOnly)) run.err = err.readAll();
    return run;
}

// The input files are all made first, then every command line of the table runs against them, one
// process at a time.
TEST(HostileInputs, AreRefusedOrPassedOverQuicklyAndInLittleMemory) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(name); };
    // This is 10:00 local time at an offset of 3600 seconds, thus 09:00 UTC.
    const std::int64_t start = utc(2026, 3, 2, 10, 0, 3600);
    const QByteArray normal = tail(site());
    const auto goodRows = [&](Writer& log, std::int64_t from) {
        for (int k = 0; k < 30; ++k) log.row(from + k * 2 * kSecond, 3600, normal);
    };
    {
        // A 24 MB line in the middle of a log, then good rows.
        Writer log(path("long.csv"));
        goodRows(log, start);
        // The writer keeps rows in memory until about 4 MB have gathered, so it must be closed
        // before the file is appended to by other means.
        log.close();
        QFile file(path("long.csv"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Written 24 times with no line end between, these digits form one single line of 25165824
        // bytes plus its line end.
        const QByteArray block(1 << 20, '5');
        for (int i = 0; i < 24; ++i) file.write(block);
        file.write("\r\n");
        file.close();
        // A Writer opens its file for writing only, which empties it. The later rows therefore go
        // to a second file and are copied over without their header.
        Writer more(path("long-rest.csv"));
        goodRows(more, start + kMinute * 5);
        more.close();
        QFile rest(path("long-rest.csv"));
        ASSERT_TRUE(rest.open(QIODevice::ReadOnly) && file.open(QIODevice::Append));
        rest.readLine();  // its header
        file.write(rest.readAll());
    }
    {
        // Rows that do not parse among good ones: NaN and inf as readings, a row cut short.
        Writer log(path("corrupt.csv"));
        goodRows(log, start);
        QByteArray nan = normal, inf = normal;
        // The searched text is 7 characters long, so the replacement starts at the first character
        // of the cell after the wiring, which is U1.
        nan.replace(nan.indexOf(",3L-1N,") + 7, 6, "nan");
        inf.replace(inf.indexOf(",3L-1N,") + 7, 6, "inf");
        log.row(start + 5 * kMinute, 3600, nan);
        log.row(start + 5 * kMinute + 2 * kSecond, 3600, inf);
        // The cut drops the row's own line end, so one is added to keep the next good row on its
        // own line. With the two rows above this makes the 3 lines reported as skipped.
        log.row(start + 5 * kMinute + 4 * kSecond, 3600, normal.left(60) + "\r\n");
        goodRows(log, start + 6 * kMinute);
    }
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
    // program has to refuse it without such a wait.
    ASSERT_EQ(::mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
    {
        // A column renamed by hand: every row would read as missing its readings.
        Writer log(path("renamed.csv"));
        goodRows(log, start);
        log.close();
        QFile file(path("renamed.csv"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The new name is as long as the old one, six characters, so writing the bytes back from
        // the start covers the file exactly and leaves no remainder.
        bytes.replace(bytes.indexOf("U1 (V)"), 6, "U1 [V]");
        file.seek(0);
        file.write(bytes);
    }
    {
        // Times that are none, and a voltage of 10^18 V, which no field of the instrument
        // carries, among good rows.
        Writer log(path("bad-cells.csv"));
        goodRows(log, start);
        log.close();
        QFile file(path("bad-cells.csv"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        // A word, a month 13 with hour 99, a 29 February in a year without one, and an offset of
        // 25 hours. Together with the huge voltage below they make the 5 lines passed over.
        for (const char* when : {"yesterday", "2026-13-45T99:99:99.000+01:00",
                                 "2026-02-29T10:00:00.000+01:00", "2026-03-02T10:00:00.000+25:00"})
            file.write(when + normal);
        QByteArray huge = normal;
        // Unlike nan and inf this is an ordinary finite number, so it can be turned down only for
        // its size.
        huge.replace(huge.indexOf(",3L-1N,") + 7, 6, "999999999999999999");
        file.write(timeText(start + 5 * kMinute, 3600) + huge);
        file.close();
        Writer more(path("bad-cells-rest.csv"));
        goodRows(more, start + 6 * kMinute);
        more.close();
        QFile rest(path("bad-cells-rest.csv"));
        ASSERT_TRUE(rest.open(QIODevice::ReadOnly) && file.open(QIODevice::Append));
        rest.readLine();  // its header
        file.write(rest.readAll());
    }
    // A table another download is continuing: held by its lock while this test runs.
    {
        QFile table(path("busy.csv"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(ReadingsCsv::tableHeader());
    }
    // The lock belongs to this open descriptor and lasts until it is closed after the loop.
    // O_CLOEXEC keeps the descriptor out of the programs started meanwhile.
    const int busy = ::open(path("busy.csv").toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    {
        // A 2 GB file of nothing as the table to continue: refused at its first line.
        QFile sparse(path("sparse.csv"));
        // Resizing gives a length of 2147483648 bytes without writing data, and they read as zeros
        // with no line end among them. The qint64 is needed because that value does not fit an
        // int.
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64{2} << 30));
    }

    // A refused input or option expects exit code 2, while a log with some lines passed over still
    // expects 0. The text is a fragment to be found in stderr, as stdout is discarded.
    struct Case {
        QStringList arguments;
        int exit;
        const char* says;
    };
    const QString log = path("corrupt.csv");
    const std::vector<Case> cases{
        {{"check", "--log", "/dev/zero"}, 2, "not a regular file"},
        {{"report", "/dev/zero", "--json", "-"}, 2, "not a regular file"},
        {{"check", "--log", path("fifo")}, 2, "not a regular file"},
        {{"report", path("fifo"), "--json", "-"}, 2, "not a regular file"},
        {{"check", "--log", dir.path()}, 2, "is a folder"},
        {{"report", dir.path(), "--json", "-"}, 2, "is a folder"},
        {{"check", "--log", path("long.csv")}, 0, "line 32 (longer than any row)"},
        {{"report", path("long.csv"), "--json", "-"}, 0, "line 32 (longer than any row)"},
        {{"check", "--log", log}, 0, "skipped 3 line(s)"},
        {{"report", log, "--json", "-"}, 0, "passed over 3 line(s)"},
        {{"check", "--log", path("renamed.csv")},
         2,
         "(its column 3 is \"U1 [V]\" where korvane writes \"U1 (V)\")"},
        {{"report", path("renamed.csv"), "--json", "-"},
         2,
         "its column 3 is \"U1 [V]\" where a live log has \"U1 (V)\""},
        {{"check", "--log", path("bad-cells.csv")}, 0, "skipped 5 line(s)"},
        {{"check", "--log", path("bad-cells.csv")}, 0, "line 32 ('yesterday' is no time)"},
        {{"report", path("bad-cells.csv"), "--json", "-"}, 0, "passed over 5 line(s)"},
        {{"download", "--table", "/dev/zero", "--resume"}, 2, "not a regular file"},
        {{"download", "--table", path("fifo"), "--resume"}, 2, "not a regular file"},
        {{"download", "--table", dir.path(), "--resume"}, 2, "is a folder"},
        {{"download", "--table", path("sparse.csv"), "--resume"},
         2,
         "is no records table of korvane-cli download"},
        {{"download", "--table", path("busy.csv"), "--resume"},
         2,
         "is being continued by another download"},
        {{"check", "--log", log, "--expect-pf", "nan"},
         2,
         "--expect-pf takes a power factor from 0.5 to 1"},
        {{"check", "--log", log, "--expect-pf", "inf"},
         2,
         "--expect-pf takes a power factor from 0.5 to 1"},
        {{"check", "--wiring", "3L", "--count", "nan"}, 2, "--count takes a finite number"},
        {{"scan", "--timeout", "inf"}, 2, "--timeout takes a finite number"},
        {{"scan", "--retry-after", "-inf"}, 2, "--retry-after takes a finite number"},
        {{"report", log, "--json", "-", "--nominal", "nan"}, 2, "--nominal takes a voltage"},
        {{"report", log, "--json", "-", "--nominal", "inf"}, 2, "--nominal takes a voltage"},
        {{"report", log, "--json", "-", "--nominal", "-inf"}, 2, "--nominal takes a voltage"},
        {{"report", log, "--json", "-", "--frequency", "nan"}, 2, "--frequency takes 50 or 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const BoundedRun run = runBounded(dir, c.arguments);
        EXPECT_EQ(run.exit, c.exit) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        // Stricter than the 20 seconds after which a run is killed, so a slow program that still
        // finishes fails here with its real exit code.
        EXPECT_LT(run.seconds, 10.0);
        // Far below the 2 GB of the sparse table, so reading that file whole into memory would
        // show up here.
        EXPECT_LT(run.peakMB, 100.0);
    }
    ::close(busy);
}

}  // namespace
