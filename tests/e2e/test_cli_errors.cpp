// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli tells the truth about each fault, in words of its own, on a
// line of its own, and checks its output files before it asks the instrument
// for anything. One table, one row per fault.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "export/ReadingsCsv.h"
#include "meas/LiveReadings.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

namespace {

// What a row's functions get to build paths and arguments from. The test makes a new folder and a
// new simulator for every row and destroys both only after the row's checks, so files made while a
// command is being built are still there for `afterwards`, and no row sees those of another.
struct Scene {
    QString dir;     // a scratch folder
    QString device;  // the simulator's port
};

// How a row runs korvane-cli, and what it keeps alive while it runs.
struct Invocation {
    // Rows that need a shell, another user or a mount put `sh`, `setpriv` or `unshare` here and
    // pass KORVANE_CLI along as an argument. An empty program, as findExecutable returns for a
    // tool it does not find, fails the test before anything is run.
    QString program = QStringLiteral(KORVANE_CLI);
    QStringList args;
    // The void pointer lets a row keep an object of whatever type alive: shared_ptr still destroys
    // it as the type it was made with. The test's `run` variable owns it until the end of the row,
    // so it outlasts the program's run.
    std::shared_ptr<void> hold;
};

// Runs korvane-cli with `args` inside a private mount namespace, with a small
// tmpfs mounted (`mountOptions`) on `folder`; `prepare` runs there first. The
// names left in the folder afterwards are printed on stderr after "left:", and
// the folder's files are copied to `folder`.after for the row to read.
Invocation onTmpfs(const QString& folder, const QString& mountOptions, const QString& prepare,
                   const QStringList& args,
                   const QString& command = QStringLiteral("\"$0\" \"$@\"")) {
    // The mount point has to exist before the script mounts on it. Made here, outside the
    // namespace, it is still there as an ordinary folder afterwards, while the tmpfs over it is
    // gone.
    QDir().mkpath(folder);
    // Exit code 99 is kept for a refused mount, which the test takes as a reason to skip. `rc` is
    // saved at once because ls, mkdir and cp would each overwrite `$?`. The copy to `.after` must
    // be made inside the script: the tmpfs vanishes with the namespace when the shell ends. The
    // single arg() call fills all four places in one pass, so a percent sign in a path is not
    // filled again.
    const QString script =
        QStringLiteral(
            "mount -t tmpfs -o %1 none '%2' || exit 99; %3; %4; rc=$?; "
            "echo left: $(ls -A '%2') >&2; mkdir '%2.after'; cp -a '%2'/. '%2.after'; exit $rc")
            .arg(mountOptions, folder, prepare.isEmpty() ? QStringLiteral("true") : prepare,
                 command);
    // `unshare -m` keeps the mount out of the rest of the system. After `-c script`, sh takes
    // KORVANE_CLI as `$0` and `args` as `$@`, which is why the default command is just those two,
    // quoted so that spaces in paths survive.
    return {
        QStringLiteral("unshare"), QStringList{"-m", "sh", "-c", script, KORVANE_CLI} + args, {}};
}

// One fault and what must come of it. Rows are filled in by position, so a new field belongs at
// the end with a default value; put in the middle, it would shift the values of the rows below it.
// `asksNothing` is checked against the simulator's log, and `needsPrivileges` decides whether a
// refused mount is a skip or a failure.
struct Row {
    const char* fault;
    QStringList simArgs;
    std::function<Invocation(const Scene&)> run;
    int exitCode;
    // May hold %DIR% and %DEVICE%, which the test replaces with the row's folder and port, as
    // neither is known when the table is built. It is searched for in the stderr lines that begin
    // with "korvane-cli: ", so it has to fit within one message.
    QString says;                  // in the program's own message
    bool asksNothing = false;      // refused before any request went out
    bool needsPrivileges = false;  // a mount or another user: skipped where not allowed
    // What else the run left: its output, the state of its files.
    std::function<void(const Scene&, const ProgramRun&)> afterwards = {};
};

// A file that cannot be opened gives "(missing)" and not an empty array, so that a failed
// comparison tells a lost file from an emptied one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// korvane-cli run from `folder`.
Invocation inFolder(const QString& folder, const QStringList& args) {
    // The folder travels as `$0` and korvane-cli as the first word of `$@`, so neither is pasted
    // into the shell text. With `exec` the program replaces the shell, and its exit code is the
    // one the row sees; if cd fails, nothing is run.
    return {"sh", QStringList{"-c", "cd \"$0\" && exec \"$@\"", folder, KORVANE_CLI} + args, {}};
}

// Shell text: korvane-cli ("$0" "$@") logs live to `log`, and once a row is in it,
// `takeAway` makes the log disappear.
QString takenAwayWhileLogging(const QString& log, const QString& takeAway) {
    // Two lines mean the header and one whole row, so the log is taken away in the middle of the
    // logging and not before it. Going through cat makes a log that does not exist yet count as 0
    // lines. The loop gives up after 300 turns of 0.1 s, about 30 s. `wait $pid` makes the exit
    // code that of korvane-cli, not of the command that took the log away.
    return QStringLiteral(
               "\"$0\" \"$@\" & pid=$!; i=0; "
               "while [ $(cat '%1' 2>/dev/null | wc -l) -lt 2 ] && [ $i -lt 300 ]; do "
               "sleep 0.1; i=$((i+1)); done; %2; wait $pid")
        .arg(log, takeAway);
}

// A count of 5 leaves rows to write after the first one, at which takenAwayWhileLogging removes
// the log. With a count of 1 the program could finish before it had any reason to notice.
QStringList logLive(const Scene& s, const QString& log) {
    return {"live", "--wiring", "3L", "--port", s.device, "--csv", log, "--count", "5"};
}

// A live log of complete rows of empty readings, `bytes` long or a little less.
QByteArray liveLog(qsizetype bytes) {
    // The size is tested before a row is added, so the log does not grow past `bytes` by a row and
    // falls short by less than one. If the header alone is already longer than `bytes`, the header
    // is what comes back. A row has two fields of its own, time and wiring, and then one empty
    // field for each reading column.
    QByteArray log = ReadingsCsv::liveHeader();
    const QByteArray row = ReadingsCsv::line(QStringList{"2026-12-16T10:00:00.000+00:00", "3L"} +
                                             QStringList(readingColumns().size(), QString()));
    while (log.size() + row.size() <= bytes) log += row;
    // The same `bytes` gives the same log, so a row can call this once to make the file and again
    // to check what is left of it.
    return log;
}

// A live log cut short in its last row, as a full disk or a crash leaves it.
const QByteArray kCompletePart = liveLog(600);
// The row breaks off in its first reading and has no line end. Constants of one file are set up in
// the order they stand, so kCompletePart has to stay above this line, and both above kRows, whose
// expected messages are computed from them.
const QByteArray kCutShort = kCompletePart + "2026-12-16T10:00:01.000+00:00,3L,230.1";
// Writes the damaged log and returns its path. The file is closed on return, so its bytes are on
// disk before the row's program starts.
QString cutShortLog(const QString& dir) {
    QFile file(dir + "/live.csv");
    if (file.open(QIODevice::WriteOnly)) file.write(kCutShort);
    return file.fileName();
}

// One page of a tmpfs holds the log; the page is one row short of full, and no other page is free.
constexpr qsizetype kPage = 4096;
// The template lies outside the tmpfs because the mount does not exist yet when this runs; the
// returned text copies it in later. The order matters: cp first gets the log its page, then dd
// takes every page that is left. A log of at most 4096 - 100 = 3996 bytes leaves at least 100
// bytes free in its own page, so a row may begin to fit without fitting whole.
QString fillAfterLog(const QString& dir, const QString& folder) {
    const QString template_ = dir + "/template.csv";
    QFile file(template_);
    if (file.open(QIODevice::WriteOnly)) file.write(liveLog(kPage - 100));
    return QStringLiteral("cp '%1' '%2/live.csv' && dd if=/dev/zero of='%2/fill' bs=4k 2>/dev/null")
        .arg(template_, folder);
}

// The functions in the table run when the test reaches their row, with that row's Scene; nothing
// touches a file or a port while the table is built. Exit code 2 stands in the rows where the
// request itself is refused, 1 where the work failed on the way.
const Row kRows[] = {
    {"a port held by another program",
     {},
     [](const Scene& s) {
         // The test process itself is the other program: it opens the port here and hands it over
         // as `hold`, so the port is still open while korvane-cli tries it.
         auto holder = std::make_shared<QSerialPort>(s.device);
         // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so cannot
         // stand in a function that returns an Invocation.
         EXPECT_TRUE(holder->open(QIODevice::ReadWrite)) << holder->errorString().toStdString();
         return Invocation{KORVANE_CLI, {"scan", "--port", s.device, "--timeout", "2"}, holder};
     },
     1,
     "is busy: another program is using it or holds its lock"},
    {"a port the user may not open keeps the dialout hint",
     {},
     [](const Scene& s) {
         // The simulator's pseudo-terminal belongs to root; user nobody may not open it.
         return Invocation{QStandardPaths::findExecutable("setpriv"),
                           {"--reuid=65534", "--regid=65534", "--clear-groups", KORVANE_CLI, "scan",
                            "--port", s.device, "--timeout", "2"},
                           {}};
     },
     1,
     "permission denied on %DEVICE%: add your user to the dialout group",
     false,
     true},
    {"a regular file as --port",
     {},
     [](const Scene& s) {
         // Opening for writing creates the empty file, and the temporary QFile closes it at the
         // end of the statement.
         QFile(s.dir + "/plain").open(QIODevice::WriteOnly);
         return Invocation{KORVANE_CLI, {"scan", "--port", s.dir + "/plain"}, {}};
     },
     2,
     "%DIR%/plain is not a serial device"},
    {"a folder as --port",
     {},
     [](const Scene& s) {
         return Invocation{KORVANE_CLI, {"scan", "--port", s.dir}, {}};
     },
     2,
     "%DIR% is not a serial device"},
    {"a FIFO as --port",
     {},
     [](const Scene& s) {
         ::mkfifo(QFile::encodeName(s.dir + "/fifo").constData(), 0600);
         // No output is named either, which is a fault with its own row further down; here the
         // message about the port is the one expected. Nothing holds the other end of the FIFO, so
         // a plain open for reading would wait for a writer.
         return Invocation{KORVANE_CLI, {"download", "--port", s.dir + "/fifo"}, {}};
     },
     2,
     "%DIR%/fifo is not a serial device"},
    {"more --port options than the scan's slots",
     {},
     [](const Scene& s) {
         // 17 is one more than the 16 slots. The same port is given each time, so it is the
         // options that are counted, not the different ports among them.
         QStringList args{"scan"};
         for (int i = 0; i < 17; ++i) args << "--port" << s.device;
         return Invocation{KORVANE_CLI, args, {}};
     },
     2,
     "at most 16 --port options: the scan has 16 port slots (17 given)"},
    {"a name too long",
     {"--records", "2"},
     [](const Scene& s) {
         // 300 bytes are more than the 255 that common Linux file systems allow for one name. The
         // folder itself is fine, so the fault lies in the name alone.
         return Invocation{
             KORVANE_CLI,
             {"download", "--port", s.device, "--csv", s.dir + '/' + QString(300, 'n')},
             {}};
     },
     2,
     "the name is too long",
     true},
    {"a folder that does not exist",
     {"--records", "2"},
     [](const Scene& s) {
         return Invocation{
             KORVANE_CLI, {"download", "--port", s.device, "--csv", s.dir + "/no/r.csv"}, {}};
     },
     2,
     "the folder %DIR%/no does not exist",
     true},
    {"a folder that is a plain file",
     {"--records", "2"},
     [](const Scene& s) {
         // The plain file stands where a folder is needed in the middle of the path; the message
         // has to name that part and not the whole path of the workbook.
         QFile(s.dir + "/plain").open(QIODevice::WriteOnly);
         return Invocation{
             KORVANE_CLI, {"download", "--port", s.device, "--xlsx", s.dir + "/plain/r.xlsx"}, {}};
     },
     2,
     "%DIR%/plain is not a folder",
     true},
    {"a read-only file system",
     {"--records", "2"},
     [](const Scene& s) {
         // Nothing is prepared inside, as nothing could be written there. The fault can be found
         // without writing a record, hence exit code 2 and no request to the instrument.
         return onTmpfs(s.dir + "/ro", "ro", {},
                        {"download", "--port", s.device, "--csv", s.dir + "/ro/r.csv"});
     },
     2,
     "the folder %DIR%/ro is on a read-only file system",
     true,
     true},
    {"no space left for the CSV file",
     {"--records", "4"},
     [](const Scene& s) {
         // dd writes until the 64 KiB are used up and ends with an error, which the script ignores
         // as a `;` follows. The folder exists and may be written to, so the fault shows only when
         // the file is saved, after the records have been fetched: exit code 1, not 2.
         return onTmpfs(s.dir + "/full", "size=64k",
                        "dd if=/dev/zero of=" + s.dir + "/full/fill bs=4k 2>/dev/null",
                        {"download", "--port", s.device, "--csv", s.dir + "/full/r.csv"});
     },
     1,
     "no space left on the device",
     false,
     true,
     [](const Scene&, const ProgramRun& ran) {
         // Both are checked because all 4 records did arrive: the count stays true, but success
         // may not be claimed for a file that was not written.
         EXPECT_FALSE(ran.out.contains("Download successful.")) << ran.out.toStdString();
         EXPECT_TRUE(ran.out.contains("4 of 4 records")) << ran.out.toStdString();
     }},
    {"no space left for the workbook (the library's error in the system's words)",
     {},
     [](const Scene& s) {
         return onTmpfs(
             s.dir + "/full", "size=64k",
             "dd if=/dev/zero of=" + s.dir + "/full/fill bs=4k 2>/dev/null",
             {"export", "--wiring", "3L", "--port", s.device, "--xlsx", s.dir + "/full/w.xlsx"});
     },
     1,
     "no space left on the device",
     false,
     true},
    {"no space left for the next row of a live log",
     {},
     [](const Scene& s) {
         // The log already has its header and rows, so --append goes on at its end, in a page with
         // too little room for a whole row. The row that fails must be taken back, or the log
         // would end in part of a line.
         return onTmpfs(s.dir + "/full", "size=64k", fillAfterLog(s.dir, s.dir + "/full"),
                        {"live", "--wiring", "3L", "--port", s.device, "--csv",
                         s.dir + "/full/live.csv", "--append", "--count", "3"});
     },
     1,
     "no space left on the device (free some space and save again). The live log stopped "
     "after its last complete row.",
     false,
     true,
     [](const Scene& s, const ProgramRun&) {
         // Read from the copy in `.after`, since the tmpfs is gone by now. Equality with the
         // template also shows that none of the three rows asked for was added.
         EXPECT_EQ(QString::fromUtf8(contents(s.dir + "/full.after/live.csv")),
                   QString::fromUtf8(liveLog(kPage - 100)))
             << "cut back to its last complete row";
     }},
    {"--append to a log whose last line is incomplete",
     {},
     [](const Scene& s) {
         return Invocation{KORVANE_CLI,
                           {"live", "--wiring", "3L", "--port", s.device, "--csv",
                            cutShortLog(s.dir), "--append", "--count", "1"},
                           {}};
     },
     2,
     QStringLiteral("%DIR%/live.csv ends in an incomplete line %1 (it has no line end); --repair "
                    "cuts the log back to its last complete row; it was left as it is.")
         .arg(kCompletePart.count('\n') + 1),
     true,
     false,
     [](const Scene& s, const ProgramRun&) {
         EXPECT_EQ(contents(s.dir + "/live.csv"), kCutShort) << "left as it was";
     }},
    {"--append --repair to a log whose last line is incomplete",
     {},
     [](const Scene& s) {
         // The bytes cut off are the difference of the two constants, here the 38 characters of
         // "2026-12-16T10:00:01.000+00:00,3L,230.1". Unlike the row above, this run goes on to the
         // instrument and logs one reading.
         return Invocation{KORVANE_CLI,
                           {"live", "--wiring", "3L", "--port", s.device, "--csv",
                            cutShortLog(s.dir), "--append", "--repair", "--count", "1"},
                           {}};
     },
     0,
     QStringLiteral("%DIR%/live.csv: cut off the incomplete line %1 (%2 bytes)")
         .arg(kCompletePart.count('\n') + 1)
         .arg(kCutShort.size() - kCompletePart.size()),
     false,
     false,
     [](const Scene& s, const ProgramRun&) {
         // What follows the kept part must be one whole row. Split at '\n', "row\r\n" gives two
         // pieces, the row with its '\r' and an empty rest; a second row would give three. The row
         // must have the time, the wiring and every reading column.
         const QByteArray log = contents(s.dir + "/live.csv");
         EXPECT_TRUE(log.startsWith(kCompletePart));
         const QList<QByteArray> added = log.mid(kCompletePart.size()).split('\n');
         // ASSERT is allowed here as `afterwards` returns nothing. It leaves this function only,
         // so the rows after this one are still run.
         ASSERT_EQ(added.size(), 2) << "one row and nothing after its line end";
         EXPECT_EQ(added[0].split(',').size(), 2 + readingColumns().size());
         EXPECT_TRUE(added[0].endsWith('\r'));
     }},
    {"--append --repair to a file that is no live log",
     {},
     [](const Scene& s) {
         QFile other(s.dir + "/other.csv");
         // The file ends in an incomplete line too, so --repair would find something to cut. The
         // row checks that the header is judged first and another program's file is not shortened.
         if (other.open(QIODevice::WriteOnly)) other.write("a,b\r\n1,");
         return Invocation{KORVANE_CLI,
                           {"live", "--wiring", "3L", "--port", s.device, "--csv", other.fileName(),
                            "--append", "--repair"},
                           {}};
     },
     2,
     "%DIR%/other.csv is not a live log of these columns; it was left as it is.",
     true,
     false,
     [](const Scene& s, const ProgramRun&) {
         EXPECT_EQ(contents(s.dir + "/other.csv"), "a,b\r\n1,") << "left as it was";
     }},
    {"--append to a FIFO",
     {},
     [](const Scene& s) {
         ::mkfifo(QFile::encodeName(s.dir + "/fifo").constData(), 0600);
         // The port is a real one that answers, so the log is the only fault, and it must be found
         // before the first request.
         return Invocation{KORVANE_CLI,
                           {"live", "--wiring", "3L", "--port", s.device, "--csv", s.dir + "/fifo",
                            "--append", "--timeout", "2"},
                           {}};
     },
     2,
     "%DIR%/fifo is not a regular file; it was left as it is.",
     true},
    {"--append to /dev/stdout, a pipe",
     {},
     [](const Scene& s) {
         return Invocation{KORVANE_CLI,
                           {"live", "--wiring", "3L", "--port", s.device, "--csv", "/dev/stdout",
                            "--append", "--timeout", "2"},
                           {}};
     },
     2,
     "/dev/stdout is not a regular file; it was left as it is.",
     true},
    {"a reader that closes at once, on stdout and stderr",
     {"--records", "3"},
     [](const Scene& s) {
         // The exit status of korvane-cli, not of the reader, comes out of the pipe's end.
         const QString script = QStringLiteral(
                                    "{ \"$0\" \"$@\" 2>&1; echo $? >'%1/rc'; } | true; "
                                    "exit $(cat '%1/rc')")
                                    .arg(s.dir);
         // `true` exits without reading, so writes to the pipe fail. A pipeline's status is that
         // of its last command, hence the detour through the file `rc`. A program killed by
         // SIGPIPE would leave 128 + 13 = 141 there; the expected 1 means korvane-cli handled the
         // closed pipe and ended by itself.
         return Invocation{
             "sh",
             {"-c", script, KORVANE_CLI, "download", "--port", s.device, "--csv", s.dir + "/r.csv"},
             {}};
     },
     1,
     "",
     false,
     false,
     [](const Scene& s, const ProgramRun&) {
         // `rc` is the script's own file. Hidden files are listed as well, so a temporary file
         // with a leading dot would show up here.
         EXPECT_EQ(QDir(s.dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"r.csv", "rc"}))
             << "the file landed, no temporary file is left";
         const QByteArray csv = contents(s.dir + "/r.csv");
         EXPECT_TRUE(csv.endsWith("\r\n")) << csv.toStdString();
     }},
    {"a reader that stops reading",
     {"--records", "300"},
     [](const Scene& s) {
         // The grid fills the pipe; the reader reads nothing and ends only after korvane-cli.
         const QString script =
             QStringLiteral(
                 "{ \"$0\" \"$@\" 2>'%1/err'; echo $? >'%1/rc'; } | "
                 "while [ ! -s '%1/rc' ]; do sleep 0.2; done; exit $(cat '%1/rc')")
                 .arg(s.dir);
         // 300 records make more text than a pipe holds. The reader waits for `rc` to have
         // content, which is written after korvane-cli ends, so the run can finish only if the
         // program gives up by itself. Its stderr goes to the file `err`, where `afterwards` looks
         // for the message.
         return Invocation{"sh",
                           {"-c", script, KORVANE_CLI, "download", "--port", s.device, "--csv", "-",
                            "--timeout", "2"},
                           {}};
     },
     1,
     "",
     false,
     false,
     [](const Scene& s, const ProgramRun&) {
         EXPECT_TRUE(
             contents(s.dir + "/err")
                 .contains("Cannot write the records: standard output took nothing for 2 s"))
             << contents(s.dir + "/err").toStdString();
     }},
    {"a live log deleted while it is written",
     {},
     [](const Scene& s) {
         // On Unix a file deleted while open still takes writes without an error, so a failed
         // write cannot reveal the loss; it shows only when the path is looked at again.
         const QString log = s.dir + "/live.csv";
         return Invocation{
             "sh",
             QStringList{"-c", takenAwayWhileLogging(log, "rm '" + log + "'"), KORVANE_CLI} +
                 logLive(s, log),
             {}};
     },
     1,
     "%DIR%/live.csv is gone (deleted, moved, or its file system unmounted); the live log "
     "stopped."},
    {"a live log whose folder is removed while it is written",
     {},
     [](const Scene& s) {
         const QString log = s.dir + "/logs/live.csv";
         // A folder of its own for the log, so that `rm -r` leaves the scratch folder alone.
         QDir(s.dir).mkdir("logs");
         return Invocation{
             "sh",
             QStringList{"-c", takenAwayWhileLogging(log, "rm -r '" + s.dir + "/logs'"),
                         KORVANE_CLI} +
                 logLive(s, log),
             {}};
     },
     1,
     "%DIR%/logs/live.csv is gone"},
    {"a live log whose file system is unmounted while it is written",
     {},
     [](const Scene& s) {
         const QString log = s.dir + "/mnt/live.csv";
         // A plain umount is refused while a file on the mount is open. The lazy `-l` takes the
         // mount out of the folder tree at once, and the program may keep its open file.
         return onTmpfs(s.dir + "/mnt", "size=64k", {}, logLive(s, log),
                        takenAwayWhileLogging(log, "umount -l '" + s.dir + "/mnt'"));
     },
     1,
     "%DIR%/mnt/live.csv is gone",
     false,
     true},
    {"no answer to the record-count request",
     {"--records", "3", "--mute-count"},
     [](const Scene& s) {
         // The scan's requests are still answered, so the port is found and the download begins;
         // only then does the wait of 4 s run out, the number the message repeats.
         return Invocation{
             KORVANE_CLI,
             {"download", "--port", s.device, "--csv", s.dir + "/r.csv", "--timeout", "4"},
             {}};
     },
     1,
     "the instrument did not answer the record-count request within 4 s"},
    {"an instrument that falls silent during a download",
     {"--records", "20", "--silent-after", "8"},
     [](const Scene& s) {
         // Eight replies are too few for 20 records, so the silence falls in the middle of the
         // download. The expected text starts after the record number, which is left open.
         return Invocation{
             KORVANE_CLI,
             {"download", "--port", s.device, "--csv", s.dir + "/r.csv", "--timeout", "3"},
             {}};
     },
     1,
     "of 20 (no reply for 3 s)",
     false,
     false,
     [](const Scene&, const ProgramRun& ran) {
         EXPECT_TRUE(ran.err.contains("the instrument stopped answering at record "))
             << ran.err.toStdString();
     }},
    {"replies that come after the retry",
     {"--records", "4", "--turnaround", "150"},
     [](const Scene& s) {
         // Each reply takes 150 ms and a request is repeated after 100 ms, so answers arrive when
         // the repeat is already out. That earns a message but is no failure: the exit code is 0
         // and the download succeeds.
         return Invocation{
             KORVANE_CLI,
             {"download", "--port", s.device, "--csv", s.dir + "/r.csv", "--retry-after", "100"},
             {}};
     },
     0,
     "later than --retry-after 100",
     false,
     false,
     [](const Scene&, const ProgramRun& ran) {
         EXPECT_TRUE(ran.out.startsWith("Download successful.")) << ran.out.toStdString();
     }},
    {"a port named from the current folder, not from /dev",
     {},
     [](const Scene& s) {
         // The link `m` in the scratch folder leads to the simulator's port. A bare name could
         // also be meant for /dev, so the printed "./m" shows where it was found.
         QFile::link(s.device, s.dir + "/m");
         return inFolder(s.dir, {"scan", "--port", "m", "--timeout", "10"});
     },
     0,
     "",
     false,
     false,
     [](const Scene&, const ProgramRun& ran) {
         EXPECT_TRUE(ran.out.startsWith("slot 1 (COM1): ./m\n")) << ran.out.toStdString();
     }},
    {"a port that exists nowhere",
     {},
     [](const Scene& s) {
         // The same bare name as in the row above, but without the link.
         return inFolder(s.dir, {"download", "--port", "m", "--csv", "r.csv"});
     },
     2,
     "no such port: m"},
    {"a download without an output",
     {"--records", "2"},
     [](const Scene& s) {
         return Invocation{KORVANE_CLI, {"download", "--port", s.device}, {}};
     },
     2,
     "download needs --csv FILE, --table FILE or --xlsx FILE",
     true},
    {"a download to an empty name",
     {"--records", "2"},
     [](const Scene& s) {
         return Invocation{KORVANE_CLI, {"download", "--port", s.device, "--csv", ""}, {}};
     },
     2,
     "--csv needs a value",
     true},
    {"a download of the grid to standard output",
     {"--records", "2"},
     [](const Scene& s) {
         // The grid takes up stdout, so the closing lines must go to stderr, where the test looks
         // for them; in stdout they would end up as rows of whatever reads the CSV.
         return Invocation{KORVANE_CLI, {"download", "--port", s.device, "--csv", "-"}, {}};
     },
     0,
     "Download successful. 0 requests repeated.",
     false,
     false,
     [](const Scene& s, const ProgramRun& ran) {
         EXPECT_TRUE(ran.out.startsWith("\"")) << ran.out.toStdString();
         EXPECT_FALSE(ran.out.contains("records")) << "the summary goes to stderr";
         EXPECT_TRUE(ran.err.contains("2 of 2 records")) << ran.err.toStdString();
         EXPECT_EQ(QDir(s.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
     }},
    {"the table to standard output, as the grid",
     {"--records", "2"},
     [](const Scene& s) {
         // Run from the scratch folder so that a file wrongly named "-" would land there and be
         // seen by the check of the folder below.
         return inFolder(s.dir, {"download", "--port", s.device, "--table", "-"});
     },
     0,
     "2 of 2 records",
     false,
     false,
     [](const Scene& s, const ProgramRun& ran) {
         EXPECT_TRUE(ran.out.startsWith("record,wiring,")) << ran.out.toStdString();
         // The header and two records.
         EXPECT_EQ(ran.out.count('\n'), 3);
         EXPECT_EQ(QDir(s.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
             << "no file named -";
     }},
    {"the grid and the table both to standard output",
     {},
     [](const Scene& s) {
         return Invocation{
             KORVANE_CLI, {"download", "--port", s.device, "--csv", "-", "--table", "-"}, {}};
     },
     2,
     "--csv - and --table - would both write to standard output",
     true},
    {"the table to standard output on a full disk",
     {"--records", "2"},
     [](const Scene& s) {
         // Writes to /dev/full fail with "no space left on device", so a full disk can be had
         // without a mount or root.
         return Invocation{"sh",
                           {"-c", "exec \"$0\" \"$@\" > /dev/full", KORVANE_CLI, "download",
                            "--port", s.device, "--table", "-"},
                           {}};
     },
     1,
     "Cannot write the records: the disk that standard output goes to is full"},
    {"the summary of a download to a full disk",
     {"--records", "2"},
     [](const Scene& s) {
         // The table goes to a real file and only the closing lines go to the full disk. The exit
         // code is still 1, and the message has to say that the files are good, or the user would
         // download again for nothing.
         return Invocation{"sh",
                           {"-c", "exec \"$0\" \"$@\" > /dev/full", KORVANE_CLI, "download",
                            "--port", s.device, "--table", s.dir + "/t.csv"},
                           {}};
     },
     1,
     "the disk that standard output goes to is full: what was to be printed there is lost; the "
     "files were written",
     false,
     false,
     [](const Scene& s, const ProgramRun&) {
         EXPECT_EQ(contents(s.dir + "/t.csv").count('\n'), 3) << "the table was written";
     }},
    {"the name of an exported workbook to a full disk",
     {},
     [](const Scene& s) {
         return Invocation{"sh",
                           {"-c", "exec \"$0\" \"$@\" > /dev/full", KORVANE_CLI, "export", "--port",
                            s.device, "--wiring", "3L", "--xlsx", s.dir + "/x.xlsx"},
                           {}};
     },
     1,
     "the disk that standard output goes to is full: the workbook was saved as %DIR%/x.xlsx"},
    {"--version to a full disk",
     {},
     [](const Scene&) {
         return Invocation{"sh", {"-c", "exec \"$0\" --version > /dev/full", KORVANE_CLI}, {}};
     },
     1,
     "the disk that standard output goes to is full; --version stopped",
     true},
    {"the report's --help to a full disk",
     {},
     [](const Scene&) {
         return Invocation{"sh", {"-c", "exec \"$0\" report --help > /dev/full", KORVANE_CLI}, {}};
     },
     1,
     "the disk that standard output goes to is full; --help stopped",
     true},
    {"a full disk while a resumed download adds its records",
     {"--records", "40", "--seed", "5"},
     [](const Scene& s) {
         // Records 1 and 2 kept in a tmpfs with no page free: the rows after them do not fit.
         const QString whole = s.dir + "/whole.csv";
         // A complete table is fetched first from the same simulator, so the part kept of it
         // matches the records that the resumed download finds.
         runProgram(KORVANE_CLI, {"download", "--port", s.device, "--table", whole}, 60000);
         const QByteArray table = contents(whole);
         QFile kept(s.dir + "/kept.csv");
         // The cut falls just behind the line end before record 3, which keeps the header and
         // records 1 and 2. If record 3 were not found, -1 + 1 = 0 would keep nothing; the check
         // for three line ends in `afterwards` would catch that.
         if (kept.open(QIODevice::WriteOnly)) kept.write(table.left(table.indexOf("\n3,") + 1));
         // This only builds the command. The copy into the tmpfs happens when the script runs,
         // after `kept` has been closed on return and its bytes are in the file.
         return onTmpfs(
             s.dir + "/full", "size=12k",
             QStringLiteral("cp '%1/kept.csv' '%1/full/t.csv' && "
                            "dd if=/dev/zero of='%1/full/fill' bs=4k 2>/dev/null")
                 .arg(s.dir),
             {"download", "--port", s.device, "--table", s.dir + "/full/t.csv", "--resume"});
     },
     1,
     "cannot add records 3 to 40 to %DIR%/full/t.csv: no space left on the device (free some "
     "space and download again with --resume); the table is as it was",
     false,
     true,
     [](const Scene& s, const ProgramRun& ran) {
         const QByteArray kept = contents(s.dir + "/kept.csv");
         EXPECT_EQ(kept.count('\n'), 3);
         // Rows that did fit before the disk was full must be taken back too, so that the next
         // --resume finds a table ending in a whole record.
         EXPECT_EQ(contents(s.dir + "/full.after/t.csv"), kept) << "byte for byte as it was";
         EXPECT_TRUE(ran.out.endsWith("2 of 40 records\n")) << ran.out.toStdString();
         EXPECT_FALSE(ran.out.contains("Download successful")) << ran.out.toStdString();
         EXPECT_TRUE(ran.err.contains(s.dir + "/full/t.csv holds records 1 to 2; download "
                                              "--resume reads record 2 again"))
             << ran.err.toStdString();
     }},
    {"an option the command does not take",
     {},
     [](const Scene& s) {
         return Invocation{
             KORVANE_CLI, {"live", "--wiring", "3L", "--port", s.device, "--xlsx", "w.xlsx"}, {}};
     },
     2,
     "live does not take --xlsx (try --help)",
     true},
    {"an option no command takes",
     {},
     [](const Scene& s) {
         return Invocation{KORVANE_CLI, {"download", "--port", s.device, "--cvs", "r.csv"}, {}};
     },
     2,
     "Unknown option 'cvs'. (try --help)",
     true},
    {"an export folder on a read-only file system",
     {},
     [](const Scene& s) {
         // No --xlsx is given, so the program picks the folder itself, under HOME. The export
         // stands in the same shell that then starts korvane-cli, which therefore inherits it; on
         // the read-only mount the folder Korvane cannot be made.
         return onTmpfs(s.dir + "/home", "ro", "export HOME=" + s.dir + "/home",
                        {"export", "--wiring", "3L", "--port", s.device});
     },
     1,
     "the folder %DIR%/home/Korvane is on a read-only file system",
     false,
     true},
    {"a timeout beyond its range",
     {},
     [](const Scene& s) {
         // 2147484 s are 2147484000 ms, just above 2147483647, the largest 32-bit int; one second
         // less would still fit. The value must be refused by its range and not wrap round to a
         // negative wait.
         return Invocation{KORVANE_CLI, {"scan", "--port", s.device, "--timeout", "2147484"}, {}};
     },
     2,
     "--timeout takes a whole number of seconds from 1 to 86400"},
    {"a count beyond its range",
     {},
     [](const Scene& s) {
         // Far beyond a 32-bit int, so the number must be refused and not cut down to some other
         // count.
         return Invocation{KORVANE_CLI,
                           {"live", "--wiring", "3L", "--port", s.device, "--count", "99999999999"},
                           {}};
     },
     2,
     "--count takes a whole number from 1 to 2147483647"},
};

// Takes the rows one by one: start the simulator, let the row build its command, run it, then
// check exit code, message and what is left behind. Most checks are EXPECTs, so one wrong row does
// not hide the results of those after it.
TEST(CliErrors, EachFaultIsToldInItsOwnWords) {
    ensureApplication();  // for the port a row holds
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.fault);
        SimProcess sim(row.simArgs);
        ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start";
        QTemporaryDir dir;
        const Scene scene{dir.path(), sim.device()};
        // Asked before the row builds its command, so a skipped row leaves nothing prepared.
        if (row.needsPrivileges && geteuid() != 0) {
            std::printf("[ SKIPPED  ] %s: needs root\n", row.fault);
            continue;
        }
        const Invocation run = row.run(scene);
        ASSERT_FALSE(run.program.isEmpty());
        const ProgramRun ran = runProgram(run.program, run.args, 30000);
        // Root alone may not be enough: in a container a mount or a change of user can still be
        // refused. The script's 99 and the tools' own messages tell that apart from a fault of
        // korvane-cli, and only for rows marked as needing it.
        if (row.needsPrivileges && (ran.exitCode == 99 || ran.err.startsWith("unshare:") ||
                                    ran.err.startsWith("setpriv:"))) {
            std::printf("[ SKIPPED  ] %s: not allowed here\n", row.fault);
            continue;
        }
        // A copy, as the table is const and its placeholders must stay.
        QString says = row.says;
        says.replace("%DIR%", scene.dir).replace("%DEVICE%", scene.device);
        EXPECT_EQ(ran.exitCode, row.exitCode) << ran.err.toStdString();
        // Only lines that begin with the program's name count as its messages. One printed behind
        // an unfinished progress line is not among them but is still found by the count below, so
        // the two numbers then differ.
        const QStringList own = ran.err.split('\n').filter(QRegularExpression("^korvane-cli: "));
        EXPECT_TRUE(own.join('\n').contains(says))
            << "expected: " << says.toStdString() << "\nstderr: " << ran.err.toStdString();
        // A message never continues the line of a progress bar.
        EXPECT_EQ(ran.err.count("korvane-cli:"), own.size()) << ran.err.toStdString();
        // Only runs through onTmpfs print a "left:" line; for the other rows the loop has nothing
        // to do.
        for (const QString& left : ran.err.split('\n').filter(QRegularExpression("^left: ")))
            EXPECT_FALSE(left.contains(".part")) << "a temporary file was left behind";
        if (row.asksNothing) {
            EXPECT_EQ(sim.log(), QString()) << "asked the instrument first";
        }
        // Called while the simulator and the folder still exist, so it may read files.
        if (row.afterwards) row.afterwards(scene, ran);
    }
}

// A name that is not UTF-8 is written under its own bytes.
TEST(CliErrors, AFileNameIsKeptByteForByte) {
    SimProcess sim({"--records", "1"});
    ASSERT_FALSE(sim.device().isEmpty());
    QTemporaryDir dir;
    // The shell's printf makes the bytes FF and FE, which occur in no UTF-8 text, so they could
    // not be passed as a QString argument. The doubled backslashes reach the shell as single ones.
    // `$0` is korvane-cli, `$1` the port and `$2` the folder.
    const ProgramRun run = runProgram(
        "sh", {"-c", "exec \"$0\" download --port \"$1\" --csv \"$2/$(printf '\\377\\376').csv\"",
               KORVANE_CLI, sim.device(), dir.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Listed by the shell: the bytes of the one name in the folder.
    const ProgramRun listed = runProgram("sh", {"-c", "ls -A \"$0\" | od -An -tx1", dir.path()});
    // FF FE is the name as given, 2e 63 73 76 is ".csv" and 0a the line end that ls adds. A second
    // file in the folder, or a replacement character in the name, would change the dump.
    EXPECT_EQ(listed.out.simplified(), "ff fe 2e 63 73 76 0a");
}

}  // namespace
