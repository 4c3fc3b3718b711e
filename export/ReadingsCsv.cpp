// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingsCsv.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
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

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct LiveLogText {
    Q_DECLARE_TR_FUNCTIONS(LiveCsvLog)
};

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
            return LiveLogText::tr("Cannot add to %1: %2.").arg(path, systemWords(errno));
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
        return LiveLogText::tr("%1 %2; it was left as it is.").arg(path_, why);
    };
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return refuse(LiveLogText::tr("cannot be read: %1").arg(systemWords(errno)));
    // Only a file can be read to its end and cut back: a FIFO, a terminal or a pipe cannot.
    if (!S_ISREG(st.st_mode)) return refuse(LiveLogText::tr("is not a regular file"));
    ::fcntl(fd_, F_SETFL, 0);

    qint64 lines = 0;
    qint64 size = 0;
    qint64 completeEnd = 0;  // just after the last line end
    char chunk[1 << 16];
    for (ssize_t n; (n = ::pread(fd_, chunk, sizeof chunk, size)) != 0; size += n) {
        if (n < 0) return refuse(LiveLogText::tr("cannot be read: %1").arg(systemWords(errno)));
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
        return refuse(LiveLogText::tr("cannot be read: %1").arg(systemWords(errno)));
    if (first.startsWith(kBom)) first.remove(0, 3);
    const qsizetype firstEnd = first.indexOf('\n');
    if (firstEnd >= 0) {
        first.truncate(firstEnd);
        lfOnly_ = !first.endsWith('\r');
    }
    if (first.endsWith('\r')) first.chop(1);
    if (firstEnd >= 0 ? first != header : !header.startsWith(first))
        return refuse(LiveLogText::tr("is not a live log of these columns")) +
               LiveLogText::tr(" Choose another name.");
    if (completeEnd < size) {
        // Not shown: only korvane-cli adds to an existing log; the window starts a new one.
        if (!repair)
            return refuse(QStringLiteral("ends in an incomplete line %1 (it has no line end); "
                                         "--repair cuts the log back to its last complete row")
                              .arg(lines + 1));
        if (::ftruncate(fd_, completeEnd) != 0)
            return refuse(LiveLogText::tr("cannot be cut back: %1").arg(systemWords(errno)));
        repaired_ = LiveLogText::tr("%1: cut off the incomplete line %2 (%3 bytes)")
                        .arg(path_)
                        .arg(lines + 1)
                        .arg(size - completeEnd);
    }
    end_ = completeEnd;
    return end_ == 0 ? appendLine(ReadingsCsv::liveHeader()) : QString();
}

QString LiveCsvLog::write(const QDateTime& time, const NumericReply& reply) {
    if (fd_ < 0) return LiveLogText::tr("The live log is not open.");
    // A row written into a file that no name reaches any more would be lost unseen.
    if (!stillNamed()) {
        close();
        return LiveLogText::tr(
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
               (cutBack ? LiveLogText::tr(" The live log stopped after its last complete row.")
                        : LiveLogText::tr(" The live log stopped; its last row is incomplete."));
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
