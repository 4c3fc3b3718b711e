// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeptTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileNameCodec.h"
#include "NewFile.h"
#include "ReadingsCsv.h"
#include "ReadingsCsvReader.h"

namespace {

QString systemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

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
