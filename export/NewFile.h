// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// New files, whole or not at all and never over an existing one: the content
// is written to a temporary file beside its name and moved there only when it
// is complete. When another program or a second save takes the name at the
// last moment, the next free name is taken instead, so nothing is lost. The
// temporary file is removed on every failure, also when SIGINT or SIGTERM
// ends the program while it is being written (StopSignals.h).

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>
#include <functional>

// The paths here are file names as FileName::decode gives them.
#include "FileNameCodec.h"

// True when anything has that name, a dangling symbolic link included.
bool nameTaken(const QString& path);
// Makes the folder and the missing folders above it; false (errno set) when it cannot.
bool makeFolder(const QString& path);
// The folder a path names a file in ("." for a bare name).
QString folderOf(const QString& path);

// The text for failure `error` (an errno value) in making `path`.
QString newFileError(const QString& path, int error);
// Why no new file can be made at `path`, checked before any work is done for
// it; empty when it can.
QString checkNewFile(const QString& path);

// "records-2.csv", "records-3.csv", ...: the first free one after "records.csv".
QString nextFreeName(const QString& path);
using NextName = std::function<QString(const QString& taken)>;

// The content of a new file while it is being written.
class PartFile {
  public:
    // Makes an empty temporary file beside `target`, with the umask's permissions.
    explicit PartFile(const QString& target);
    ~PartFile();  // removes it unless it was moved to its name
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int error() const { return error_; }  // why it could not be made (errno)
    int fd() const { return fd_; }
    const QByteArray& path() const { return path_; }

    // Gives the file the name `target` unless something has that name. Returns
    // 0, EEXIST for a taken name (the file stays, ready for another name),
    // EINTR when a signal removed it, or the errno of another failure.
    int moveTo(const QString& target);

  private:
    QByteArray path_;
    int fd_ = -1;
    int error_ = 0;
    int slot_ = -1;  // where the signal handler finds it
};

struct SavedFile {
    QString path;   // where the file landed, empty on failure
    QString error;  // what went wrong, for the operator
};

// Adds `bytes` to the open file `fd` at `end`, where its last whole line ends: whole or not at
// all. With `durable`, the bytes are also flushed to the disk and the file's size checked. On a
// failure the file is cut back to `end`; the errno of the failure is returned (0 on success),
// and `cutBack` says whether the cut succeeded.
int appendWhole(int fd, qint64 end, const QByteArray& bytes, bool durable, bool* cutBack = nullptr);

// Writes the new file `path`; `fill` writes the content and returns false
// when writing failed. When `path` is taken at the moment of the move,
// `nextName` gives the name to try next.
SavedFile writeNewFile(const QString& path, const std::function<bool(QFileDevice& out)>& fill,
                       const NextName& nextName = nextFreeName);
