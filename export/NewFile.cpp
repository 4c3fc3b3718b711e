#include "NewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxAttempts = 1000;
// Room in a file name for what the temporary file adds: ".", ".xxxxxxx.part".
constexpr int kMaxBaseBytes = 200;

// Temporary files the signal handler removes. Plain memory and atomics only:
// the handler may run at any moment.
enum SlotState : int { kFree, kWriting, kArmed, kRemoved };
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
constexpr int kSlots = 16;
Slot partSlots[kSlots];
struct sigaction previousInt, previousTerm;

void onSignal(int sig, siginfo_t* info, void* context) {
    removeTemporaryFiles();
    const struct sigaction& previous = sig == SIGINT ? previousInt : previousTerm;
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        // Ends the program as the signal would have, once this handler returns.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    }
}

void installSignalCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (auto [sig, previous] : {std::pair{SIGINT, &previousInt}, {SIGTERM, &previousTerm}}) {
            ::sigaction(sig, nullptr, previous);
            // An ignored signal stays ignored (a program started in the background).
            if (previous->sa_handler != SIG_IGN) ::sigaction(sig, &action, nullptr);
        }
    });
}

int claimSlot(const QByteArray& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (partSlots[i].state.compare_exchange_strong(free, kWriting)) {
            std::memcpy(partSlots[i].path, path.constData(), path.size() + 1);
            partSlots[i].state.store(kArmed);
            return i;
        }
    }
    return -1;  // more files at once than slots: written without that protection
}

void releaseSlot(int slot) {
    if (slot >= 0) partSlots[slot].state.store(kFree);
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void appendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void removeTemporaryFiles() {
    const int savedErrno = errno;
    for (Slot& slot : partSlots) {
        int armed = kArmed;
        if (slot.state.compare_exchange_strong(armed, kRemoved)) ::unlink(slot.path);
    }
    errno = savedErrno;
}

QString FileName::decode(const QByteArray& name) {
    QString out;
    out.reserve(name.size());
    const auto* s = reinterpret_cast<const unsigned char*>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out += QChar(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        char32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07, smallest = 0x10000;
        }
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            valid = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        valid = valid && cp >= smallest && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) {
            out += QChar(char16_t(0xDC00 + lead));
            ++i;
        } else {
            if (cp >= 0x10000) {
                out += QChar(QChar::highSurrogate(cp));
                out += QChar(QChar::lowSurrogate(cp));
            } else {
                out += QChar(char16_t(cp));
            }
            i += length;
        }
    }
    return out;
}

QByteArray FileName::encode(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out += char(u - 0xDC00);
        } else {
            appendUtf8(out, QChar::isSurrogate(u) ? char32_t(0xFFFD) : char32_t(u));
        }
    }
    return out;
}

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
            return QStringLiteral("%1 already exists; it was left as it is.").arg(path);
        case ENOENT:
            return QStringLiteral("Cannot save %1: the folder %2 does not exist.")
                .arg(path, folder);
        case ENOTDIR:
            return QStringLiteral("Cannot save %1: %2 is not a folder.").arg(path, folder);
        case EACCES:
        case EPERM:
            return QStringLiteral("Cannot save %1: permission denied in the folder %2.")
                .arg(path, folder);
        case EROFS:
            return QStringLiteral("Cannot save %1: the folder %2 is on a read-only file system.")
                .arg(path, folder);
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral(
                       "Cannot save %1: no space left on the device (free some space and save "
                       "again).")
                .arg(path);
        case ENAMETOOLONG:
            return QStringLiteral("Cannot save %1: the name is too long.").arg(path);
        case EINTR:
            return QStringLiteral("Saving %1 was interrupted; nothing was written.").arg(path);
        default:
            return QStringLiteral("Cannot save %1: %2.").arg(path, systemText(error));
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
    installSignalCleanup();
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        path_ = folder + '.' + base + '.' +
                QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        // Armed before the file exists, so that a signal never misses it.
        slot_ = claimSlot(path_);
        // 0666: the umask decides, as for any new file.
        fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        error_ = errno;
        releaseSlot(std::exchange(slot_, -1));
        if (error_ != EEXIST) return;
    }
}

PartFile::~PartFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        if (!path_.isEmpty()) ::unlink(path_.constData());
    }
    releaseSlot(slot_);
}

int PartFile::moveTo(const QString& target) {
    if (fd_ < 0) return error_;
    if (slot_ >= 0 && partSlots[slot_].state.load() == kRemoved) return EINTR;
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
    releaseSlot(std::exchange(slot_, -1));
    return 0;
}

SavedFile writeNewFile(const QString& path, const std::function<bool(QFileDevice& out)>& fill,
                       const NextName& nextName) {
    PartFile part(path);
    if (!part.isOpen()) return {{}, newFileError(path, part.error())};
    {
        QFile out;
        if (!out.open(part.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return {{}, QStringLiteral("Cannot save %1: %2").arg(path, out.errorString())};
        errno = 0;
        if (!fill(out) || !out.flush()) {
            const int error = errno;
            return {{},
                    error ? newFileError(path, error)
                          : QStringLiteral("Cannot save %1: %2").arg(path, out.errorString())};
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

QString openNewFile(QFile& file, const QString& path) {
    // O_EXCL refuses an existing name at the moment of creation, a dangling link included.
    const int fd =
        ::open(FileName::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return newFileError(path, errno);
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) return {};
    ::close(fd);
    return QStringLiteral("Cannot save %1: %2").arg(path, file.errorString());
}
