// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The File menu's "Log live readings…": while checked, every reply shown on the live panel
// becomes a row of a CSV file in ~/Korvane.

#include <QAction>
#include <QDateTime>
#include <functional>

#include "export/ReadingsCsv.h"

class QMenu;

class LiveLogItem : public QObject {
    Q_OBJECT
  public:
    // Adds the item to `menu` before `before`; `window` parents its dialogs.
    LiveLogItem(QMenu* menu, QAction* before, QWidget* window);

    QAction* action() const { return action_; }
    // A reply the live panel shows.
    void liveReply(const NumericReply& reply, const QDateTime& at = QDateTime::currentDateTime());

    // The file being logged to, empty while no log runs, and the rows it got.
    QString path() const { return log_.isOpen() ? log_.path() : QString(); }
    int rows() const { return rows_; }

    // ~/Korvane/Live-YYYYMMDD-HHMMSS.csv for a log started at `now`.
    static QString defaultPath(const QDateTime& now);

    // Replaced by tests: the file to log to (empty: cancelled), and a message with the folder
    // it concerns, which the operator can open from it.
    std::function<QString(const QString& proposed)> choosePath;
    std::function<void(const QString& text, const QString& folder)> tell;

  signals:
    // A log started or stopped, or got a row.
    void changed();

  private:
    void toggled(bool on);
    void stop(const QString& why);

    QWidget* window_;
    QAction* action_;
    LiveCsvLog log_;
    int rows_ = 0;
};
