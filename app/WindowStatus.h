// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The status bar below the designed window: the port in use or why no instrument is connected,
// the live log, and a running Read with its progress, time left and Cancel, or Continue Read
// after a Read that a lost port or an unconfirmed record ended.

#include <QElapsedTimer>
#include <QObject>
#include <map>

#include "records/DownloadPace.h"
#include "session/InstrumentSession.h"

class LiveLogItem;
class StatusLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

class WindowStatus : public QObject {
    Q_OBJECT
  public:
    WindowStatus(QStatusBar* bar, InstrumentSession& session, LiveLogItem& log);

    // The one port the scan probes, empty for all of them.
    void setChosenPort(const QString& port);
    // Shows what changed in the session's state (the view, the download).
    void refresh();
    // Said in the status bar until the next Read starts.
    void tell(const QString& text);
    // Takes `text` back, if it is still what is told.
    void untell(const QString& text);
    // Said where nothing is told, until it is taken back with an empty text.
    void hint(const QString& text);

    QString portText() const;
    // Every text the status bar shows, whole and with the log's full path, a paragraph each.
    QString details() const;

  signals:
    void cancelRequested();
    void continueRequested();

  private:
    void portChanged(int slot, const PortNote& note);
    void showPort();
    void showLog();
    void showDownload();
    void showTold();

    InstrumentSession& session_;
    LiveLogItem& log_;
    StatusLabel* port_;
    StatusLabel* log_label_;
    QProgressBar* progress_;
    StatusLabel* told_;
    QPushButton* cancel_;
    QPushButton* continue_;
    QString told_text_;
    QString hint_;
    QString chosenPort_;
    // A port was chosen while no instrument answered: what it answers is the news, not the
    // port that choice let go.
    bool probingChosen_ = false;
    // What each slot of the scan with a port behind it found while no instrument answered.
    std::map<int, PortNote> reasons_;
    DownloadPace pace_;
    QElapsedTimer clock_;
    bool wasDownloading_ = false;
};
