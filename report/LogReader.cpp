// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/LogReader.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "export/ReadingsCsv.h"
#include "export/ReadingsCsvReader.h"
#include "meas/Formatter.h"

namespace Report {

namespace {

// Said to the window in its language; English in korvane-cli, which loads no translation.
struct LogReaderText {
    Q_DECLARE_TR_FUNCTIONS(LogReader)
};

// Bytes asked of the file per read, 1 MiB. The buffer holds at most this plus an unfinished line
// of kMaxLineBytes, whatever the length of the log.
constexpr qint64 kChunk = 1 << 20;
constexpr std::int64_t kMsPerDay = 86400000;

// Turns days since 1970-01-01 into a Gregorian date. Years run from 1 March, so that the leap day
// comes last, in eras of 400 years or 146097 days. Day 0 becomes z = 719468, era 4, doe 135080,
// yoe 369, doy 306 and mp 10, which is 1 January 1970.
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division rounds toward zero, so negative z is lowered first to round down: z = -1 gives era
    // -1, not 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February end a year begun in March, so they belong to the next calendar year.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// The reading each column after time and wiring holds, in four-wire [0] and three-wire [1];
// -1 where that wiring has none.
std::array<std::vector<int>, 2> readingsOfColumns(bool oneNaming) {
    std::array<std::vector<int>, 2> out;
    const QStringList titles = readingColumns();
    for (int w = 0; w < 2; ++w) {
        const int wiring = w ? MeasFrame::wiring3L : MeasFrame::wiring3L1N;
        // With one naming a column stands for the same reading in both wirings, so its position
        // alone gives the reading.
        if (oneNaming) {
            for (int r = 0; r < kLiveFieldCount; ++r) out[w].push_back(r);
            continue;
        }
        for (const QString& title : titles) {
            int found = -1;
            for (int r = 0; r < kLiveFieldCount && found < 0; ++r)
                if (readingColumn(Reading(r), wiring) == title) found = r;
            // A title this wiring does not use still takes its place as -1, which keeps the list
            // in step with the columns of the file.
            out[w].push_back(found);
        }
    }
    return out;
}

}  // namespace

// Adds the offset to the UTC time and splits the sum as if it were UTC, which gives the local
// clock's date and time.
QString isoText(const Instant& at, bool withMs) {
    const std::int64_t local = at.utcMs + std::int64_t{at.offsetSeconds} * 1000;
    std::int64_t days = local / kMsPerDay;
    std::int64_t ms = local % kMsPerDay;
    // Times before 1970 leave a negative remainder: -1 ms is day 0 and -1, made day -1 and
    // 86399999.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // Split without its sign, which is written once in front: -12600 s is 210 minutes and reads
    // -03:30. Odd seconds are dropped.
    const int magnitude = std::abs(at.offsetSeconds) / 60;
    char text[64];
    const int s = static_cast<int>(ms / 1000);
    if (withMs)
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d", y, m, d,
                      s / 3600, s / 60 % 60, s % 60, static_cast<int>(ms % 1000),
                      at.offsetSeconds < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    else
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", y, m, d,
                      s / 3600, s / 60 % 60, s % 60, at.offsetSeconds < 0 ? '-' : '+',
                      magnitude / 60, magnitude % 60);
    return QString::fromLatin1(text);
}

bool parseTime(const char* p, const char* end, Instant& at) {
    return ReadingsCsv::parseTime(p, end, at.utcMs, at.offsetSeconds);
}

QStringList LogReader::paths() const {
    QStringList out;
    for (const Source& source : sources_) out << source.path;
    return out;
}

// Opens each log once to check its header and find its first usable row, sorts the logs by that
// row's time, then opens the earliest again from its start for next(). Returns an empty text on
// success; the first log that fails ends the call.
QString LogReader::open(const QStringList& paths) {
    sources_.clear();
    error_.clear();
    for (const QString& path : paths) {
        // The log being probed is the last in sources_, so next() stops at its end instead of
        // going on to another file.
        sources_.push_back({path, {}});
        if (!openSource(sources_.size() - 1)) return error_;
        LogRow row;
        // Without this, a log that starts before the one probed just before it would have its
        // early rows dropped as not later.
        haveLast_ = false;
        if (!next(row)) {
            if (error_.isEmpty()) error_ = LogReaderText::tr("%1 holds no readings").arg(path);
            return error_;
        }
        sources_.back().first = row.time;
    }
    if (sources_.empty()) return error_ = LogReaderText::tr("no log given");
    // Stable, so logs whose first rows have the same time stay in the order given.
    std::stable_sort(sources_.begin(), sources_.end(), [](const Source& a, const Source& b) {
        return a.first.utcMs < b.first.utcMs;
    });
    // Rows passed over while probing are read again by next(), so counting starts afresh.
    notLater_ = unreadable_ = 0;
    firstUnreadable_.clear();
    haveLast_ = false;
    return openSource(0) ? QString() : error_;
}

// Makes this log the current one and leaves the position just after its header, with
// columnReadings_ set to match. The row counts and the last time are left alone, as next() also
// comes here between logs and must go on comparing times.
bool LogReader::openSource(std::size_t index) {
    current_ = index;
    const QString& path = sources_[index].path;
    file_ = std::make_unique<QFile>();
    buffer_.clear();
    pos_ = 0;
    lineNo_ = 0;
    eof_ = false;
    skipping_ = false;
    if (const QString error = ReadingsCsv::openRegularFile(path, *file_); !error.isEmpty()) {
        error_ = error;
        return false;
    }
    const char* begin;
    const char* end;
    // readLine() counts an overlong line and goes on to the one after it, which must not pass for
    // the header; a changed count gives that away.
    const qint64 unreadableBefore = unreadable_;
    const bool read = readLine(begin, end) && unreadable_ == unreadableBefore;
    QByteArray header = read ? QByteArray(begin, end - begin) : QByteArray();
    if (header.startsWith(ReadingsCsv::kByteOrderMark)) header.remove(0, 3);
    const ReadingsCsv::Header told = ReadingsCsv::readHeader(header);
    // A failed read is reported as itself, before the empty header it leaves can be taken for a
    // wrong one.
    if (!error_.isEmpty()) return false;
    if (!read || told.kind == ReadingsCsv::Header::other) {
        error_ = LogReaderText::tr(
                     "%1 is not a live log of korvane (its first line is not the "
                     "header of time, wiring and the readings)")
                     .arg(path);
        return false;
    }
    if (told.kind == ReadingsCsv::Header::recordsTable) {
        error_ = LogReaderText::tr(
                     "%1 is not a live log of korvane: it is the records table of a download, "
                     "and the report needs the time of every reading")
                     .arg(path);
        return false;
    }
    if (told.column > 0) {
        // The column named, so that a log edited by hand can be mended.
        const QString found = told.found.left(40);
        error_ = told.expected.isEmpty()
                     ? LogReaderText::tr(
                           "%1 is not a live log of korvane: it has a column %2, "
                           "\"%3\", that a live log does not")
                           .arg(path)
                           .arg(told.column)
                           .arg(found)
                 : told.missing ? LogReaderText::tr(
                                      "%1 is not a live log of korvane: its column %2, "
                                      "\"%3\", is missing")
                                      .arg(path)
                                      .arg(told.column)
                                      .arg(told.expected)
                                : LogReaderText::tr(
                                      "%1 is not a live log of korvane: its column %2 is "
                                      "\"%3\" where a live log has \"%4\"")
                                      .arg(path)
                                      .arg(told.column)
                                      .arg(found, told.expected);
        return false;
    }
    columnReadings_ = readingsOfColumns(told.oneNaming);
    return true;
}

// The next line without its line end; a last line without one is no row (it was cut short),
// nor is one longer than any row: it is passed over without being held.
bool LogReader::readLine(const char*& begin, const char*& end) {
    // Each turn looks for a line end in the bytes held and, finding none, reads another chunk.
    // begin and end point into buffer_, so they hold only until the next call.
    for (;;) {
        const qsizetype newline = buffer_.indexOf('\n', pos_);
        // The rest of an overlong line is dropped chunk by chunk up to its line end, after which
        // the search starts again at the next line.
        if (skipping_) {
            if (newline < 0) {
                pos_ = buffer_.size();
            } else {
                pos_ = newline + 1;
                skipping_ = false;
                continue;
            }
        } else if (newline < 0 && buffer_.size() - pos_ > ReadingsCsv::kMaxLineBytes) {
            // Counted here once, when the line is found too long; skipping_ keeps its later chunks
            // from counting as further lines.
            ++lineNo_;
            unreadable(LogReaderText::tr("%1, line %2 (longer than any row)")
                           .arg(sources_[current_].path)
                           .arg(lineNo_));
            skipping_ = true;
            pos_ = buffer_.size();
        } else if (newline >= 0) {
            begin = buffer_.constData() + pos_;
            end = buffer_.constData() + newline;
            if (end > begin && end[-1] == '\r') --end;
            pos_ = newline + 1;
            ++lineNo_;
            return true;
        }
        // Only reached with no line end left in the buffer, so what remains is an unfinished line.
        // An overlong one has been counted already.
        if (eof_) {
            if (pos_ < buffer_.size() && !skipping_) {
                ++lineNo_;
                unreadable(LogReaderText::tr("%1, line %2 (cut short)")
                               .arg(sources_[current_].path)
                               .arg(lineNo_));
            }
            return false;
        }
        // Drops the lines already given out and moves the unfinished one to the front, so that the
        // next chunk continues it.
        buffer_.remove(0, pos_);
        pos_ = 0;
        const qsizetype kept = buffer_.size();
        buffer_.resize(kept + kChunk);
        const qint64 n = file_->read(buffer_.data() + kept, kChunk);
        if (n < 0) {
            error_ = LogReaderText::tr("cannot read %1: %2")
                         .arg(sources_[current_].path, file_->errorString());
            buffer_.resize(kept);
            return false;
        }
        buffer_.resize(kept + n);
        // The loop still takes one more turn, which deals with a last line that has no end.
        if (n == 0) eof_ = true;
    }
}

// Keeps the place of the first such line only; later ones just raise the count.
void LogReader::unreadable(const QString& where) {
    if (unreadable_++ == 0) firstUnreadable_ = where;
}

// Reads on through the logs in their sorted order until a row passes. Blank lines are skipped
// uncounted, while lines that do not parse and rows that are not later are counted. The times
// returned by one run therefore strictly increase, across files too.
bool LogReader::next(LogRow& row) {
    for (;;) {
        const char* begin;
        const char* end;
        if (!readLine(begin, end)) {
            // readLine() returns false both at the end and on a failed read; error_ tells them
            // apart, and only an end leads on to the next log.
            if (!error_.isEmpty() || current_ + 1 >= sources_.size()) return false;
            if (!openSource(current_ + 1)) return false;
            continue;
        }
        if (begin == end) continue;
        if (!parseRow(begin, end, row)) {
            unreadable(LogReaderText::tr("%1, line %2").arg(sources_[current_].path).arg(lineNo_));
            continue;
        }
        // lastUtcMs_ outlives the change of file, so overlapping logs give no time twice: after a
        // row at 5000, rows at 4000 and 5000 are dropped and one at 6000 is returned.
        if (haveLast_ && row.time.utcMs <= lastUtcMs_) {
            ++notLater_;
            continue;
        }
        haveLast_ = true;
        lastUtcMs_ = row.time.utcMs;
        return true;
    }
}

// Fills row from one line, cell by cell. Time and wiring must come first, since the wiring selects
// which reading each later column holds. On false, row may be partly filled and is not to be used.
bool LogReader::parseRow(const char* p, const char* end, LogRow& row) const {
    static const QByteArray words[3] = {PhaseSequence(MeasFrame::seqPositive).toUtf8(),
                                        PhaseSequence(MeasFrame::seqInverse).toUtf8(),
                                        PhaseSequence(MeasFrame::seqStatic).toUtf8()};
    static const QByteArray threeWire = MeasFrame::wiringName(MeasFrame::wiring3L);
    static const QByteArray fourWire = MeasFrame::wiringName(MeasFrame::wiring3L1N);
    row.reply = NumericReply{};
    row.emptyCells = 0;
    int column = 0;
    // Runs while p equals end too, so that a comma at the end of the line gives a last, empty
    // cell: "a,b," has three.
    while (p <= end) {
        // The writer quotes no cell of a live log; a quoted one is no row of it.
        const char* cellEnd = static_cast<const char*>(std::memchr(p, ',', end - p));
        if (!cellEnd) cellEnd = end;
        if (p < cellEnd && *p == '"') return false;
        // Copies nothing: the cell refers to the line in buffer_ and serves only for comparing.
        const QByteArray cell = QByteArray::fromRawData(p, cellEnd - p);
        if (column == 0) {
            if (!parseTime(p, cellEnd, row.time)) return false;
        } else if (column == 1) {
            if (cell == threeWire)
                row.reply.wiring = MeasFrame::wiring3L;
            else if (cell == fourWire)
                row.reply.wiring = MeasFrame::wiring3L1N;
            else
                return false;
        } else {
            const auto& readings = columnReadings_[row.reply.wiring == MeasFrame::wiring3L];
            // Column 2 is entry 0. A row with more cells than the header has columns is refused by
            // the check that follows.
            const auto at = static_cast<std::size_t>(column - 2);
            if (at >= readings.size()) return false;
            // A column the other wiring names is empty in this row and passed over.
            const int r = readings[at];
            if (r == rdVoltageSequence || r == rdCurrentSequence) {
                auto& code =
                    r == rdVoltageSequence ? row.reply.voltageSequence : row.reply.currentSequence;
                // Relies on the sequence codes following seqPositive in the order of words. A cell
                // that matches none leaves the code as NumericReply{} set it, and the row still
                // counts.
                for (int w = 0; w < 3; ++w)
                    if (cell == words[w])
                        code =
                            static_cast<MeasFrame::PhaseSequenceCode>(MeasFrame::seqPositive + w);
            } else if (r >= 0 && p == cellEnd) {
                // Only a reading the wiring measures is missing; the rest is never sent.
                if (measuredIn(static_cast<Reading>(r), row.reply.wiring)) ++row.emptyCells;
            } else if (r >= 0) {
                // A number no field of the instrument can carry is no reading of it.
                row.reply.value[r] = ReadingsCsv::readingValue(Reading(r), p, cellEnd);
                if (!row.reply.value[r]) return false;
            }
        }
        ++column;
        p = cellEnd + 1;
    }
    // Refuses a row with too few cells. Both wirings' lists have the same length, so the first
    // serves for either.
    return column == static_cast<int>(columnReadings_[0].size()) + 2;
}

}  // namespace Report
