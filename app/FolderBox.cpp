// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderBox.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "AboutTexts.h"

void showWithFolder(QWidget* parent, const QString& text, const QString& folder,
                    const QString& objectName) {
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kApplicationTitle), text,
                    QMessageBox::Ok, parent);
    box.setObjectName(objectName);
    QPushButton* openFolder = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == openFolder) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
