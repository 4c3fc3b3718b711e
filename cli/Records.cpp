// SPDX-License-Identifier: GPL-3.0-or-later
#include "Records.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "CommandRun.h"
#include "Console.h"
#include "Live.h"
#include "OutputFiles.h"
#include "export/KeptTable.h"
#include "export/NewFile.h"
#include "export/ReadingsCsv.h"
#include "export/StopSignals.h"
#include "export/WorkbookExport.h"
#include "export/XlsxApplication.h"
#include "meas/LiveReadings.h"
#include "records/DownloadPace.h"
#include "records/DownloadResume.h"
#include "session/SessionTexts.h"

namespace {

// A workbook without the desktop program: the command line shows nothing.
WorkbookExport workbookExport() {
    WorkbookExport exporter([] { return std::make_unique<XlsxApplication>(); });
    exporter.showError = [](const QString& text) { Console::message(text); };
    return exporter;
}

// "[====    ] 58/100 records, 12 s left, 3 repeated": the time left at the rate measured
// since the first record came, and the requests asked again so far.
class Progress {
  public:
    void show(int done, int total, int repeated) {
        constexpr int kWidth = 40;
        const int filled = total > 0 ? kWidth * std::min(done, total) / total : 0;
        QString text = QStringLiteral("[%1%2] %3/%4 records")
                           .arg(QString(filled, u'='), QString(kWidth - filled, u' '))
                           .arg(done)
                           .arg(total);
        if (const qint64 left = pace_.secondsLeft(done, total, clock_.elapsed()); left >= 0)
            text += QStringLiteral(", ") + DownloadPace::leftText(left);
        if (repeated > 0) text += QStringLiteral(", %1 repeated").arg(repeated);
        Console::progress(text);
    }
    void restart() { pace_.restart(); }

  private:
    DownloadPace pace_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
};

}  // namespace

int download(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    const QString csv = parser.value("csv");
    const QString table = parser.value("table");
    const QString xlsx = parser.value("xlsx");
    if (csv.isEmpty() && table.isEmpty() && xlsx.isEmpty()) {
        Console::message(QStringLiteral(
            "download needs --csv FILE, --table FILE or --xlsx FILE (- for either of the first "
            "two writes it to standard output)"));
        return 2;
    }
    const bool csvToStdout = csv == QLatin1String("-");
    const bool tableToStdout = table == QLatin1String("-");
    if (csvToStdout && tableToStdout) {
        Console::message(QStringLiteral(
            "--csv - and --table - would both write to standard output; give one of them a file"));
        return 2;
    }
    // With the grid or the table on standard output, the summary goes to standard error.
    const auto say = [toStdout = csvToStdout || tableToStdout](const QString& line) {
        if (toStdout)
            Console::message(line);
        else
            Console::print(line);
    };
    // A resumed download reads the last record of the table again and goes on after it only
    // when the instrument still holds it; otherwise it starts over into a new table.
    const bool resume = parser.isSet("resume");
    KeptTable kept;
    std::optional<DownloadResume> resumption;
    if (resume) {
        if (table.isEmpty() || tableToStdout || !csv.isEmpty() || !xlsx.isEmpty()) {
            Console::message(QStringLiteral(
                "--resume continues the table of --table; give --table FILE and no other file"));
            return 2;
        }
        if (const QString error = kept.open(table); !error.isEmpty()) {
            Console::message(error);
            return 2;
        }
        resumption.emplace(kept.last(), kept.lastRow());
    }
    if ((!csvToStdout && refuseTarget(csv)) || (!resume && !tableToStdout && refuseTarget(table)) ||
        refuseTarget(xlsx))
        return 2;

    CommandRun session(app, parser);
    InstrumentSession& instrument = session.instrument;
    const ProgramState& st = instrument.state();
    // The table's rows of this run: a new table's from its header on, a resumed one's only
    // those after its kept last record.
    QByteArray tableRows = resumption ? QByteArray() : ReadingsCsv::tableHeader();
    bool started = false;
    bool done = false;
    int fetched = 0;  // the last record filed
    // Until record `last` is read again, the table is continued from what it holds.
    const auto checking = [&] {
        return resumption && !resumption->same() && !resumption->changed();
    };
    const auto inTable = [&] { return checking() ? resumption->last() : fetched; };
    const auto asking = [&] { return checking() ? resumption->last() : fetched + 1; };
    QString ended;  // why the download ended before its last record
    // SIGINT, SIGTERM and SIGHUP (a closed terminal) end a download as a lost port
    // does, only with their own exit code; while the files are being written, they wait.
    StopRequest stopRequest([&](int signal) {
        // 128 + the signal, as the shell reports a program the signal ended.
        ended = signal == SIGHUP    ? QStringLiteral("the terminal closed (SIGHUP)")
                : signal == SIGTERM ? QStringLiteral("terminated (SIGTERM)")
                                    : QStringLiteral("interrupted");
        session.finish(128 + signal);
    });
    // A lost port ends the download; what came is written all the same.
    QObject::connect(&instrument, &InstrumentSession::healthChanged, &app,
                     [&](LinkHealth, LinkHealth now, const PortNote& note) {
                         if (started && now == LinkHealth::Lost) {
                             ended = SessionText::portHint(note);
                             session.finish(1);
                         }
                     });
    Progress progress;
    auto start = [&] {
        if (started) return;
        started = true;
        instrument.showRecords();  // where Read acts
        if (resumption)
            resumption->start(session.download);
        else
            session.download.Readdataone();
    };
    auto startOver = [&] {
        Console::endProgress();
        Console::message(QStringLiteral("the instrument's records are not those of %1 any more; "
                                        "downloading all of them into a new table")
                             .arg(table));
        tableRows = ReadingsCsv::tableHeader();
        progress.restart();
        fetched = 0;
        started = false;
        QTimer::singleShot(0, &app, start);
    };
    if (resumption)
        QObject::connect(&instrument, &InstrumentSession::recordTotal, &app, [&](int total) {
            if (started && resumption->totalTold(total) == DownloadResume::Check::changed)
                startOver();
        });
    // Read once the instrument has told its record total, as an operator would.
    session.whenConnected(&app, [&] { QTimer::singleShot(1000, &app, start); });
    QObject::connect(&instrument, &InstrumentSession::recordTotal, &app, [&](int total) {
        // Not from inside the reply being handled: Read starts afresh after it.
        if (!started && st.Connected && total > 0) QTimer::singleShot(0, &app, start);
    });
    QObject::connect(&instrument, &InstrumentSession::recordFiled, &app,
                     [&](int recordNo, const NumericReply& readings) {
                         // A record of the download that started over is no row of its table.
                         if (!started) return;
                         fetched = recordNo;
                         session.keepAlive();
                         const QByteArray row = ReadingsCsv::tableRow(recordNo, readings);
                         // The kept table's rows are added to only after its last one.
                         if (checking()) {
                             if (resumption->filed(recordNo, row) == DownloadResume::Check::changed)
                                 startOver();
                             return;
                         }
                         tableRows += row;
                     });
    // Answers that come, copies and late ones too, keep a download going: only a silent
    // instrument ends it.
    QTimer heard;
    int readsHeard = 0;
    QObject::connect(&heard, &QTimer::timeout, &app, [&] {
        const SessionCounts counts = instrument.counts();
        // Frames of another shape may be another device's: they keep nothing going.
        const int reads = counts.replies + counts.badCrc + counts.copiesDropped;
        if (reads != std::exchange(readsHeard, reads)) session.keepAlive();
    });
    heard.start(250);
    QObject::connect(&instrument, &InstrumentSession::downloadNews, &app, [&](DownloadNews news) {
        if (!started) return;
        switch (news) {
            case DownloadNews::progress:
                progress.show(inTable(), st.RecordTotal, session.download.repeatedRequests());
                break;
            case DownloadNews::finished:
            case DownloadNews::cleared:  // an instrument with no records
                if (done || st.Downloading == 1) break;
                done = true;
                fetched = st.RecordTotal;
                progress.show(fetched, st.RecordTotal, session.download.repeatedRequests());
                Console::endProgress();
                session.finish(0);
                break;
            case DownloadNews::notFinished:
            case DownloadNews::lost:  // told by the health, with the port's words
                break;
        }
    });
    int result = session.run(timeoutSeconds, [&] {
        if (session.download.countPending())
            return QStringLiteral(
                       "the instrument did not answer the record-count request within %1 s")
                .arg(timeoutSeconds);
        return QStringLiteral(
                   "the instrument stopped answering at record %1 of %2 (no reply for "
                   "%3 s)")
            .arg(asking())
            .arg(st.RecordTotal)
            .arg(timeoutSeconds);
    });
    heard.stop();
    // A signal from now on waits for the files: a second SIGTERM (timeout(1) sends one to
    // the process and one to its group) must not leave a download without them.
    if (!started) {
        stopRequest.release();
        return result;
    }
    Console::endProgress();
    if (!ended.isEmpty() && checking())
        Console::message(QStringLiteral("%1; the download ended before record %2 of %3 was read "
                                        "again to check the table")
                             .arg(ended)
                             .arg(asking())
                             .arg(st.RecordTotal));
    else if (!ended.isEmpty())
        Console::message(QStringLiteral("%1; the download ended at record %2 of %3")
                             .arg(ended)
                             .arg(asking())
                             .arg(st.RecordTotal));
    else if (done && !session.download.unconfirmedRecords().isEmpty()) {
        // What came before is exact and written; the rest is not claimed.
        const int unconfirmed = session.download.unconfirmedRecords().front();
        Console::message(DownloadText::noTwoAgree(unconfirmed, RecordDownload::kMaxReads) + "; " +
                         DownloadText::repeated(session.download.repeatedRequests()));
        fetched = unconfirmed - 1;
        result = 1;
    }

    // What was fetched is kept, also when the download did not finish.
    if (csvToStdout) {
        QByteArray lines;
        ReadingsCsv::writeGrid(session.grid.grid(), [&](const QByteArray& line) {
            lines += line;
            return true;
        });
        if (!Console::writeOut(lines)) {
            Console::message(
                QStringLiteral("Cannot write the records: %1").arg(Console::outputFailure()));
            result = 1;
        }
    } else if (!csv.isEmpty()) {
        const SavedFile saved = writeNewFile(csv, [&](QFileDevice& out) {
            return ReadingsCsv::writeGrid(session.grid.grid(), [&](const QByteArray& line) {
                return out.write(line) == line.size();
            });
        });
        if (!saved.error.isEmpty()) Console::message(saved.error);
        if (!landedAsAsked(csv, saved.path)) result = 1;
    }
    // Where the records of an unfinished download are, for --resume.
    QString keptIn;
    const bool changed = resumption && resumption->changed();
    if (tableToStdout) {
        if (!Console::writeOut(tableRows)) {
            Console::message(
                QStringLiteral("Cannot write the records: %1").arg(Console::outputFailure()));
            result = 1;
        }
    } else if (resumption && !changed) {
        keptIn = table;
        const KeptTable::Appended appended =
            tableRows.isEmpty() ? KeptTable::Appended{} : kept.append(tableRows);
        if (appended.error != 0) {
            const bool full = appended.error == ENOSPC || appended.error == EDQUOT;
            Console::message(
                QStringLiteral("cannot add records %1 to %2 to %3: %4; %5")
                    .arg(resumption->last() + 1)
                    .arg(inTable())
                    .arg(table,
                         full ? QStringLiteral("no space left on the device (free some space "
                                               "and download again with --resume)")
                         : appended.error == EBUSY
                             ? QStringLiteral("another program added to it meanwhile")
                             : QString::fromLocal8Bit(std::strerror(appended.error)),
                         appended.cutBack
                             ? QStringLiteral("the table is as it was")
                             : QStringLiteral("it now ends in part of a row: cut that line off "
                                              "before --resume")));
            fetched = resumption->last();
            resumption.reset();  // nothing of this run is in the table
            result = 1;
        }
    } else if (!table.isEmpty()) {
        const SavedFile saved = writeNewFile(
            table, [&](QFileDevice& out) { return out.write(tableRows) == tableRows.size(); });
        if (!saved.error.isEmpty()) Console::message(saved.error);
        if (changed && !saved.path.isEmpty())
            Console::message(QStringLiteral("the new table is %1").arg(saved.path));
        else if (!landedAsAsked(table, saved.path))
            result = 1;
        keptIn = saved.path;
    }
    const int held = resumption ? inTable() : fetched;
    if (!(done && result == 0) && !keptIn.isEmpty())
        Console::message(held > 0 ? QStringLiteral("%1 holds records 1 to %2; download --resume "
                                                   "reads record %2 again and goes on after it")
                                        .arg(keptIn)
                                        .arg(held)
                                  : QStringLiteral("%1 holds no record yet; download --resume "
                                                   "starts at record 1")
                                        .arg(keptIn));
    if (!xlsx.isEmpty() &&
        !landedAsAsked(xlsx, workbookExport().exportTo(xlsx, {.OnlineMode = 0,
                                                              .WiringMode = st.WiringMode,
                                                              .grid = &session.grid.grid()})))
        result = 1;
    stopRequest.release();
    if (!session.download.retriesFollowTheLine() &&
        session.download.slowestReplyMs() > session.download.fixedRetryMs())
        Console::message(DownloadText::repliesLate(session.download.slowestReplyMs(),
                                                   session.download.fixedRetryMs()));
    // Told only once every file has landed.
    if (done && result == 0)
        say(DownloadText::kSuccessful + ' ' +
            DownloadText::repeated(session.download.repeatedRequests()));
    say(QStringLiteral("%1 of %2 records").arg(held).arg(st.RecordTotal));
    if (Console::outputLost() && result == 0) {
        Console::message(
            QStringLiteral("%1: what was to be printed there is lost; the files were written")
                .arg(Console::outputFailure()));
        result = 1;
    }
    return result;
}

int exportLive(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds) {
    const auto wiring = wiringNamed(parser.value("wiring"));
    if (!wiring) {
        Console::message(QStringLiteral("export needs --wiring 3L-1N or --wiring 3L"));
        return 2;
    }
    const QString xlsx = parser.value("xlsx");
    if (refuseTarget(xlsx)) return 2;

    CommandRun session(app, parser);
    session.pollLive(*wiring);
    WorkbookExport exporter = workbookExport();
    bool exported = false;
    QObject::connect(
        &session.instrument, &InstrumentSession::liveReading, [&](const LiveReading& reading) {
            if (exported) return;
            exported = true;
            const auto captions = liveCaptions(reading.frame);
            WorkbookExport::Source source;
            source.OnlineMode = 1;
            source.WiringMode = session.instrument.state().WiringMode;
            source.readAt = reading.receivedAt;
            source.caption = [&](const char* label) {
                for (int i = 0; i < kLiveFieldCount; ++i)
                    if (std::strcmp(kLiveFields[i].label, label) == 0) return captions[i];
                return QString();
            };
            const QString saved =
                xlsx.isEmpty() ? exporter.SaveDateToExcel(source) : exporter.exportTo(xlsx, source);
            bool told = true;
            if (!saved.isEmpty() && !Console::print(saved)) {
                Console::message(QStringLiteral("%1: the workbook was saved as %2")
                                     .arg(Console::outputFailure(), saved));
                told = false;
            }
            const bool landed = xlsx.isEmpty() ? !saved.isEmpty() : landedAsAsked(xlsx, saved);
            session.finish(landed && told ? 0 : 1);
        });
    // As the window refuses a save before the first reading.
    return session.run(timeoutSeconds, [&] {
        return QStringLiteral("%1 Nothing was saved (no live reading for %2 s).")
            .arg(ExportText::kNoReadingYet)
            .arg(timeoutSeconds);
    });
}
