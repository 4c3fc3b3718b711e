// SPDX-License-Identifier: GPL-3.0-or-later
#include "Records.h"

#include <QCommandLineParser>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Console.h"
#include "Live.h"
#include "OutputFiles.h"
#include "Session.h"
#include "export/NewFile.h"
#include "export/ReadingsCsv.h"
#include "export/StopSignals.h"
#include "export/WorkbookExport.h"
#include "export/XlsxApplication.h"
#include "meas/LiveReadings.h"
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

  private:
    QByteArray rows_ = ReadingsCsv::tableHeader();
};

// A workbook without the desktop program: the command line shows nothing.
WorkbookExport workbookExport() {
    WorkbookExport exporter([] { return std::make_unique<XlsxApplication>(); });
    exporter.showError = [](const QString& text) { Console::message(text); };
    return exporter;
}

void showProgress(int done, int total) {
    constexpr int kWidth = 40;
    const int filled = total > 0 ? kWidth * done / total : 0;
    Console::progress(QStringLiteral("[%1%2] %3/%4 records")
                          .arg(QString(filled, u'='), QString(kWidth - filled, u' '))
                          .arg(done)
                          .arg(total));
}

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
    if ((!csvToStdout && refuseTarget(csv)) || refuseTarget(table) || refuseTarget(xlsx)) return 2;

    Session session(app, parser);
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
    auto start = [&] {
        if (started) return;
        started = true;
        instrument.showRecords();  // where Read acts
        session.download.Readdataone();
    };
    // Read once the instrument has told its record total, as an operator would.
    session.whenConnected(&app, [&] { QTimer::singleShot(1000, &app, start); });
    QObject::connect(&instrument, &InstrumentSession::recordTotal, &app, [&](int total) {
        // Not from inside the reply being handled: Read starts afresh after it.
        if (!started && st.Connected && total > 0) QTimer::singleShot(0, &app, start);
    });
    QObject::connect(&instrument, &InstrumentSession::recordFiled, &app, [&](int recordNo) {
        fetched = recordNo;
        session.keepAlive();
    });
    QObject::connect(&instrument, &InstrumentSession::downloadNews, &app, [&](DownloadNews news) {
        if (!started) return;
        switch (news) {
            case DownloadNews::progress:
                showProgress(fetched, st.RecordTotal);
                break;
            case DownloadNews::finished:
            case DownloadNews::cleared:  // an instrument with no records
                if (done || st.Downloading == 1) break;
                done = true;
                fetched = st.RecordTotal;
                showProgress(fetched, st.RecordTotal);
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
        return QStringLiteral("the download stopped at record %1 of %2")
            .arg(fetched + 1)
            .arg(st.RecordTotal);
    });
    stopRequest.release();
    if (!started) return result;
    Console::endProgress();
    if (!ended.isEmpty())
        Console::message(QStringLiteral("%1; the download ended at record %2 of %3")
                             .arg(ended)
                             .arg(fetched + 1)
                             .arg(st.RecordTotal));
    else if (done && !session.download.unconfirmedRecords().isEmpty()) {
        // What came before is exact and written; the rest is not claimed.
        Console::message(DownloadText::unconfirmed(session.download.unconfirmedRecords()) + ' ' +
                         DownloadText::repeated(session.download.repeatedRequests()));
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
    if (!table.isEmpty()) {
        const SavedFile saved = writeNewFile(table, [&](QFileDevice& out) {
            return out.write(tableRows.rows()) == tableRows.rows().size();
        });
        if (!saved.error.isEmpty()) Console::message(saved.error);
        if (!landedAsAsked(table, saved.path)) result = 1;
    }
    if (!xlsx.isEmpty() &&
        !landedAsAsked(xlsx, workbookExport().exportTo(xlsx, {.OnlineMode = 0,
                                                              .WiringMode = st.WiringMode,
                                                              .grid = &session.grid.grid()})))
        result = 1;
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

    Session session(app, parser);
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
