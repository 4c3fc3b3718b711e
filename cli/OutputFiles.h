// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The new files a command writes, told on stderr: checked before any work is done for them
// (a download may take hours, a report reads a week's log), and where they landed.

#include <QString>

// True, told, when no new file can be made at `path`; false for an empty path.
bool refuseTarget(const QString& path);
// False, told, when the file did not land under the name asked for.
bool landedAsAsked(const QString& asked, const QString& landed);
