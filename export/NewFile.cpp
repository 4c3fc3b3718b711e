// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <utility>

#include "StopSignals.h"

namespace {

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct NewFileText {
    Q_DECLARE_TR_FUNCTIONS(NewFile)
};

constexpr int kMaxAttempts = 1000;
// Room in a file name for what the temporary file adds: ".", ".xxxxxxx.part".
constexpr int kMaxBaseBytes = 200;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

bool nameTaken(const QString& path) {
    struct stat st;
    return ::lstat(FileName::encode(path).constData(), &st) == 0;
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool makeFolder(const QString& path) {
    const QByteArray bytes = FileName::encode(path);
    for (qsizetype slash = bytes.indexOf('/', 1); slash > 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0777);
    if (::mkdir(bytes.constData(), 0777) == 0) return true;
    struct stat st;
    if (errno == EEXIST && ::stat(bytes.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        errno = ENOTDIR;
    return errno == EEXIST;
}

QString newFileError(const QString& path, int error) {
    const QString folder = folderOf(path);
    switch (error) {
        case EEXIST:
            return NewFileText::tr("%1 already exists; it was left as it is.").arg(path);
        case ENOENT:
            return NewFileText::tr("Cannot save %1: the folder %2 does not exist.")
                .arg(path, folder);
        case ENOTDIR:
            return NewFileText::tr("Cannot save %1: %2 is not a folder.").arg(path, folder);
        case EACCES:
        case EPERM:
            return NewFileText::tr("Cannot save %1: permission denied in the folder %2.")
                .arg(path, folder);
        case EROFS:
            return NewFileText::tr("Cannot save %1: the folder %2 is on a read-only file system.")
                .arg(path, folder);
        case ENOSPC:
        case EDQUOT:
            return NewFileText::tr(
                       "Cannot save %1: no space left on the device (free some space and save "
                       "again).")
                .arg(path);
        case ENAMETOOLONG:
            return NewFileText::tr("Cannot save %1: the name is too long.").arg(path);
        case EINTR:
            return NewFileText::tr("Saving %1 was interrupted; nothing was written.").arg(path);
        default:
            return NewFileText::tr("Cannot save %1: %2.").arg(path, systemText(error));
    }
}

QString checkNewFile(const QString& path) {
    struct stat st;
    if (::lstat(FileName::encode(path).constData(), &st) == 0) return newFileError(path, EEXIST);
    if (errno != ENOENT) return newFileError(path, errno);
    // A trial temporary file: the folder exists and takes new files.
    const PartFile trial(path);
    return trial.isOpen() ? QString() : newFileError(path, trial.error());
}

QString nextFreeName(const QString& path) {
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= nameStart) dot = path.size();  // no extension, or a name that starts with a dot
    for (int n = 2;; ++n) {
        const QString name = path.left(dot) + QStringLiteral("-%1").arg(n) + path.mid(dot);
        if (!nameTaken(name)) return name;
    }
}

PartFile::PartFile(const QString& target) {
    const QByteArray bytes = FileName::encode(target);
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray folder = bytes.left(slash + 1);
    const QByteArray base = bytes.mid(slash + 1).left(kMaxBaseBytes);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        path_ = folder + '.' + base + '.' +
                QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        // Armed before the file exists, so that a signal never misses it.
        slot_ = StopSignals::armRemoval(path_);
        // 0666: the umask decides, as for any new file.
        fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        error_ = errno;
        StopSignals::disarmRemoval(std::exchange(slot_, -1));
        if (error_ != EEXIST) return;
    }
}

PartFile::~PartFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        if (!path_.isEmpty()) ::unlink(path_.constData());
    }
    StopSignals::disarmRemoval(slot_);
}

int PartFile::moveTo(const QString& target) {
    if (fd_ < 0) return error_;
    if (StopSignals::removedBySignal(slot_)) return EINTR;
    // On the disk before it has its name: after a crash the name holds the whole file or nothing.
    if (::fsync(fd_) != 0 && errno != EINVAL) return errno;
    const QByteArray to = FileName::encode(target);
    if (::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system without that flag: link() refuses a taken name just as well.
        if (::link(path_.constData(), to.constData()) != 0) return errno;
        ::unlink(path_.constData());
    }
    path_.clear();  // moved: nothing left to remove
    StopSignals::disarmRemoval(std::exchange(slot_, -1));
    return 0;
}

int appendWhole(int fd, qint64 end, const QByteArray& bytes, bool durable, bool* cutBack) {
    if (cutBack) *cutBack = true;
    qsizetype written = 0;
    int error = 0;
    while (written < bytes.size() && error == 0) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + written, bytes.size() - written, end + written);
        if (n > 0)
            written += n;
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    // A file system may tell a full disk only when the data goes to the disk.
    if (error == 0 && durable && ::fdatasync(fd) != 0 && errno != EINVAL) error = errno;
    struct stat st;
    if (error == 0 && durable) {
        if (::fstat(fd, &st) != 0)
            error = errno;
        else if (st.st_size != end + bytes.size())
            error = EIO;  // another writer added to it meanwhile
    }
    if (error == 0) return 0;
    // A part of a line is no row: the file ends with its last whole one again.
    const bool cut = ::ftruncate(fd, end) == 0;
    if (cutBack) *cutBack = cut;
    return error;
}

SavedFile writeNewFile(const QString& path, const std::function<bool(QFileDevice& out)>& fill,
                       const NextName& nextName) {
    PartFile part(path);
    if (!part.isOpen()) return {{}, newFileError(path, part.error())};
    {
        QFile out;
        if (!out.open(part.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return {{}, NewFileText::tr("Cannot save %1: %2").arg(path, out.errorString())};
        errno = 0;
        if (!fill(out) || !out.flush()) {
            const int error = errno;
            return {{},
                    error ? newFileError(path, error)
                          : NewFileText::tr("Cannot save %1: %2").arg(path, out.errorString())};
        }
    }
    QString target = path;
    for (int attempt = 1;; ++attempt) {
        const int error = part.moveTo(target);
        if (error == 0) return {target, {}};
        if (error != EEXIST || !nextName || attempt == kMaxAttempts)
            return {{}, newFileError(target, error)};
        target = nextName(target);
    }
}
