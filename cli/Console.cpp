#include "Console.h"

#include <cstdio>

#include "export/NewFile.h"

namespace {

bool progressOpen = false;
bool stdoutLost = false;
bool stderrLost = false;

bool writeLine(std::FILE* stream, const QString& text) {
    Console::endProgress();
    // File names in the text keep their bytes, also those that are not UTF-8.
    const bool written = std::fprintf(stream, "%s\n", FileName::encode(text).constData()) >= 0;
    return std::fflush(stream) == 0 && written;
}

}  // namespace

namespace Console {

void progress(const QString& line) {
    if (stderrLost) return;
    const bool written = std::fprintf(stderr, "\r%s", FileName::encode(line).constData()) >= 0;
    stderrLost = std::fflush(stderr) != 0 || !written;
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
    if (writeLine(stdout, line)) return true;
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
