#include "ReadingsCsv.h"

#include <QFileInfo>

#include "NewFile.h"

namespace ReadingsCsv {

namespace {

QStringList readingColumns() {
    QStringList columns;
    for (const char* column : kReadingColumns) columns << QString::fromLatin1(column);
    return columns;
}

QStringList readingCells(const NumericReply& reply) {
    QStringList cells;
    for (int r = 0; r < kLiveFieldCount; ++r) cells << reply.text(static_cast<Reading>(r));
    return cells;
}

}  // namespace

QByteArray line(const QStringList& cells) {
    QByteArray out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        QByteArray cell = cells[i].toUtf8();
        if (cell.contains(',') || cell.contains('"') || cell.contains('\r') ||
            cell.contains('\n')) {
            cell.replace('"', "\"\"");
            cell = '"' + cell + '"';
        }
        out += cell;
    }
    return out + "\r\n";
}

QByteArray liveHeader() {
    return line(QStringList{"time", "wiring"} + readingColumns());
}

QByteArray liveRow(const QDateTime& time, const NumericReply& reply) {
    return line(QStringList{isoTime(time), reply.wiringText()} + readingCells(reply));
}

QByteArray tableHeader() {
    return line(QStringList{"record", "wiring"} + readingColumns());
}

QByteArray tableRow(int recordNo, const NumericReply& reply) {
    return line(QStringList{QString::number(recordNo), reply.wiringText()} + readingCells(reply));
}

QString isoTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offsetMinutes < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace ReadingsCsv

QString LiveCsvLog::open(const QString& path, bool append) {
    file_.close();
    path_ = path;
    const QByteArray header = ReadingsCsv::liveHeader();
    if (append && QFileInfo::exists(path)) {
        QFile existing(path);
        if (!existing.open(QIODevice::ReadOnly))
            return QStringLiteral("Cannot read %1: %2").arg(path, existing.errorString());
        const QByteArray first = existing.read(header.size());
        if (!first.isEmpty() && first != header)
            return QStringLiteral(
                       "%1 is not a live log of these columns; it was left as it is. Choose "
                       "another name.")
                .arg(path);
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
            return QStringLiteral("Cannot write %1: %2").arg(path, file_.errorString());
        if (!first.isEmpty()) return {};
    } else {
        const QString error = openNewFile(file_, path);
        if (!error.isEmpty()) return error;
    }
    if (file_.write(header) != header.size() || !file_.flush()) {
        const QString why = QStringLiteral("Cannot write %1: %2").arg(path, file_.errorString());
        file_.close();
        return why;
    }
    return {};
}

QString LiveCsvLog::write(const QDateTime& time, const NumericReply& reply) {
    if (!file_.isOpen()) return QStringLiteral("The live log is not open.");
    const QByteArray row = ReadingsCsv::liveRow(time, reply);
    if (file_.write(row) == row.size() && file_.flush()) return {};
    const QString why = QStringLiteral("Cannot write %1: %2; the live log stopped.")
                            .arg(path_, file_.errorString());
    file_.close();
    return why;
}
