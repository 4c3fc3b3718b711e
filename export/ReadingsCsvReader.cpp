// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingsCsvReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <array>

#include "meas/Formatter.h"

namespace ReadingsCsv {

namespace {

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

}  // namespace

ReadResult readRows(const QString& path, const std::function<bool(const Row&)>& take) {
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadResult::unreadable;
        result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    const QStringList header = cells(text(file.readLine()));
    Row row;
    row.whenKey = header.value(0);
    if ((row.whenKey != "time" && row.whenKey != "record") || header.value(1) != "wiring") {
        result.status = ReadResult::notReadings;
        result.error = QStringLiteral(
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
    row.line = 1;
    while (!file.atEnd()) {
        ++row.line;
        const QString line = text(file.readLine());
        if (line.isEmpty()) continue;
        const QStringList cell = cells(line);
        const auto wiring = MeasFrame::wiringCode(cell.value(1).toStdString());
        if (!wiring) {
            result.status = ReadResult::badRow;
            result.error = QStringLiteral("%1, line %2: no wiring named '%3'")
                               .arg(path)
                               .arg(row.line)
                               .arg(cell.value(1));
            return result;
        }
        row.when = cell.value(0);
        row.reply = NumericReply{};
        row.reply.wiring = *wiring;
        const auto& column = columns[*wiring == MeasFrame::wiring3L];
        for (int r = 0; r < kLiveFieldCount; ++r) {
            if (column[r] < 0) continue;
            const QString value = cell.value(column[r]);
            if (r == rdVoltageSequence)
                row.reply.voltageSequence = sequenceNamed(value);
            else if (r == rdCurrentSequence)
                row.reply.currentSequence = sequenceNamed(value);
            else
                row.reply.value[r] = decimal(value);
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
