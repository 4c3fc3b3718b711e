// SPDX-License-Identifier: GPL-3.0-or-later
#include "TForm1.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "AboutTexts.h"
#include "ButtonPictures.h"
#include "CommandHints.h"
#include "DesignedWidgets.h"
#include "LiveLogItem.h"
#include "PhasorWindow.h"
#include "RecordsView.h"
#include "SaveFeedback.h"
#include "SiteReportItem.h"
#include "TrendsWindow.h"
#include "export/XlsxApplication.h"

namespace {

// During a download the grid and the message line are shown at most 20 times a
// second: showing every record would cost more than the record itself.
constexpr int kShowIntervalMs = 50;

// Values from before a loss or silence: grey on light grey, whatever their own colours.
const QColor kStaleText(128, 128, 128);
const QColor kStaleFill(224, 224, 224);

}  // namespace

TForm1::TForm1(InstrumentSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session), link_(session.link), logic_(session), export_([this] {
          return std::make_unique<XlsxApplication>([this](const QString& path) {
              if (!showWorkbook(path)) saveFeedback_->notShown(path);
          });
      }) {
    showWorkbook = XlsxApplication::openWithDesktop;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kFormCaption));
    setWindowIcon(programIcon());

    auto* client = new QWidget(this);
    client->setFont(designFont(kWindowFont, kWindowFont.height));
    QPalette palette;
    palette.setColor(QPalette::Window, colour(kWindowColour));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour(kWindowFont.colour));
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    createMenu();
    createControls(client);
    setTabOrders();
    connectHandlers();

    logic_.controlsChanged = [this](const QStringList& names) { showControls(names); };
    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    showTimer_->setInterval(kShowIntervalMs);
    connect(showTimer_, &QTimer::timeout, this, &TForm1::showChanges);
    session_.grid.holdChanges(true);
    connect(&session_.grid, &RecordGridModel::changesWaiting, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::portChanged, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::healthChanged, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::recordTotal, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::downloadNews, this, &TForm1::paceChanges);
    QStringList all;
    for (const auto& [name, widget] : widgets_) all << name;
    showControls(all);
    showTexts();
    // Only readings: a stored record that came after its download ended shows on the panel alone.
    connect(&session_, &InstrumentSession::liveReading, this, [this](const LiveReading& reading) {
        liveLog_->liveReply(reading.readings, reading.receivedAt);
        phasor_->liveReply(reading.readings, reading.receivedAt);
        trends_->liveReply(reading.readings, reading.receivedAt);
    });
    connect(&session_, &InstrumentSession::liveStopped, trends_, &TrendsWindow::breakLines);
    logic_.FormCreate();
    auto* records = control<RecordsView>("StringGrid1");
    records->setGridModel(&session_.grid);
    session_.grid.initgrid();
    records->initgrid();
    session_.driveTimers();

    saveFeedback_ = new SaveFeedback(export_, client, this);

    // Fixed places: resizing moves nothing, so only the first size matters.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

template <typename W>
W* TForm1::control(const char* name) const {
    return qobject_cast<W*>(widgets_.at(QString::fromLatin1(name)));
}

void TForm1::createControls(QWidget* client) {
    for (const ControlDesign& design : formDesign()) {
        QWidget* parent = design.parent ? widgets_.at(QString::fromLatin1(design.parent)) : client;
        QWidget* widget = makeWidget(design, parent);
        const QString name = QString::fromLatin1(design.name);
        widget->setObjectName(name);
        widget->resize(design.width, design.height);
        widgets_[name] = widget;
        designs_[name] = &design;
    }
}

void TForm1::createMenu() {
    auto addItem = [this](QMenu* menu, const char* name, const char* caption,
                          void (TForm1::*handler)()) {
        QAction* item = menu->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("Date1"));
    file->setToolTipsVisible(true);
    addItem(file, "exit1", "Read", &TForm1::BitBtn1Click);
    addItem(file, "read1", "Save", &TForm1::BitBtn2Click)->setShortcut(QKeySequence::Save);
    addItem(file, "Clear1", "Clear", &TForm1::BitBtn3Click);
    // Ctrl+Q, the desktops' Quit, whatever the platform theme offers.
    addItem(file, "Exit2", "Exit", &TForm1::BitBtn5Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    liveLog_ = new LiveLogItem(file, file->actions().last(), this);
    new SiteReportItem(file, file->actions().last(), this);
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("View1"));
    phasor_ = new PhasorWindow([this] { return link_.health(); }, this);
    trends_ = new TrendsWindow(this);
    const std::pair<QWidget*, QKeySequence> windows[] = {
        {phasor_, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {trends_, QKeySequence(Qt::CTRL | Qt::Key_T)},
    };
    for (const auto& [window, shortcut] : windows) {
        QAction* item = view->addAction(window->windowTitle());
        item->setObjectName(window->objectName() + QStringLiteral("Item"));
        item->setShortcut(shortcut);
        connect(item, &QAction::triggered, window, [shown = window] {
            shown->show();
            shown->raise();
            shown->activateWindow();
        });
    }
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    addItem(help, "About1", "AboutSoftWare", &TForm1::BitBtn4Click);
}

void TForm1::connectHandlers() {
    auto onClick = [this](const char* button, auto handler) {
        connect(control<QAbstractButton>(button), &QAbstractButton::clicked, this, handler);
    };
    onClick("BitBtn1", &TForm1::BitBtn1Click);
    onClick("BitBtn2", &TForm1::BitBtn2Click);
    onClick("BitBtn3", &TForm1::BitBtn3Click);
    onClick("BitBtn4", &TForm1::BitBtn4Click);
    onClick("BitBtn5", &TForm1::BitBtn5Click);
    onClick("Button1", [this] { logic_.Button1Click(); });
    onClick("Button2", [this] { logic_.Button2Click(); });
    onClick("Button4", [this] { logic_.Button4Click(); });
    onClick("Button5", [this] { logic_.Button5Click(); });
    onClick("Button3", [this] { control<QPlainTextEdit>("Memo1")->clear(); });
    onClick("Button6", [this] { control<QPlainTextEdit>("Memo2")->clear(); });
    // A radio button's handler runs when it becomes selected, not on a
    // click on the one already selected.
    auto onSelect = [this](const char* radio, void (FormLogic::*handler)()) {
        connect(control<QAbstractButton>(radio), &QAbstractButton::toggled, this,
                [this, handler](bool selected) {
                    if (selected) (logic_.*handler)();
                });
    };
    onSelect("RadioButton1", &FormLogic::RadioButton1Click);
    onSelect("RadioButton2", &FormLogic::RadioButton2Click);
}

void TForm1::setTabOrders() {
    std::vector<QWidget*> chain;
    auto collect = [&](auto& self, const char* parent) -> void {
        std::vector<const ControlDesign*> stops;
        for (const ControlDesign& d : formDesign())
            if (d.tabOrder != kNoTabStop && qstrcmp(d.parent, parent) == 0) stops.push_back(&d);
        std::sort(stops.begin(), stops.end(),
                  [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
        for (const ControlDesign* d : stops) {
            QWidget* widget = widgets_.at(QString::fromLatin1(d->name));
            if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget);
            self(self, d->name);
        }
    };
    collect(collect, nullptr);
    for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void TForm1::showControls(const QStringList& names) {
    for (const QString& name : names) {
        QWidget* widget = widgets_.at(name);
        const ControlDesign& design = *designs_.at(name);
        const ControlState& state = logic_.control(name);

        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(state.caption);
            label->setToolTip(state.hint);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(state.caption);
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            group->setTitle(state.caption);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            memo->setPlainText(state.caption);

        // The records grid is placed by initgrid, not by the design.
        if (design.kind != Kind::Grid) widget->move(design.left, state.top);
        const QColor fill = state.greyed ? kStaleFill : colour(state.background);
        if (design.font.face != Face::Parent) {
            widget->setFont(designFont(design.font, state.fontHeight));
            QPalette palette;
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, state.greyed ? kStaleText : colour(state.fontColour));
            if (state.background != clNone) palette.setColor(fillRole(design.kind), fill);
            widget->setPalette(palette);
        } else if (state.background != clNone) {
            QPalette palette;
            palette.setColor(fillRole(design.kind), fill);
            widget->setPalette(palette);
        }
        widget->setAutoFillBackground(state.background != clNone);
        if (design.kind == Kind::AutoSizeLabel) widget->adjustSize();
        widget->setVisible(state.visible);
    }
    showHints();
    emit controlsShown(names);
}

void TForm1::showTexts() {
    // Only a box whose text the program changed is written: Edit7 is editable,
    // and what the operator typed there stays until the program writes it.
    auto show = [this](const char* name, const QString& text) {
        auto [shown, isNew] = shownTexts_.try_emplace(QString::fromLatin1(name), text);
        if (!isNew && shown->second == text) return;
        shown->second = text;
        control<QLineEdit>(name)->setText(text);
    };
    show("Edit1", logic_.portText());
    show("Edit2", logic_.linkText());
    show("Edit3", logic_.totalText());
    const MessageLine& message = logic_.messageLine();
    if (message.writes() != shownMessageWrites_) {
        shownMessageWrites_ = message.writes();
        control<QLineEdit>("Edit7")->setText(message);
    }
    control<QLineEdit>("Edit1")->setToolTip(logic_.portHint());
    control<QLineEdit>("Edit2")->setToolTip(logic_.linkHint());
    showHints();
}

void TForm1::showHints() {
    const CommandHints hints = commandHints(link_.st);
    control<QWidget>("BitBtn1")->setToolTip(hints.read);
    findChild<QAction*>(QStringLiteral("exit1"))->setToolTip(hints.read);
    control<QWidget>("BitBtn3")->setToolTip(hints.clear);
    findChild<QAction*>(QStringLiteral("Clear1"))->setToolTip(hints.clear);
    for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3", "RadioButton1", "RadioButton2"})
        control<QWidget>(name)->setToolTip(hints.wiring);
}

void TForm1::paceChanges() {
    if (link_.st.Downloading == 1) {
        if (!showTimer_->isActive()) showTimer_->start();
    } else {
        showChanges();
    }
}

void TForm1::showChanges() {
    showTimer_->stop();
    session_.grid.announceChanges();
    showTexts();
}

void TForm1::BitBtn1Click() {
    session_.download.Readdataone();
}

void TForm1::BitBtn2Click() {
    SaveDateToExcel();
}

void TForm1::BitBtn3Click() {
    session_.download.cleardata();
}

void TForm1::SaveDateToExcel() {
    WorkbookExport::Source source;
    source.OnlineMode = link_.st.OnlineMode;
    source.WiringMode = link_.st.WiringMode;
    source.caption = [this](const char* label) {
        return logic_.control(QString::fromLatin1(label)).caption;
    };
    source.grid = &session_.grid.grid();
    const FormLogic::PanelReading reading = logic_.panelReading();
    source.readAt = reading.receivedAt;
    source.stale = reading.stale;
    if (const QString why = WorkbookExport::refusal(source); !why.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QString::fromLatin1(kFormCaption), why,
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    saveFeedback_->saveStarts();
    export_.SaveDateToExcel(source);
    saveFeedback_->saveEnded();
}

void TForm1::BitBtn4Click() {
    // No parent: the box is centred on the screen, not on the window.
    QMessageBox about(QMessageBox::NoIcon, QString::fromLatin1(kApplicationTitle),
                      QString::fromLatin1(kAboutText), QMessageBox::Ok);
    about.exec();
}

void TForm1::BitBtn5Click() {
    session_.closePort();
    close();
}
