// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFiles.h"

#include "Console.h"
#include "export/NewFile.h"

bool refuseTarget(const QString& path) {
    if (path.isEmpty()) return false;
    const QString problem = checkNewFile(path);
    if (problem.isEmpty()) return false;
    Console::message(problem);
    return true;
}

bool landedAsAsked(const QString& asked, const QString& landed) {
    if (landed.isEmpty() || landed == asked) return !landed.isEmpty();
    Console::message(
        QStringLiteral("%1 was taken meanwhile; saved as %2 instead").arg(asked, landed));
    return false;
}
