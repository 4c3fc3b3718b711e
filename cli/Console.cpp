// SPDX-License-Identifier: GPL-3.0-or-later
#include "Console.h"

#include <unistd.h>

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

bool writeTimedOut() {
    return timedOut;
}

QString outputStopped(const QString& command) {
    if (!timedOut && lastWriteError == ENOSPC)
        return QStringLiteral("the disk that standard output goes to is full; %1 stopped")
            .arg(command);
    return timedOut ? QStringLiteral("standard output took nothing for %1 s; %2 stopped")
                          .arg(writeTimeoutSeconds)
                          .arg(command)
                    : QStringLiteral("standard output was closed; %1 stopped").arg(command);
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
