// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "export/NewFile.h"

namespace {

bool progressOpen = false;
bool stdoutLost = false;
bool stderrLost = false;
int writeTimeoutSeconds = 0;
bool timedOut = false;
int lastWriteError = 0;  // errno of the last write that failed

// Rings only to make a blocked write return.
void interruptWrite(int) {}

bool writeLine(std::FILE* stream, const QString& text) {
    Console::endProgress();
    return Console::withinWriteTimeout([&] {
        // File names in the text keep their bytes, also those that are not UTF-8.
        const bool written = std::fprintf(stream, "%s\n", FileName::encode(text).constData()) >= 0;
        return std::fflush(stream) == 0 && written;
    });
}

}  // namespace

namespace Console {

void setWriteTimeout(int seconds) {
    writeTimeoutSeconds = seconds;
}

bool withinWriteTimeout(const std::function<bool()>& write) {
    // Without SA_RESTART the alarm makes a blocked write fail with EINTR.
    static const bool alarmReady = [] {
        struct sigaction action {};
        action.sa_handler = interruptWrite;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGALRM, &action, nullptr) == 0;
    }();
    errno = 0;
    if (!alarmReady || writeTimeoutSeconds <= 0) {
        const bool written = write();
        if (!written) lastWriteError = errno;
        return written;
    }
    ::alarm(static_cast<unsigned>(writeTimeoutSeconds));
    const bool written = write();
    const int error = errno;
    ::alarm(0);
    if (!written) lastWriteError = error;
    if (!written && error == EINTR) timedOut = true;
    return written;
}

QString outputFailure() {
    if (timedOut)
        return QStringLiteral("standard output took nothing for %1 s").arg(writeTimeoutSeconds);
    if (lastWriteError == ENOSPC || lastWriteError == EDQUOT)
        return QStringLiteral("the disk that standard output goes to is full");
    return QStringLiteral("standard output was closed");
}

QString outputStopped(const QString& command) {
    return QStringLiteral("%1; %2 stopped").arg(outputFailure(), command);
}

bool writeOut(const QByteArray& bytes) {
    const bool written = withinWriteTimeout([&] {
        if (std::fflush(stdout) != 0) return false;
        // In pieces a pipe takes whole or not at all: a write to a reader that stopped reading
        // then blocks whole, and the alarm ends it, where a longer one would be resumed.
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + at,
                                      std::min<qsizetype>(PIPE_BUF, bytes.size() - at));
            if (n < 0) return false;
            at += n;
        }
        return true;
    });
    if (!written) stdoutLost = true;
    return written;
}

int answer(const QString& text, const QString& option) {
    if (writeOut(text.toLocal8Bit())) return 0;
    message(outputStopped(option));
    return 1;
}

void progress(const QString& line) {
    if (stderrLost) return;
    stderrLost = !withinWriteTimeout([&] {
        const bool written = std::fprintf(stderr, "\r%s", FileName::encode(line).constData()) >= 0;
        return std::fflush(stderr) == 0 && written;
    });
    progressOpen = !stderrLost;
}

void endProgress() {
    if (!progressOpen) return;
    progressOpen = false;
    std::fputc('\n', stderr);
}

void message(const QString& text) {
    writeLine(stderr, QStringLiteral("korvane-cli: ") + text);
}

bool print(const QString& line) {
    // A reader that stopped reading is not waited for again at every line.
    if (!timedOut && writeLine(stdout, line)) return true;
    stdoutLost = true;
    return false;
}

bool outputLost() {
    return stdoutLost;
}

void installMessageHandler() {
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { writeLine(stderr, text); });
}

}  // namespace Console
