#include "NewFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QString missingFolder(const QString& path, const QString& folder) {
    return QStringLiteral("Cannot save %1: the folder %2 does not exist.").arg(path, folder);
}

QString alreadyExists(const QString& path) {
    return QStringLiteral("%1 already exists; it was left as it is.").arg(path);
}

}  // namespace

QString writeNewFile(const QString& path, const std::function<bool(QFileDevice& out)>& fill) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) return missingFolder(path, folder);
    if (target.exists()) return alreadyExists(path);
    QTemporaryFile part(
        QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!part.open())
        return QStringLiteral("Cannot write in %1: %2").arg(folder, part.errorString());
    if (!fill(part) || !part.flush())
        return QStringLiteral("Cannot write %1: %2").arg(path, part.errorString());
    // The rename refuses an existing name, also one that appeared meanwhile.
    if (!part.rename(path)) return alreadyExists(path);
    part.setAutoRemove(false);
    return {};
}

QString openNewFile(QFile& file, const QString& path) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) return missingFolder(path, folder);
    file.setFileName(path);
    // NewOnly refuses an existing name at the moment of creation, a dangling link included.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return {};
    if (target.exists() || target.isSymLink()) return alreadyExists(path);
    return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
}
