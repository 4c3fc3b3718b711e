#include "NewFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

QString writeNewFile(const QString& path, const std::function<bool(QFileDevice& out)>& fill) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Cannot save %1: the folder %2 does not exist.").arg(path, folder);
    if (target.exists())
        return QStringLiteral("%1 already exists; it was left as it is.").arg(path);
    QTemporaryFile part(
        QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!part.open())
        return QStringLiteral("Cannot write in %1: %2").arg(folder, part.errorString());
    if (!fill(part) || !part.flush())
        return QStringLiteral("Cannot write %1: %2").arg(path, part.errorString());
    // The rename refuses an existing name, also one that appeared meanwhile.
    if (!part.rename(path))
        return QStringLiteral("%1 already exists; it was left as it is.").arg(path);
    part.setAutoRemove(false);
    return {};
}
