// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingsCsvReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "export/NewFile.h"
#include "meas/Formatter.h"

namespace ReadingsCsv {

namespace {

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct LogReaderText {
    Q_DECLARE_TR_FUNCTIONS(ReadingsCsvReader)
};

// RFC 4180 cells of one line, quotes undone.
QStringList cells(const QString& line) {
    QStringList out;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            out << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    out << cell;
    return out;
}

std::optional<MeasFrame::PhaseSequenceCode> sequenceNamed(const QString& word) {
    for (const auto code : {MeasFrame::seqPositive, MeasFrame::seqInverse, MeasFrame::seqStatic})
        if (word == PhaseSequence(code)) return code;
    return std::nullopt;
}

// 1, 2, 3 ...: a record's number as the table writes it.
bool isRecordNumber(const QByteArray& cell) {
    if (cell.isEmpty() || cell.size() > 9 || cell.front() == '0') return false;
    return std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A line without its CR LF.
QString text(const QByteArray& line) {
    QByteArray bare = line;
    while (bare.endsWith('\n') || bare.endsWith('\r')) bare.chop(1);
    return QString::fromUtf8(bare);
}

// The next line of `file`, up to kMaxLineBytes; `tooLong` when it was longer and its rest was
// read past. False at the end.
bool boundedLine(QFile& file, QByteArray& line, bool& tooLong) {
    line.resize(kMaxLineBytes + 2);
    qint64 n = file.readLine(line.data(), line.size());
    if (n <= 0) {
        line.clear();
        return false;
    }
    line.resize(n);
    tooLong = false;
    if (line.endsWith('\n') || file.atEnd()) return true;
    tooLong = true;
    char rest[1 << 14];
    while ((n = file.readLine(rest, sizeof rest)) > 0)
        if (rest[n - 1] == '\n') break;
    return true;
}

constexpr std::int64_t kMsPerDay = 86400000;
// No local clock is more than 14 hours off UTC.
constexpr int kMaxOffsetMinutes = 14 * 60;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int daysInMonth(int y, int m) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

bool digits(const char* p, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

QStringList headerCells(const QString& whenKey, bool oneNaming) {
    QStringList cells{whenKey, QStringLiteral("wiring")};
    if (!oneNaming) return cells + readingColumns();
    for (int r = 0; r < kLiveFieldCount; ++r) cells << columnHeader(Reading(r));
    return cells;
}

// The index of the first cell where `line` differs from `header`; -1 where it is the same.
qsizetype firstDifference(const QStringList& line, const QStringList& header) {
    const qsizetype common = std::min(line.size(), header.size());
    for (qsizetype i = 0; i < common; ++i)
        if (line[i] != header[i]) return i;
    return line.size() == header.size() ? -1 : common;
}

}  // namespace

bool parseTime(const char* p, const char* end, std::int64_t& utcMs, int& offsetSeconds) {
    // yyyy-MM-ddTHH:mm:ss[.zzz](+hh:mm|-hh:mm|Z)
    if (end - p < 20) return false;
    int y, mo, d, h, mi, s, ms = 0;
    if (!digits(p, 4, y) || p[4] != '-' || !digits(p + 5, 2, mo) || p[7] != '-' ||
        !digits(p + 8, 2, d) || p[10] != 'T' || !digits(p + 11, 2, h) || p[13] != ':' ||
        !digits(p + 14, 2, mi) || p[16] != ':' || !digits(p + 17, 2, s))
        return false;
    const char* q = p + 19;
    if (q < end && *q == '.') {
        if (end - q < 4 || !digits(q + 1, 3, ms)) return false;
        q += 4;
    }
    int offsetMinutes = 0;
    if (end - q == 1 && *q == 'Z') {
        offsetMinutes = 0;
    } else if (end - q == 6 && (*q == '+' || *q == '-') && q[3] == ':') {
        int oh, om;
        if (!digits(q + 1, 2, oh) || !digits(q + 4, 2, om) || om > 59) return false;
        offsetMinutes = (oh * 60 + om) * (*q == '-' ? -1 : 1);
    } else {
        return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59 ||
        std::abs(offsetMinutes) > kMaxOffsetMinutes)
        return false;
    const std::int64_t local =
        daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * kMsPerDay +
        ((h * 60 + mi) * 60 + s) * std::int64_t{1000} + ms;
    offsetSeconds = offsetMinutes * 60;
    utcMs = local - std::int64_t{offsetSeconds} * 1000;
    return true;
}

std::optional<Decimal> readingValue(Reading r, const char* p, const char* end) {
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // Past 2^32 no field carries it: counting stops before the units could overflow.
    constexpr std::int64_t kPastAnyField = std::int64_t{1} << 33;
    std::int64_t units = 0;
    int scale = 0, count = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9' || units > kPastAnyField || scale > 8) return std::nullopt;
        units = units * 10 + (*p - '0');
        ++count;
        if (point) ++scale;
    }
    if (count == 0 || (point && scale == 0)) return std::nullopt;
    const Decimal value{negative ? -units : units, static_cast<std::uint8_t>(scale)};
    if (!fitsItsField(r, value)) return std::nullopt;
    return value;
}

Header readHeader(QByteArrayView line) {
    QStringList cells;
    for (const QByteArray& cell : line.toByteArray().split(',')) cells << QString::fromUtf8(cell);
    Header header;
    const QString& whenKey = cells.front();
    header.kind = whenKey == QLatin1String("time")     ? Header::liveLog
                  : whenKey == QLatin1String("record") ? Header::recordsTable
                                                       : Header::other;
    if (header.kind == Header::other) {
        header.column = 1;
        header.found = whenKey;
        return header;
    }
    // The naming the line follows further is the one it is told against.
    const QStringList named = headerCells(whenKey, false);
    const QStringList oneNamed = headerCells(whenKey, true);
    const qsizetype differs = firstDifference(cells, named);
    const qsizetype differsOne = firstDifference(cells, oneNamed);
    if (differs < 0 || differsOne < 0) {
        header.oneNaming = differs >= 0;
        return header;
    }
    header.oneNaming = differsOne > differs;
    const QStringList& expected = header.oneNaming ? oneNamed : named;
    const qsizetype at = std::max(differs, differsOne);
    header.column = static_cast<int>(at + 1);
    header.missing = at >= cells.size();
    header.found = cells.value(at);
    header.expected = expected.value(at);
    return header;
}

QString openRegularFile(const QString& path, QFile& file) {
    const QByteArray name = FileName::encode(path);
    // O_NONBLOCK: a FIFO without a writer would hold the open for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return LogReaderText::tr("cannot read %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool directory = S_ISDIR(st.st_mode);
        ::close(fd);
        return directory ? LogReaderText::tr("cannot read %1: it is a folder, not a log").arg(path)
                         : LogReaderText::tr(
                               "cannot read %1: it is not a regular file (a device, "
                               "FIFO or socket); give the log's file")
                               .arg(path);
    }
    ::fcntl(fd, F_SETFL, 0);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return LogReaderText::tr("cannot read %1: %2").arg(path, file.errorString());
    }
    return {};
}

ReadResult readRows(const QString& path, const std::function<bool(const Row&)>& take) {
    ReadResult result;
    QFile file;
    if (const QString error = openRegularFile(path, file); !error.isEmpty()) {
        result.status = ReadResult::unreadable;
        result.error = error;
        return result;
    }
    QByteArray line;
    bool tooLong = false;
    boundedLine(file, line, tooLong);
    if (line.startsWith(kByteOrderMark)) line.remove(0, 3);
    const QString headerText = tooLong ? QString() : text(line);
    const Header told = readHeader(headerText.toUtf8());
    if (told.kind == Header::other || told.column > 0) {
        result.status = ReadResult::notReadings;
        const QString where =
            told.kind == Header::other
                ? LogReaderText::tr("its first column is \"%1\", not time or record")
                      .arg(told.found.left(40))
            : told.expected.isEmpty()
                ? LogReaderText::tr("it has a column %1, \"%2\", that korvane does not write")
                      .arg(told.column)
                      .arg(told.found.left(40))
            : told.missing
                ? LogReaderText::tr("its column %1, \"%2\", is missing")
                      .arg(told.column)
                      .arg(told.expected)
                : LogReaderText::tr("its column %1 is \"%2\" where korvane writes \"%3\"")
                      .arg(told.column)
                      .arg(told.found.left(40), told.expected);
        result.error =
            LogReaderText::tr("%1 is neither a live log nor a records table of korvane (%2)")
                .arg(path, where);
        return result;
    }
    const QStringList header = cells(headerText);
    Row row;
    row.whenKey = header.value(0);
    // Each wiring's readings by the columns it names them in: a three-wire row's voltages are
    // Uab and Ucb; a log written before those columns holds them under U1 and U3.
    std::array<std::array<qsizetype, kLiveFieldCount>, 2> columns;
    for (const bool threeWire : {false, true}) {
        for (int r = 0; r < kLiveFieldCount; ++r) {
            const auto reading = static_cast<Reading>(r);
            qsizetype at = header.indexOf(
                readingColumn(reading, threeWire ? MeasFrame::wiring3L : MeasFrame::wiring3L1N));
            if (at < 0) at = header.indexOf(columnHeader(reading));
            columns[threeWire][r] = at;
        }
    }
    const auto skip = [&](const QString& why) {
        if (result.skipped++ == 0)
            result.firstSkipped =
                QStringLiteral("%1, line %2 (%3)").arg(path).arg(row.line).arg(why);
    };
    row.line = 1;
    while (boundedLine(file, line, tooLong)) {
        ++row.line;
        if (tooLong) {
            skip(LogReaderText::tr("longer than any row"));
            continue;
        }
        const QString bare = text(line);
        if (bare.isEmpty()) continue;
        const QStringList cell = cells(bare);
        if (cell.size() != header.size()) {
            skip(LogReaderText::tr("%1 cells, not %2").arg(cell.size()).arg(header.size()));
            continue;
        }
        const auto wiring = MeasFrame::wiringCode(cell.value(1).toStdString());
        if (!wiring) {
            skip(LogReaderText::tr("no wiring named '%1'").arg(cell.value(1)));
            continue;
        }
        row.when = cell.value(0);
        const QByteArray when = row.when.toUtf8();
        std::int64_t utcMs;
        int offsetSeconds;
        const bool isWhen =
            told.kind == Header::liveLog
                ? parseTime(when.constData(), when.constData() + when.size(), utcMs, offsetSeconds)
                : isRecordNumber(when);
        if (!isWhen) {
            skip((told.kind == Header::liveLog ? LogReaderText::tr("'%1' is no time")
                                               : LogReaderText::tr("'%1' is no record number"))
                     .arg(row.when.left(40)));
            continue;
        }
        row.reply = NumericReply{};
        row.reply.wiring = *wiring;
        const auto& column = columns[*wiring == MeasFrame::wiring3L];
        QString bad;
        for (int r = 0; r < kLiveFieldCount && bad.isEmpty(); ++r) {
            if (column[r] < 0) continue;
            const QString value = cell.value(column[r]);
            if (value.isEmpty()) continue;
            if (r == rdVoltageSequence || r == rdCurrentSequence) {
                const auto code = sequenceNamed(value);
                if (!code) bad = value;
                (r == rdVoltageSequence ? row.reply.voltageSequence : row.reply.currentSequence) =
                    code;
            } else {
                const QByteArray number = value.toUtf8();
                row.reply.value[r] = readingValue(Reading(r), number.constData(),
                                                  number.constData() + number.size());
                if (!row.reply.value[r]) bad = value;
            }
        }
        if (!bad.isEmpty()) {
            skip(LogReaderText::tr("'%1' is no reading the instrument sends").arg(bad.left(40)));
            continue;
        }
        if (!take(row)) {
            result.status = ReadResult::stopped;
            return result;
        }
        ++result.rows;
    }
    return result;
}

}  // namespace ReadingsCsv
