// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The File menu's "Site report…": the report of live logs the operator chooses, written as a
// PDF beside the first log and opened, or told where it went. The numbers are read on a
// thread of their own, so the window keeps answering while a week's log is read.

#include <QAction>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

#include "report/SiteReport.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QThread;

// What the report says of its site: the title, the nominal voltage and frequency, the site,
// the instrument and who measured, as korvane-cli report takes them.
class SiteReportDialog : public QDialog {
    Q_OBJECT
  public:
    // Shows `last`; an empty title stands for `defaultTitle`, the first log's name.
    SiteReportDialog(const Report::ReportOptions& last, const QString& defaultTitle,
                     QWidget* parent = nullptr);

    // The answers; none while the nominal voltage is no voltage the report takes.
    std::optional<Report::ReportOptions> options() const;
    // Accepts only answers the report takes, else says what to put right.
    void accept() override;

  private:
    QLineEdit *title_, *nominal_, *site_, *instrument_, *operator_;
    QComboBox* frequency_;
    QLabel* problem_;
};

class SiteReportItem : public QObject {
    Q_OBJECT
  public:
    // Adds the item to `menu` before `before`; `window` parents its dialogs.
    SiteReportItem(QMenu* menu, QAction* before, QWidget* window);
    ~SiteReportItem() override;

    QAction* action() const { return action_; }
    // LOG-report.pdf beside the first log (the next free name when it is taken).
    static QString pdfPathFor(const QString& log);

    // Replaced by tests: the logs to report on (empty: cancelled), what the report says of its
    // site (none: cancelled; `firstLog` names the default title), the PDF viewer (false when
    // none could be started), and a message with the folder it concerns.
    std::function<QStringList()> chooseLogs;
    std::function<std::optional<Report::ReportOptions>(const QString& firstLog)> askOptions;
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
    // The answers given last, offered again for the next report of this run.
    Report::ReportOptions lastOptions_;
};
