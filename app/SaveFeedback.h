// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the main window shows around a save: the wait cursor and, for a records
// grid, a progress bar over the message line while the workbook is written,
// then the box that tells how it went, or where the workbook is when no
// spreadsheet program could show it.

#include <QObject>
#include <QString>

class QProgressBar;
class QWidget;
class WorkbookExport;

class SaveFeedback : public QObject {
    Q_OBJECT
  public:
    // Shows what `exporter` tells; the progress bar lies on `client`, the boxes
    // belong to `window`, which owns this.
    SaveFeedback(WorkbookExport& exporter, QWidget* client, QWidget* window);

    // Before a save: the wait cursor comes up.
    void saveStarts();
    // After it: the cursor and the progress bar go, and a workbook that no
    // spreadsheet program could show is told of.
    void saveEnded();
    // The saved workbook `path` could not be shown: no spreadsheet program could be started.
    void notShown(const QString& path);

  private:
    void showExportProgress(int done, int total);
    void endExportFeedback();
    void showWhereSaved(const QString& path);

    QWidget* window_;
    QProgressBar* exportProgress_ = nullptr;
    bool exportBusy_ = false;  // the wait cursor is up
    QString unshownWorkbook_;  // saved, but no spreadsheet program could show it
};
