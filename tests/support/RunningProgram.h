// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program under test while it runs, for a test that acts meanwhile, and the
// check of a records file that korvane-cli download wrote.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "GridFill.h"
#include "SimProcess.h"

class RunningProgram {
  public:
    // `environment` entries (NAME=value) are added to the test's own.
    RunningProgram(const QString& program, const QStringList& args,
                   const QStringList& environment = {}) {
        if (!environment.isEmpty()) {
            QStringList all = QProcess::systemEnvironment();
            all += environment;
            process_.setEnvironment(all);
        }
        process_.start(program, args);
    }
    ~RunningProgram() {
        process_.kill();
        process_.waitForFinished();
    }
    // Waits until stderr holds `text`.
    bool waitForErr(const QString& text, int ms = 15000) {
        return waitFor([&] { return err_.contains(text); }, ms);
    }
    // Waits until stderr holds `text` `count` times.
    bool waitForErrCount(const QString& text, qsizetype count, int ms = 15000) {
        return waitFor([&] { return err_.count(text) >= count; }, ms);
    }
    // Waits until stdout holds `lines` whole lines.
    bool waitForOutLines(qsizetype lines, int ms = 15000) {
        return waitFor([&] { return out_.count(u'\n') >= lines; }, ms);
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(process_.processId()), sig); }
    ProgramRun finish(int ms = 15000) {
        ProgramRun run;
        if (process_.error() == QProcess::FailedToStart) return run;
        // waitForFinished() says false for a program that has ended already.
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(ms)) return run;
        run.exitCode = process_.exitCode();
        run.out = out_ + QString::fromUtf8(process_.readAllStandardOutput());
        run.err = err_ + QString::fromUtf8(process_.readAllStandardError());
        return run;
    }

  private:
    template <typename Done>
    bool waitFor(Done done, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            const bool ended = process_.state() == QProcess::NotRunning;
            if (!ended) process_.waitForReadyRead(50);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
            err_ += QString::fromUtf8(process_.readAllStandardError());
            if (ended) break;  // nothing more will come
        }
        return done();
    }

    QProcess process_;
    QString out_, err_;
};

// The file holds the texts of the grid that records 1 to n of `model` make.
inline void expectCsvOfRecords(const QString& csv, const Sim::InstrumentModel& model, int n) {
    ProgramState st;
    RecordGrid expected(st);
    expected.initgrid();
    layOutRecords(st, expected, model, n);
    QStringList lines;
    for (int r = 0; r < expected.rowCount(); ++r) {
        QStringList fields;
        for (int c = 1; c <= 10; ++c)
            fields << '"' + expected.text(c, r).replace('"', "\"\"") + '"';
        lines << fields.join(',');
    }
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), lines.join("\r\n") + "\r\n");
}
