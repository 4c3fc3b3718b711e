// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM and SIGHUP have one owner: while a stop request lives, a signal is
// told on the event loop and ends nothing, a file being written included; once
// it is released, a signal removes the half-written files and ends the program.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <csignal>

#include "export/NewFile.h"
#include "export/StopSignals.h"
#include "tests/support/QtPrinters.h"

namespace {

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(StopRequest, ASignalIsToldOnTheEventLoopThenItEndsTheProgram) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        QTemporaryDir dir;
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);  // a child that hangs ends, and the test with it
            auto tell = [&](char what) { [[maybe_unused]] auto n = ::write(report[1], &what, 1); };
            int argc = 1;
            char name[] = "stop_signals";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            int told = 0;
            StopRequest request([&](int signal) {
                told = signal;
                app.quit();
            });
            // Written while the request lives: the signal leaves it to its writer.
            const SavedFile kept = writeNewFile(dir.filePath("kept.csv"), [&](QFileDevice& out) {
                out.write("all of it");
                out.flush();
                tell('r');
                app.exec();  // until the request is told
                return true;
            });
            tell(told == sig && kept.error.isEmpty() ? 'k' : 'f');
            request.release();
            writeNewFile(dir.filePath("half.csv"), [&](QFileDevice& out) {
                out.write("part of it");
                out.flush();
                tell('w');
                ::pause();  // the signal ends the program here
                return true;
            });
            ::_exit(0);
        }
        ::close(report[1]);
        char c = 0;
        ASSERT_EQ(::read(report[0], &c, 1), 1);
        ASSERT_EQ(c, 'r');
        ::kill(child, sig);
        ASSERT_EQ(::read(report[0], &c, 1), 1);
        EXPECT_EQ(c, 'k') << "told which signal came, the file written whole";
        ASSERT_EQ(::read(report[0], &c, 1), 1);
        ASSERT_EQ(c, 'w');
        EXPECT_EQ(namesIn(dir.path()).size(), 2) << "kept.csv and the temporary file";
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ended by the signal";
        EXPECT_EQ(namesIn(dir.path()), QStringList{"kept.csv"});
        ::close(report[0]);
    }
}

}  // namespace
