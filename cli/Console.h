#pragma once

// What korvane-cli prints on the terminal. A message never continues the line
// of an unfinished progress bar, and file names come out byte for byte.

#include <QString>

namespace Console {

// Redraws the progress line on stderr; it stays open for the next redraw.
void progress(const QString& line);
// Ends an open progress line, as when the work it shows is done.
void endProgress();
// "korvane-cli: text" on stderr, on a line of its own.
void message(const QString& text);
// One line on stdout.
void print(const QString& line);
// Qt's own warnings start on a line of their own too.
void installMessageHandler();

}  // namespace Console
