#include "Console.h"

#include <cstdio>

#include "export/NewFile.h"

namespace {

bool progressOpen = false;

void writeLine(std::FILE* stream, const QString& text) {
    Console::endProgress();
    // File names in the text keep their bytes, also those that are not UTF-8.
    std::fprintf(stream, "%s\n", FileName::encode(text).constData());
    std::fflush(stream);
}

}  // namespace

namespace Console {

void progress(const QString& line) {
    std::fprintf(stderr, "\r%s", FileName::encode(line).constData());
    std::fflush(stderr);
    progressOpen = true;
}

void endProgress() {
    if (!progressOpen) return;
    progressOpen = false;
    std::fputc('\n', stderr);
}

void message(const QString& text) {
    writeLine(stderr, QStringLiteral("korvane-cli: ") + text);
}

void print(const QString& line) {
    writeLine(stdout, line);
}

void installMessageHandler() {
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { writeLine(stderr, text); });
}

}  // namespace Console
