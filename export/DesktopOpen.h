// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hands a saved file to the desktop's program for its type.

#include <QString>

// False when no program could be started for files of `mimeType`.
bool openWithDesktop(const QString& path, const char* mimeType);
