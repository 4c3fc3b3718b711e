// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File names are bytes here. A name that is not valid UTF-8 keeps each byte
// that does not decode as U+DC80..U+DCFF, so it comes back byte for byte.

#include <QByteArray>
#include <QString>

namespace FileName {
QString decode(const QByteArray& name);
QByteArray encode(const QString& name);
}  // namespace FileName
