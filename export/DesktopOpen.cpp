// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopOpen.h"

#include <QDir>
#include <QProcess>

bool openWithDesktop(const QString& path, const char* mimeType) {
#if defined(Q_OS_WIN)
    Q_UNUSED(mimeType);
    return QProcess::startDetached(QStringLiteral("cmd"),
                                   {"/c", "start", "", QDir::toNativeSeparators(path)});
#elif defined(Q_OS_MACOS)
    Q_UNUSED(mimeType);
    return QProcess::startDetached(QStringLiteral("open"), {path});
#else
    // xdg-open starts even when no program takes the type: ask for one first.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {"query", "default", QString::fromLatin1(mimeType)});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit ||
        query.exitCode() != 0 || query.readAllStandardOutput().trimmed().isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
#endif
}
