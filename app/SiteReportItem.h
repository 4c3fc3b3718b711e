// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The File menu's "Site report…": the report of live logs the operator chooses, written as a
// PDF beside the first log and opened, or told where it went. The numbers are read on a
// thread of their own, so the window keeps answering while a week's log is read.

#include <QAction>
#include <QStringList>
#include <functional>

class QMenu;
class QThread;

class SiteReportItem : public QObject {
    Q_OBJECT
  public:
    // Adds the item to `menu` before `before`; `window` parents its dialogs.
    SiteReportItem(QMenu* menu, QAction* before, QWidget* window);
    ~SiteReportItem() override;

    QAction* action() const { return action_; }
    // LOG-report.pdf beside the first log (the next free name when it is taken).
    static QString pdfPathFor(const QString& log);

    // Replaced by tests: the logs to report on (empty: cancelled), the PDF viewer (false when
    // none could be started), and a message with the folder it concerns.
    std::function<QStringList()> chooseLogs;
    std::function<bool(const QString& pdf)> open;
    std::function<void(const QString& text, const QString& folder)> tell;

  signals:
    // The report is done: the PDF's path, empty when none was written.
    void finished(const QString& pdf);

  private:
    void start();

    QWidget* window_;
    QAction* action_;
    QThread* worker_ = nullptr;
};
