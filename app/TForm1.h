// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: builds its controls from the design, forwards clicks to
// the form logic and shows the control states and link texts it is told of.

#include <QMainWindow>
#include <QStringList>
#include <map>

#include "FormLogic.h"
#include "export/WorkbookExport.h"
#include "records/RecordDownload.h"

class LiveLogItem;
class PhasorWindow;
class QTimer;
class SaveFeedback;
class TrendsWindow;

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // Runs FormCreate and starts the session's timers.
    explicit TForm1(InstrumentSession& session, QWidget* parent = nullptr);

    FormLogic& logic() { return logic_; }
    RecordGridModel& grid() { return session_.grid; }
    RecordDownload& download() { return session_.download; }
    WorkbookExport& workbookExport() { return export_; }
    // Hands a saved workbook to the spreadsheet program; false when none could be started.
    std::function<bool(const QString& path)> showWorkbook;
    // Windows and the log beyond the panel, fed with every live reply.
    LiveLogItem& liveLog() { return *liveLog_; }
    PhasorWindow& phasorWindow() { return *phasor_; }
    TrendsWindow& trendsWindow() { return *trends_; }

    // The toolbar buttons; the menu items of the same caption run them too.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();

  signals:
    // The window now shows the new states of these controls.
    void controlsShown(const QStringList& names);

  private:
    void createControls(QWidget* client);
    void createMenu();
    void connectHandlers();
    void setTabOrders();
    void showControls(const QStringList& names);
    void showTexts();
    void paceChanges();
    void showChanges();
    void SaveDateToExcel();
    void showHints();
    template <typename W>
    W* control(const char* name) const;

    InstrumentSession& session_;
    const Link& link_;
    FormLogic logic_;
    WorkbookExport export_;
    SaveFeedback* saveFeedback_ = nullptr;
    QTimer* showTimer_ = nullptr;
    LiveLogItem* liveLog_ = nullptr;
    PhasorWindow* phasor_ = nullptr;
    TrendsWindow* trends_ = nullptr;
    std::map<QString, QWidget*> widgets_;
    std::map<QString, const ControlDesign*> designs_;
    std::map<QString, QString> shownTexts_;  // the texts the program last put in the edit boxes
    int shownMessageWrites_ = 0;             // the writes of the message line shown so far
};
