// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingsCsvReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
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

// "-230.15" as the exact decimal the log wrote; nothing for an empty or foreign cell.
std::optional<Decimal> decimal(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch()) return std::nullopt;
    const qsizetype point = text.indexOf(u'.');
    const auto scale = static_cast<std::uint8_t>(point < 0 ? 0 : text.size() - point - 1);
    QString digits = text;
    digits.remove(u'.');
    bool ok = false;
    const qint64 units = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return Decimal{units, scale};
}

std::optional<MeasFrame::PhaseSequenceCode> sequenceNamed(const QString& word) {
    for (const auto code : {MeasFrame::seqPositive, MeasFrame::seqInverse, MeasFrame::seqStatic})
        if (word == PhaseSequence(code)) return code;
    return std::nullopt;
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

}  // namespace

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
    const QStringList header = tooLong ? QStringList() : cells(text(line));
    Row row;
    row.whenKey = header.value(0);
    if ((row.whenKey != "time" && row.whenKey != "record") || header.value(1) != "wiring") {
        result.status = ReadResult::notReadings;
        result.error = LogReaderText::tr(
                           "%1 is neither a live log nor a records table of korvane (its first "
                           "columns are not time or record, and wiring)")
                           .arg(path);
        return result;
    }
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
            } else if (!(row.reply.value[r] = decimal(value))) {
                bad = value;
            }
        }
        if (!bad.isEmpty()) {
            skip(LogReaderText::tr("'%1' is no reading").arg(bad.left(40)));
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
