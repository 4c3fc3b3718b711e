#include "ReadingsCsv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
    close();
    path_ = path;
    const QByteArray name = FileName::encode(path);
    if (append) {
        fd_ = ::open(name.constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 && errno != ENOENT) return newFileError(path, errno);
    }
    if (fd_ < 0) {
        // O_EXCL refuses an existing name at the moment of creation, a dangling link included.
        fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) return newFileError(path, errno);
    }
    end_ = ::lseek(fd_, 0, SEEK_END);
    const QByteArray header = ReadingsCsv::liveHeader();
    if (end_ > 0) {
        QByteArray first(header.size(), '\0');
        const ssize_t n = ::pread(fd_, first.data(), first.size(), 0);
        if (n != first.size() || first != header) {
            close();
            return QStringLiteral(
                       "%1 is not a live log of these columns; it was left as it is. Choose "
                       "another name.")
                .arg(path);
        }
        return {};
    }
    return appendLine(header);
}

QString LiveCsvLog::write(const QDateTime& time, const NumericReply& reply) {
    if (fd_ < 0) return QStringLiteral("The live log is not open.");
    return appendLine(ReadingsCsv::liveRow(time, reply));
}

QString LiveCsvLog::appendLine(const QByteArray& line) {
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n =
            ::pwrite(fd_, line.constData() + written, line.size() - written, end_ + written);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : EIO;
        // A part of a line is no row: the file is cut back to end with its last complete one.
        const bool cutBack = ::ftruncate(fd_, end_) == 0;
        close();
        return newFileError(path_, error) +
               (cutBack ? QStringLiteral(" The live log stopped after its last complete row.")
                        : QStringLiteral(" The live log stopped; its last row is incomplete."));
    }
    end_ += written;
    return {};
}

void LiveCsvLog::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
