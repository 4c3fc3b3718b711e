// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingsCsv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "NewFile.h"
#include "ReadingsCsvReader.h"
#include "records/RecordGrid.h"

namespace ReadingsCsv {

namespace {

// A reading goes to the column its wiring names it by; the others of the row stay empty,
// as does what the wiring does not measure.
QStringList readingCells(const NumericReply& reply) {
    static const QStringList columns = readingColumns();
    QStringList cells(columns.size());
    for (int r = 0; r < kLiveFieldCount; ++r) {
        const auto reading = static_cast<Reading>(r);
        if (!measuredIn(reading, reply.wiring)) continue;
        cells[columns.indexOf(readingColumn(reading, reply.wiring))] = reply.text(reading);
    }
    return cells;
}

}  // namespace

QByteArray line(const QStringList& cells, Quote quote) {
    QByteArray out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        QByteArray cell = cells[i].toUtf8();
        if (quote == Quote::every || cell.contains(',') || cell.contains('"') ||
            cell.contains('\r') || cell.contains('\n')) {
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

bool writeGrid(const RecordGrid& grid, const std::function<bool(const QByteArray& line)>& put) {
    QStringList cells;
    for (int r = 0; r < grid.rowCount(); ++r) {
        cells.clear();
        for (int c = 1; c < grid.colCount(); ++c) cells << grid.text(c, r);
        if (!put(line(cells, Quote::every))) return false;
    }
    return true;
}

QString isoTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    // Written digit by digit: a log or a payload takes one per reading, and a format string
    // is parsed at every call.
    char text[] = "0000-00-00T00:00:00.000+00:00";
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    put(11, clock.hour(), 2);
    put(14, clock.minute(), 2);
    put(17, clock.second(), 2);
    put(20, clock.msec(), 3);
    text[23] = offsetMinutes < 0 ? '-' : '+';
    put(24, magnitude / 60, 2);
    put(27, magnitude % 60, 2);
    return QString::fromLatin1(text, sizeof text - 1);
}

}  // namespace ReadingsCsv

namespace {

QString systemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString LiveCsvLog::open(const QString& path, Existing existing) {
    close();
    path_ = path;
    repaired_.clear();
    const QByteArray name = FileName::encode(path);
    if (existing != Existing::Refuse) {
        // O_NONBLOCK: a FIFO without a reader would hold the open for ever.
        fd_ = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) return takeExisting(existing == Existing::Repair);
        if (errno != ENOENT)
            return QStringLiteral("Cannot add to %1: %2.").arg(path, systemWords(errno));
    }
    // O_EXCL refuses an existing name at the moment of creation, a dangling link included.
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return newFileError(path, errno);
    end_ = 0;
    return appendLine(ReadingsCsv::liveHeader());
}

QString LiveCsvLog::takeExisting(bool repair) {
    lfOnly_ = false;
    const auto refuse = [this](const QString& why) {
        close();
        return QStringLiteral("%1 %2; it was left as it is.").arg(path_, why);
    };
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return refuse(QStringLiteral("cannot be read: %1").arg(systemWords(errno)));
    // Only a file can be read to its end and cut back: a FIFO, a terminal or a pipe cannot.
    if (!S_ISREG(st.st_mode)) return refuse(QStringLiteral("is not a regular file"));
    ::fcntl(fd_, F_SETFL, 0);

    qint64 lines = 0;
    qint64 size = 0;
    qint64 completeEnd = 0;  // just after the last line end
    char chunk[1 << 16];
    for (ssize_t n; (n = ::pread(fd_, chunk, sizeof chunk, size)) != 0; size += n) {
        if (n < 0) return refuse(QStringLiteral("cannot be read: %1").arg(systemWords(errno)));
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') continue;
            ++lines;
            completeEnd = size + i + 1;
        }
    }
    // Only a log of these columns is added to or cut back, also when its header is cut short,
    // starts with a byte-order mark or ends its lines with LF alone; rows added then end as
    // the file's own lines do.
    QByteArray header = ReadingsCsv::liveHeader();
    header.chop(2);
    constexpr char kBom[] = "\xEF\xBB\xBF";
    QByteArray first(std::min<qint64>(size, header.size() + 5), '\0');
    if (::pread(fd_, first.data(), first.size(), 0) != first.size())
        return refuse(QStringLiteral("cannot be read: %1").arg(systemWords(errno)));
    if (first.startsWith(kBom)) first.remove(0, 3);
    const qsizetype firstEnd = first.indexOf('\n');
    if (firstEnd >= 0) {
        first.truncate(firstEnd);
        lfOnly_ = !first.endsWith('\r');
    }
    if (first.endsWith('\r')) first.chop(1);
    if (firstEnd >= 0 ? first != header : !header.startsWith(first))
        return refuse(QStringLiteral("is not a live log of these columns")) +
               QStringLiteral(" Choose another name.");
    if (completeEnd < size) {
        if (!repair)
            return refuse(QStringLiteral("ends in an incomplete line %1 (it has no line end); "
                                         "--repair cuts the log back to its last complete row")
                              .arg(lines + 1));
        if (::ftruncate(fd_, completeEnd) != 0)
            return refuse(QStringLiteral("cannot be cut back: %1").arg(systemWords(errno)));
        repaired_ = QStringLiteral("%1: cut off the incomplete line %2 (%3 bytes)")
                        .arg(path_)
                        .arg(lines + 1)
                        .arg(size - completeEnd);
    }
    end_ = completeEnd;
    return end_ == 0 ? appendLine(ReadingsCsv::liveHeader()) : QString();
}

QString LiveCsvLog::write(const QDateTime& time, const NumericReply& reply) {
    if (fd_ < 0) return QStringLiteral("The live log is not open.");
    // A row written into a file that no name reaches any more would be lost unseen.
    if (!stillNamed()) {
        close();
        return QStringLiteral(
                   "%1 is gone (deleted, moved, or its file system unmounted); the live log "
                   "stopped.")
            .arg(path_);
    }
    return appendLine(ReadingsCsv::liveRow(time, reply));
}

QString LiveCsvLog::appendLine(const QByteArray& crlfLine) {
    QByteArray line = crlfLine;
    if (lfOnly_ && line.endsWith("\r\n")) line.remove(line.size() - 2, 1);
    bool cutBack = true;
    if (const int error = appendWhole(fd_, end_, line, false, &cutBack); error != 0) {
        close();
        return newFileError(path_, error) +
               (cutBack ? QStringLiteral(" The live log stopped after its last complete row.")
                        : QStringLiteral(" The live log stopped; its last row is incomplete."));
    }
    end_ += line.size();
    return {};
}

bool LiveCsvLog::stillNamed() const {
    struct stat open, named;
    return ::fstat(fd_, &open) == 0 && open.st_nlink > 0 &&
           ::stat(FileName::encode(path_).constData(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void LiveCsvLog::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

QString KeptTable::refuse(const QString& why) {
    close();
    return QStringLiteral("%1 %2; it was left as it is.").arg(path_, why);
}

QString KeptTable::open(const QString& path) {
    close();
    path_ = path;
    last_ = 0;
    lastRow_.clear();
    const QByteArray name = FileName::encode(path);
    // Only a regular file is opened: a FIFO would hold the read for ever, a device never end.
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return QStringLiteral("cannot read %1: %2").arg(path, systemWords(errno));
    if (S_ISDIR(st.st_mode)) return refuse(QStringLiteral("is a folder, not a records table"));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral(
            "is not a regular file (a device, FIFO or socket), not a records table"));
    fd_ = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return QStringLiteral("cannot add to %1: %2").arg(path, systemWords(errno));
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(QStringLiteral("is not a regular file, not a records table"));
    ::fcntl(fd_, F_SETFL, 0);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        return refuse(QStringLiteral("is being continued by another download"));

    const QByteArray header = ReadingsCsv::tableHeader();
    const QString notATable = QStringLiteral(
        "is no records table of korvane-cli download (its first line is not the table's "
        "header)");
    QByteArray line;
    qint64 lineNo = 0;
    qint64 at = 0;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(QStringLiteral("cannot be read: %1").arg(systemWords(errno)));
        if (n == 0) break;
        at += n;
        for (const char* p = chunk; p < chunk + n;) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', chunk + n - p));
            const char* stop = newline ? newline + 1 : chunk + n;
            line.append(p, stop - p);
            p = stop;
            if (line.size() > ReadingsCsv::kMaxLineBytes)
                return refuse(
                    lineNo == 0
                        ? notATable
                        : QStringLiteral("has a line %1 longer than any row").arg(lineNo + 1));
            if (!newline) break;
            if (++lineNo == 1) {
                if (line != header) return refuse(notATable);
            } else if (line.left(line.indexOf(',')).toInt() != last_ + 1) {
                return refuse(QStringLiteral("holds no record %1 in line %2 (a table holds "
                                             "records 1, 2, 3 ... in order)")
                                  .arg(last_ + 1)
                                  .arg(lineNo));
            } else {
                ++last_;
                lastRow_ = line;
            }
            line.clear();
        }
    }
    if (lineNo == 0) return refuse(notATable);
    if (!line.isEmpty())
        return refuse(
            QStringLiteral("ends in an incomplete line %1 (it has no line end)").arg(lineNo + 1));
    end_ = at;
    return {};
}

KeptTable::Appended KeptTable::append(const QByteArray& rows) {
    Appended result;
    if (fd_ < 0) {
        result.error = EBADF;
        return result;
    }
    // Rows are written where the last whole row ends, never over what another program added.
    struct stat st;
    if (::fstat(fd_, &st) != 0 || st.st_size != end_) {
        result.error = EBUSY;
        return result;
    }
    result.error = appendWhole(fd_, end_, rows, true, &result.cutBack);
    if (result.error == 0) end_ += rows.size();
    return result;
}

void KeptTable::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
