// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What korvane-cli prints on the terminal. A message never continues the line
// of an unfinished progress bar, and file names come out byte for byte. A
// closed stdout or stderr (EPIPE) ends nothing: what cannot be written is
// dropped, and the progress bar stops.

#include <QByteArray>
#include <QString>
#include <functional>

namespace Console {

// Redraws the progress line on stderr; it stays open for the next redraw.
void progress(const QString& line);
// Ends an open progress line, as when the work it shows is done.
void endProgress();
// "korvane-cli: text" on stderr, on a line of its own.
void message(const QString& text);
// One line on stdout; false when it did not get there.
bool print(const QString& line);
// True once a line meant for stdout was lost.
bool outputLost();
// The longest a write to stdout or stderr may block, as when the reader of a pipe
// stopped reading: the write then fails as a closed one does. 0 waits for ever.
void setWriteTimeout(int seconds);
// Runs `write`, which prints to stdout or stderr, within the write timeout; its result.
bool withinWriteTimeout(const std::function<bool()>& write);
// Why what was meant for stdout did not get there: "standard output was closed", "the disk that
// standard output goes to is full", or its reader took nothing for the write timeout.
QString outputFailure();
// outputFailure() and that `command` stopped printing.
QString outputStopped(const QString& command);
// Writes `bytes` to stdout within the write timeout; false when they did not get there.
bool writeOut(const QByteArray& bytes);
// What --help and --version ask for: `text` on stdout and exit code 0, or, told, 1 when it
// did not get there.
int answer(const QString& text, const QString& option);
// Qt's own warnings start on a line of their own too.
void installMessageHandler();

}  // namespace Console
