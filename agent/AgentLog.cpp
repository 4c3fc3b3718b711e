// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/AgentLog.h"

#include <sys/stat.h>

#include <QDateTime>
#include <cstdio>

#include "export/ReadingsCsv.h"

namespace {

// systemd names the journal's stream in JOURNAL_STREAM ("DEVICE:INODE"); stderr is the
// journal only while it is still that stream, not after a redirection.
bool toJournal() {
    static const bool journal = [] {
        const QByteArray stream = qgetenv("JOURNAL_STREAM");
        struct stat info {};
        if (stream.isEmpty() || ::fstat(2, &info) != 0) return false;
        return stream == QByteArray::number(static_cast<qulonglong>(info.st_dev)) + ':' +
                             QByteArray::number(static_cast<qulonglong>(info.st_ino));
    }();
    return journal;
}

void line(int priority, const char* level, const QString& text) {
    // The journal keeps the time and reads the level from "<N>"; elsewhere both are written.
    const QByteArray head =
        toJournal() ? '<' + QByteArray::number(priority) + '>'
                    : ReadingsCsv::isoTime(QDateTime::currentDateTime()).toUtf8() + ' ' + level;
    // One write per line, so lines of a crash or of another writer never interleave.
    const QByteArray out = head + text.toUtf8().replace('\n', ' ') + '\n';
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

void AgentLog::error(const QString& text) {
    line(3, "error: ", text);
}
void AgentLog::warning(const QString& text) {
    line(4, "warning: ", text);
}
void AgentLog::info(const QString& text) {
    line(6, "", text);
}
