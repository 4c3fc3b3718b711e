// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

std::function<bool(const QString& folder)> openFolder = [](const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
};

void showWithFolder(QWidget* parent, const QString& text, const QString& folder,
                    const QString& objectName) {
    QString shown = text;
    bool offerFolder = true;
    for (;;) {
        // Only boxes of the program's own additions tell where a file went: titled with its name.
        QMessageBox box(QMessageBox::Information,
                        QCoreApplication::translate("FolderBox", "Korvane Plus"), shown,
                        QMessageBox::Ok, parent);
        box.setObjectName(objectName);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPushButton* open =
            offerFolder ? box.addButton(QCoreApplication::translate("FolderBox", "Open Folder"),
                                        QMessageBox::ActionRole)
                        : nullptr;
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
        if (!open || box.clickedButton() != open || openFolder(folder)) return;
        // The same box again, with what the button could not do and the path to go there.
        shown = text + QCoreApplication::translate(
                           "FolderBox",
                           "\n\nNo file manager could be started to open the folder. "
                           "Its path, to copy:\n%1")
                           .arg(QDir::toNativeSeparators(folder));
        offerFolder = false;
    }
}
