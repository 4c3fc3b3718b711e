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
    RunningProgram(const QString& program, const QStringList& args) {
        process_.start(program, args);
    }
    ~RunningProgram() {
        process_.kill();
        process_.waitForFinished();
    }
    // Waits until stderr holds `text`.
    bool waitForErr(const QString& text, int ms = 15000) {
        QElapsedTimer clock;
        clock.start();
        while (!err_.contains(text) && clock.elapsed() < ms) {
            process_.waitForReadyRead(50);
            err_ += QString::fromUtf8(process_.readAllStandardError());
        }
        return err_.contains(text);
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(process_.processId()), sig); }
    ProgramRun finish(int ms = 15000) {
        ProgramRun run;
        if (!process_.waitForFinished(ms)) return run;
        run.exitCode = process_.exitCode();
        run.out = QString::fromUtf8(process_.readAllStandardOutput());
        run.err = err_ + QString::fromUtf8(process_.readAllStandardError());
        return run;
    }

  private:
    QProcess process_;
    QString err_;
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
