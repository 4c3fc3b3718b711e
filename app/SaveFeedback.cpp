// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveFeedback.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <utility>

#include "AboutTexts.h"
#include "FolderBox.h"
#include "export/NewFile.h"
#include "export/WorkbookExport.h"

SaveFeedback::SaveFeedback(WorkbookExport& exporter, QWidget* client, QWidget* window)
    : QObject(window), window_(window) {
    // Shown over the message line while a records grid is being saved.
    exportProgress_ = new QProgressBar(client);
    exportProgress_->setGeometry(8, 628, 801, 32);
    exportProgress_->hide();
    exporter.showMessage = [this](const QString& text) {
        endExportFeedback();
        QMessageBox box(QMessageBox::NoIcon, shownText(kApplicationTitle), text, QMessageBox::Ok);
        box.exec();
    };
    exporter.showError = [this](const QString& text) {
        endExportFeedback();
        QMessageBox::critical(window_, shownText(kApplicationTitle), text);
    };
    exporter.progress = [this](int done, int total) { showExportProgress(done, total); };
}

void SaveFeedback::saveStarts() {
    unshownWorkbook_.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    exportBusy_ = true;
}

void SaveFeedback::saveEnded() {
    endExportFeedback();
    if (!unshownWorkbook_.isEmpty()) showWhereSaved(unshownWorkbook_);
}

void SaveFeedback::notShown(const QString& path) {
    unshownWorkbook_ = path;
}

// The progress bar and the wait cursor go before any message box comes up.
void SaveFeedback::endExportFeedback() {
    exportProgress_->hide();
    if (std::exchange(exportBusy_, false)) QApplication::restoreOverrideCursor();
}

// No spreadsheet program could show the workbook: the operator is told where it is.
void SaveFeedback::showWhereSaved(const QString& path) {
    showWithFolder(window_,
                   tr("The workbook was saved as\n%1\n\nNo spreadsheet program could be "
                      "started to show it.")
                       .arg(QDir::toNativeSeparators(path)),
                   folderOf(path), QStringLiteral("SavedWhere"));
}

// Painted at once: the export lets no other event run until it is done.
void SaveFeedback::showExportProgress(int done, int total) {
    exportProgress_->setRange(0, total);
    exportProgress_->setValue(done);
    exportProgress_->setFormat(tr("Saving the records: %p%"));
    exportProgress_->show();
    exportProgress_->raise();
    exportProgress_->repaint();
}
