// SPDX-License-Identifier: GPL-3.0-or-later
#include "Records.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "CommandRun.h"
#include "Console.h"
#include "Live.h"
#include "OutputFiles.h"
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

// Each filed record's numbers, as table rows.
class TableRows {
  public:
    explicit TableRows(InstrumentSession& instrument) {
        QObject::connect(&instrument, &InstrumentSession::recordFiled,
                         [this](int recordNo, const NumericReply& readings, const RecBuffer&) {
                             rows_ += ReadingsCsv::tableRow(recordNo, readings);
                         });
    }
    const QByteArray& rows() const { return rows_; }
    void restart(QByteArray start) { rows_ = std::move(start); }

  private:
    QByteArray rows_ = ReadingsCsv::tableHeader();
};

// A records table written by an earlier download: records 1 to `last`, in order.
struct KeptTable {
    int last = 0;
    QByteArray lastRow;  // the row of record `last`, with its line end
};

// Nullopt, told, when `path` is no records table to continue.
std::optional<KeptTable> keptTable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Console::message(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    const QByteArray header = ReadingsCsv::tableHeader();
    KeptTable kept;
    qsizetype at = header.size();
    bool inOrder = content.startsWith(header);
    while (inOrder && at < content.size()) {
        const qsizetype end = content.indexOf('\n', at);
        if (end < 0) break;  // a last line without its end: not a whole row
        const QByteArray row = content.mid(at, end + 1 - at);
        inOrder = row.left(row.indexOf(',')).toInt() == kept.last + 1;
        if (!inOrder) break;
        ++kept.last;
        kept.lastRow = row;
        at = end + 1;
    }
    if (!inOrder || at != content.size() || kept.last == 0) {
        Console::message(QStringLiteral("%1 is no records table of korvane-cli download, or it "
                                        "holds no whole record to continue after")
                             .arg(path));
        return std::nullopt;
    }
    return kept;
}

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
            "download needs --csv FILE, --table FILE or --xlsx FILE (--csv - writes the grid to "
            "standard output)"));
        return 2;
    }
    // With the grid on standard output, the summary goes to standard error.
    const bool csvToStdout = csv == QLatin1String("-");
    const auto say = [csvToStdout](const QString& line) {
        if (csvToStdout)
            Console::message(line);
        else
            Console::print(line);
    };
    // A resumed download reads the last record of the table again and goes on after it only
    // when the instrument still holds it; otherwise it starts over into a new table.
    const bool resume = parser.isSet("resume");
    std::optional<KeptTable> kept;
    if (resume) {
        if (table.isEmpty() || !csv.isEmpty() || !xlsx.isEmpty()) {
            Console::message(QStringLiteral(
                "--resume continues the table of --table; give --table FILE and no other file"));
            return 2;
        }
        kept = keptTable(table);
        if (!kept) return 2;
    }
    if ((!csvToStdout && refuseTarget(csv)) || (!resume && refuseTarget(table)) ||
        refuseTarget(xlsx))
        return 2;

    CommandRun session(app, parser);
    InstrumentSession& instrument = session.instrument;
    const ProgramState& st = instrument.state();
    TableRows tableRows(session.instrument);
    bool started = false;
    bool done = false;
    int fetched = 0;
    QString ended;  // why the download ended before its last record
    // SIGINT, SIGTERM and SIGHUP (a closed terminal) end a download as a lost port
    // does, only with their own exit code; once the files are being written, they end
    // the program at once.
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
    std::optional<DownloadResume> resumption;
    if (kept) resumption.emplace(kept->last, kept->lastRow);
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
        tableRows.restart(ReadingsCsv::tableHeader());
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
    QObject::connect(
        &instrument, &InstrumentSession::recordFiled, &app,
        [&](int recordNo, const NumericReply& readings) {
            fetched = recordNo;
            session.keepAlive();
            if (!resumption) return;
            // Only what came after the kept table's last record is added to it.
            switch (resumption->filed(recordNo, ReadingsCsv::tableRow(recordNo, readings))) {
                case DownloadResume::Check::same:
                    tableRows.restart({});
                    break;
                case DownloadResume::Check::changed:
                    startOver();
                    break;
                case DownloadResume::Check::notYet:
                    break;
            }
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
                progress.show(fetched, st.RecordTotal, session.download.repeatedRequests());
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
            .arg(fetched + 1)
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
    if (!ended.isEmpty())
        Console::message(QStringLiteral("%1; the download ended at record %2 of %3")
                             .arg(ended)
                             .arg(fetched + 1)
                             .arg(st.RecordTotal));
    else if (done && !session.download.unconfirmedRecords().isEmpty()) {
        // What came before is exact and written; the rest is not claimed.
        Console::message(DownloadText::noTwoAgree(session.download.unconfirmedRecords().front(),
                                                  RecordDownload::kMaxReads) +
                         "; " + DownloadText::repeated(session.download.repeatedRequests()));
        fetched = session.download.unconfirmedRecords().front() - 1;
        result = 1;
    }

    // What was fetched is kept, also when the download did not finish.
    if (csvToStdout) {
        // Through stdio, whose writes an alarm can interrupt: Qt's retry on EINTR.
        int error = 0;
        const bool written = Console::withinWriteTimeout([&] {
            const bool put =
                ReadingsCsv::writeGrid(session.grid.grid(), [](const QByteArray& line) {
                    return std::fwrite(line.constData(), 1, line.size(), stdout) ==
                           std::size_t(line.size());
                });
            const bool flushed = put && std::fflush(stdout) == 0;
            error = errno;
            return flushed;
        });
        if (!written) {
            Console::message(
                QStringLiteral("Cannot write the records to standard output: %1")
                    .arg(Console::writeTimedOut()
                             ? QStringLiteral("it took nothing for %1 s").arg(timeoutSeconds)
                             : QString::fromLocal8Bit(std::strerror(error))));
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
    const bool changed = resumption && resumption->changed();
    if (resumption && !changed) {
        QFile out(table);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append) ||
            out.write(tableRows.rows()) != tableRows.rows().size() || !out.flush()) {
            Console::message(
                QStringLiteral("cannot add the records to %1: %2").arg(table, out.errorString()));
            result = 1;
        }
    } else if (!table.isEmpty()) {
        const SavedFile saved = writeNewFile(table, [&](QFileDevice& out) {
            return out.write(tableRows.rows()) == tableRows.rows().size();
        });
        if (!saved.error.isEmpty()) Console::message(saved.error);
        if (changed && !saved.path.isEmpty())
            Console::message(QStringLiteral("the new table is %1").arg(saved.path));
        else if (!landedAsAsked(table, saved.path))
            result = 1;
    }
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
    say(QStringLiteral("%1 of %2 records").arg(fetched).arg(st.RecordTotal));
    if (Console::outputLost() && result == 0) {
        Console::message(QStringLiteral(
            "standard output was closed: what was to be printed there is lost; the files were "
            "written"));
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
            if (!saved.isEmpty()) Console::print(saved);
            session.finish(xlsx.isEmpty() ? saved.isEmpty() : !landedAsAsked(xlsx, saved));
        });
    // As the window refuses a save before the first reading.
    return session.run(timeoutSeconds, [&] {
        return QStringLiteral("%1 Nothing was saved (no live reading for %2 s).")
            .arg(ExportText::kNoReadingYet)
            .arg(timeoutSeconds);
    });
}
