#pragma once

// Creates a file that must not exist yet, whole or not at all: the content is
// written to a temporary file beside it and moved to its name only if that
// name is still free, so nothing is ever overwritten or left half-written.

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <functional>

// Returns an error text the operator can act on, or an empty text on success.
// `fill` writes the content; it returns false when writing failed.
QString writeNewFile(const QString& path, const std::function<bool(QFileDevice& out)>& fill);

// Opens `file` on `path` for writing as a file that did not exist before, for content that
// grows while it is written (a log). Returns an error text, or empty once it is open.
QString openNewFile(QFile& file, const QString& path);
