// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: builds its controls from the design, forwards clicks to
// the form logic and shows the control states and link texts it is told of.

#include <QColor>
#include <QMainWindow>
#include <QStringList>
#include <map>

#include "FormLogic.h"
#include "export/WorkbookExport.h"
#include "records/RecordDownload.h"

class LiveLogItem;
class PhasorWindow;
class QScrollArea;
class QTimer;
class SaveFeedback;
class SerialComm;
class TrendsWindow;
class WindowStatus;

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
    // The designed controls' area, at its designed size inside a scroll area.
    QWidget* designArea() const { return client_; }
    WindowStatus& status() { return *status_; }

    // Adds the Port menu over the ports of `comm`, the serial component of the session.
    void offerPorts(SerialComm& comm);

    // Replaced by tests: a question with yes or no (true: go on), the file a Save As writes
    // (empty: cancelled), and what opens the manual (false: it could not be opened).
    std::function<bool(const QString& question)> confirm;
    std::function<QString(const QString& proposed)> chooseSavePath;
    std::function<bool(const QString& path)> openManual;
    // Where the installed manual is.
    static QString manualPath();

    // The toolbar buttons; the menu items of the same caption run them too.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    // File > Save As…: the workbook Save writes, into a file the operator names.
    void saveAs();
    // File > Continue Read and the status bar's button.
    void continueRead();
    // The status bar's Cancel: ends a running Read as a page change does, keeping its records.
    void cancelRead();

  signals:
    // The window now shows the new states of these controls.
    void controlsShown(const QStringList& names);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls(QWidget* client);
    void createShortcuts();
    void fitToScreen();
    bool mayQuit();
    // Asks before a page change ends a running Read; true when it may.
    bool mayLeaveRecords();
    void showFirstSteps();
    void showManual();
    WorkbookExport::Source saveSource();
    // Why Save and Save As write nothing for `source`; empty when they may.
    QString saveRefusal(const WorkbookExport::Source& source) const;
    void boxOfOurs(const QString& text);
    void createMenu();
    void connectHandlers();
    void setTabOrders();
    void showControls(const QStringList& names);
    void showTexts();
    void paceChanges();
    void showChanges();
    void SaveDateToExcel();
    void showHints();
    void showStatus();
    void showMessageLine();
    struct Colours {
        QColor text, fill;
    };
    // The colours control `name` shows with now: its text, and its fill or what lies behind it.
    Colours coloursOf(const QString& name) const;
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
    QWidget* client_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    WindowStatus* status_ = nullptr;
    QAction* continueItem_ = nullptr;
    bool unsavedRecords_ = false;  // records came since the last save or Clear
    bool quitting_ = false;        // Exit asked already
    QString whyNoRead_;            // told when Read was pressed and could not start
    std::map<QString, QWidget*> widgets_;
    std::map<QString, const ControlDesign*> designs_;
    std::map<QString, QString> shownTexts_;  // the texts the program last put in the edit boxes
    int shownMessageWrites_ = 0;             // the writes of the message line shown so far
};
