// SPDX-License-Identifier: GPL-3.0-or-later
#include "TForm1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

#include "AboutTexts.h"
#include "ButtonPictures.h"
#include "CommandHints.h"
#include "DesignedWidgets.h"
#include "FocusRing.h"
#include "LiveLogItem.h"
#include "PhasorWindow.h"
#include "PortMenu.h"
#include "RecordsView.h"
#include "SaveFeedback.h"
#include "ScreenFit.h"
#include "SiteReportItem.h"
#include "TrendsWindow.h"
#include "WindowStatus.h"
#include "export/XlsxApplication.h"

namespace {

// During a download the grid and the message line are shown at most 20 times a
// second: showing every record would cost more than the record itself.
constexpr int kShowIntervalMs = 50;

// Values from before a loss or silence: grey on light grey, whatever their own colours.
const QColor kStaleText(128, 128, 128);
const QColor kStaleFill(224, 224, 224);

// The button face of the desktop the design was drawn on, and its black: what a fixed colour of
// the design falls back to where a theme's colour would be lost against it.
const QColor kDesignFace(240, 240, 240);
const QColor kDesignText(0, 0, 0);

// A key for every item of `menu` that has none: the first letter or digit of its text that no
// other item's key takes, one a keyboard types. A text without one, such as a Chinese one, gets
// a free letter after it: "相量图(&A)".
void giveMnemonics(QMenu* menu) {
    // The keys already written into the texts are gathered from the whole menu before one is given
    // out, so an early item cannot take the key of a later one. They are kept in lower case, as
    // Alt+R and Alt+r are one key.
    QString taken;
    const auto keyOf = [](const QString& text) {
        const qsizetype at = text.indexOf(u'&');
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    // Holds `taken` by reference, so a key given to one item is seen as used when the next item is
    // looked at.
    const auto free = [&taken](QChar c) {
        c = c.toLower();
        return c.unicode() < 128 && c.isLetterOrNumber() && !taken.contains(c);
    };
    for (QAction* item : menu->actions())
        if (const QChar key = keyOf(item->text()); !key.isNull()) taken += key;
    for (QAction* item : menu->actions()) {
        const QString text = item->text();
        // An item whose text has a "&" keeps it, even where two such items share a key; only texts
        // without one are changed.
        if (item->isSeparator() || text.contains(u'&')) continue;
        // With "r" taken, "Reset" passes over its R and finds the e at index 1, so it becomes
        // "R&eset".
        const auto at = std::find_if(text.begin(), text.end(), free);
        if (at != text.end()) {
            taken += at->toLower();
            const qsizetype i = at - text.begin();
            item->setText(text.left(i) + u'&' + text.mid(i));
            continue;
        }
        // Reached when no character of the text is free. The letters are tried from a to z, and an
        // item that finds all 26 taken keeps its text and has no key.
        for (char16_t c = u'a'; c <= u'z'; ++c) {
            if (!free(QChar(c))) continue;
            taken += QChar(c);
            item->setText(text + QStringLiteral("(&%1)").arg(QChar(c).toUpper()));
            break;
        }
    }
}

}  // namespace

// The order of the steps matters. Menus and controls must exist before the first showControls,
// which looks them up by name, and status_ is made near the end because it needs liveLog_. Until
// then showHints and showStatus stop at their check for a null status_. The session is held by
// reference and must outlive the window.
TForm1::TForm1(InstrumentSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session), link_(session.link), logic_(session), export_([this] {
          // Only stored here and run when a save needs it. It reads showWorkbook and saveFeedback_
          // through `this` at that time, which is why both may be set later in this constructor
          // and why showWorkbook can still be replaced afterwards.
          return std::make_unique<XlsxApplication>([this](const QString& path) {
              if (!showWorkbook(path)) saveFeedback_->notShown(path);
          });
      }) {
    showWorkbook = XlsxApplication::openWithDesktop;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kFormCaption));
    setWindowIcon(programIcon());

    auto* client = new QWidget;
    // Kept because coloursOf takes this widget's window colour as the background of a control with
    // no filled parent.
    client_ = client;
    client->setFont(designFont(kWindowFont, kWindowFont.height));
    QPalette palette;
    const QColor text = colour(kWindowFont.colour);
    // The text colour is settled first, and the window colour gives way to the design's face where
    // the two could not be told apart.
    palette.setColor(QPalette::Window, readableAgainst(colour(kWindowColour), text, kDesignFace));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    // The designed places at any scale: a screen too small for them scrolls.
    client->setFixedSize(kClientWidth, kClientHeight);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("DesignArea"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(client);
    setCentralWidget(scroll_);

    // Makes liveLog_, phasor_, trends_ and continueItem_, all used further down, and the actions
    // that showHints finds by object name.
    createMenu();
    createControls(client);
    setTabOrders();
    connectHandlers();
    new FocusRing(client);

    // Set before FormCreate runs below, so that controls changed there reach their widgets.
    logic_.controlsChanged = [this](const QStringList& names) { showControls(names); };
    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    showTimer_->setInterval(kShowIntervalMs);
    connect(showTimer_, &QTimer::timeout, this, &TForm1::showChanges);
    // From here the grid keeps its changes back and reports them as waiting; showChanges lets them
    // out with announceChanges. The session's other news goes through paceChanges too, so one
    // timer paces the whole window.
    session_.grid.holdChanges(true);
    connect(&session_.grid, &RecordGridModel::changesWaiting, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::portChanged, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::healthChanged, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::recordTotal, this, &TForm1::paceChanges);
    connect(&session_, &InstrumentSession::downloadNews, this, &TForm1::paceChanges);
    // The first showing names every control, since createControls sets neither captions, colours
    // nor places.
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
    // The view gets its model before either initgrid runs. The view's own initgrid also places it,
    // as showControls leaves the grid where it is.
    auto* records = control<RecordsView>("StringGrid1");
    records->setGridModel(&session_.grid);
    session_.grid.initgrid();
    records->initgrid();
    session_.driveTimers();

    saveFeedback_ = new SaveFeedback(export_, client, this);
    // Set by each record filed and cleared when the records are cleared or when a save of the
    // records view succeeds. mayQuit asks its question on the strength of this flag.
    connect(&session_, &InstrumentSession::recordFiled, this, [this] { unsavedRecords_ = true; });
    connect(&session_, &InstrumentSession::downloadNews, this, [this](DownloadNews news) {
        if (news == DownloadNews::cleared) unsavedRecords_ = false;
    });

    status_ = new WindowStatus(statusBar(), session_, *liveLog_);
    connect(status_, &WindowStatus::cancelRequested, this, &TForm1::cancelRead);
    connect(status_, &WindowStatus::continueRequested, this, &TForm1::continueRead);
    // Needs the phasor and trends windows and the filled menus. Items added to the menu bar
    // afterwards, as by offerPorts, are not passed on to those two windows.
    createShortcuts();

    // Enter answers No: records are never lost by a key pressed in passing.
    confirm = [this](const QString& question) {
        return QMessageBox::question(this, tr("Korvane Plus"), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    chooseSavePath = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, tr("Save As"), proposed,
                                            tr("Excel workbooks (*.xlsx)"));
    };
    openManual = [](const QString& path) {
        return QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    // The earlier call ran without a status_, so this one brings the hints and the status bar up
    // to date.
    showTexts();
    fitToScreen();
}

// The leading :: calls the free function of the same name; without it the name would find this
// member, which takes no arguments.
void TForm1::fitToScreen() {
    // The designed size with the bars around it, as far as the screen has room.
    const QSize bars(scroll_->verticalScrollBar()->sizeHint().width(),
                     menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    ::fitToScreen(this, QSize(kClientWidth, kClientHeight) + bars);
}

// Called on a finished window: it needs status_ and finds the Help menu by object name, to put the
// Port menu in front of it. The port text is asked for through a function, so it is the one that
// holds when the menu wants it.
void TForm1::offerPorts(SerialComm& comm) {
    auto* menu = new QMenu(tr("&Port"), this);
    menu->setObjectName(QStringLiteral("Port1"));
    menuBar()->insertMenu(findChild<QMenu*>(QStringLiteral("Help1"))->menuAction(), menu);
    auto* ports = new PortMenu(menu, comm, session_);
    ports->answer = [this] { return status_->portText(); };
    connect(ports, &PortMenu::chosen, status_, &WindowStatus::setChosenPort);
    connect(ports, &PortMenu::detailsRequested, this, [this] { boxOfOurs(status_->details()); });
}

// The name must be one of the design's, or at() throws. A widget of another type than W gives
// null, which the callers use unchecked, so a control's kind and the W asked for have to be
// changed together.
template <typename W>
W* TForm1::control(const char* name) const {
    return qobject_cast<W*>(widgets_.at(QString::fromLatin1(name)));
}

// A parent is looked up among the widgets already made, so the design must list each container
// before its children. designs_ keeps pointers into formDesign(), whose entries must therefore
// stay in place as long as the window lives. Only the size is set here; showControls moves the
// widgets to their places.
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
    // The object names are more than labels: showHints finds "exit1" and "Clear1" by them, and
    // offerPorts finds the Help menu by its own.
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* item = menu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    // The keys (&) underline a letter of the captions; the captions themselves stand.
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("Date1"));
    file->setToolTipsVisible(true);
    addItem(file, "exit1", tr("&Read"), &TForm1::BitBtn1Click);
    continueItem_ = addItem(file, "ContinueRead1", tr("Co&ntinue Read"), &TForm1::continueRead);
    continueItem_->setToolTip(
        tr("Read on from the first record not kept, after a Read that a lost port or an "
           "unconfirmed record ended."));
    addItem(file, "read1", tr("&Save"), &TForm1::BitBtn2Click)->setShortcut(QKeySequence::Save);
    addItem(file, "SaveAs1", tr("Save &As\u2026"), &TForm1::saveAs)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    addItem(file, "Clear1", tr("&Clear"), &TForm1::BitBtn3Click);
    // Ctrl+Q, the desktops' Quit, whatever the platform theme offers.
    addItem(file, "Exit2", tr("E&xit"), &TForm1::BitBtn5Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Exit2 is the last action at this point. Passing it as the place to insert before keeps Exit
    // at the foot of the menu, so these lines must come after it is added.
    liveLog_ = new LiveLogItem(file, file->actions().last(), this);
    new SiteReportItem(file, file->actions().last(), this);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("View1"));
    // Asks the link for its health each time the window wants it, rather than handing over a value
    // that would grow old.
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
            // show() does nothing for a window that is already open, so raise and activate bring
            // one hidden behind others to the front.
            shown->show();
            shown->raise();
            shown->activateWindow();
        });
    }
    // The wirings and the pages by key, as their buttons.
    view->addSeparator();
    const std::pair<const char*, QKeySequence> buttons[] = {
        {"RadioButton1", QKeySequence(Qt::CTRL | Qt::Key_1)},
        {"RadioButton2", QKeySequence(Qt::CTRL | Qt::Key_2)},
        {"Button1", QKeySequence(Qt::ALT | Qt::Key_1)},
        {"Button2", QKeySequence(Qt::ALT | Qt::Key_2)},
        {"Button4", QKeySequence(Qt::ALT | Qt::Key_3)},
        {"Button5", QKeySequence(Qt::ALT | Qt::Key_4)},
    };
    for (const auto& [button, shortcut] : buttons) {
        const QString name = QString::fromLatin1(button);
        // The caption comes from the form logic because the buttons do not exist yet:
        // createControls runs after this. The handler below looks its button up only when the item
        // is chosen.
        QAction* item = view->addAction(logic_.control(name).caption);
        item->setObjectName(name + QStringLiteral("Item"));
        item->setShortcut(shortcut);
        // Goes through the button's own click, so the pages still ask mayLeaveRecords and the
        // wirings still run only when newly selected. A disabled button ignores it.
        connect(item, &QAction::triggered, this,
                [this, button] { control<QAbstractButton>(button)->click(); });
    }
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    addItem(help, "FirstSteps1", tr("&First steps"), &TForm1::showFirstSteps);
    addItem(help, "Manual1", tr("&Manual"), &TForm1::showManual)
        ->setShortcut(QKeySequence::HelpContents);
    addItem(help, "About1", tr("&AboutSoftWare"), &TForm1::BitBtn4Click);
    // Has to come last, when every item is in its menu. The View items need it most, as they take
    // window titles and button captions as their texts.
    for (QMenu* menu : {file, view, help}) giveMnemonics(menu);
}

void TForm1::createShortcuts() {
    // F10 opens the menu bar, as on the desktops that have no Alt for it.
    auto* menus = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menus, &QShortcut::activated, this, [this] {
        activateWindow();
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        // Focus alone shows no menu; making the first entry active is what opens it.
        menuBar()->setActiveAction(menuBar()->actions().constFirst());
    });
    // The window's keys work from the phasor and trends windows too, but for a key that
    // window has for its own.
    QList<QAction*> items;
    // Only items with a shortcut are collected, so the empty sequences that end up in `own` below
    // can never match one.
    for (QAction* menu : menuBar()->actions())
        if (menu->menu())
            for (QAction* item : menu->menu()->actions())
                if (!item->shortcut().isEmpty()) items << item;
    // The same action is added to each window, not a copy, so its enabled state and handler stay
    // those of the main window. A key the window already uses is left out, because Qt treats a
    // shortcut with two owners in one window as ambiguous and triggers neither.
    for (QWidget* window : {static_cast<QWidget*>(phasor_), static_cast<QWidget*>(trends_)}) {
        QList<QKeySequence> own;
        for (QAction* item : window->findChildren<QAction*>()) own << item->shortcut();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            own << button->shortcut();
        for (QAction* item : items)
            if (!own.contains(item->shortcut())) window->addAction(item);
    }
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
    // The page buttons ask first, as showing live readings ends a running Read. On No the logic is
    // not called and the page stays.
    onClick("Button1", [this] {
        if (mayLeaveRecords()) logic_.Button1Click();
    });
    onClick("Button2", [this] {
        if (mayLeaveRecords()) logic_.Button2Click();
    });
    onClick("Button4", [this] {
        if (mayLeaveRecords()) logic_.Button4Click();
    });
    onClick("Button5", [this] {
        if (mayLeaveRecords()) logic_.Button5Click();
    });
    onClick("Button3", [this] { control<QPlainTextEdit>("Memo1")->clear(); });
    onClick("Button6", [this] { control<QPlainTextEdit>("Memo2")->clear(); });
    // A radio button's handler runs when it becomes selected, not on a
    // click on the one already selected.
    auto onSelect = [this](const char* radio, void (FormLogic::*handler)()) {
        // toggled is also sent by the button that loses the selection. Choosing RadioButton2 sends
        // false from RadioButton1 and true from RadioButton2, and only the second runs its
        // handler. A selection made by the program counts as well.
        connect(control<QAbstractButton>(radio), &QAbstractButton::toggled, this,
                [this, handler](bool selected) {
                    if (selected) (logic_.*handler)();
                });
    };
    onSelect("RadioButton1", &FormLogic::RadioButton1Click);
    onSelect("RadioButton2", &FormLogic::RadioButton2Click);
}

// Builds one chain through nested containers: the stops of a parent are sorted by tabOrder, and
// each is followed at once by its own children. With a box at 1 between fields at 0 and 2, the
// box's children come after the first field and before the last.
void TForm1::setTabOrders() {
    std::vector<QWidget*> chain;
    auto collect = [&](auto& self, const char* parent) -> void {
        std::vector<const ControlDesign*> stops;
        // qstrcmp takes two null pointers as equal, so a null parent picks the top-level controls.
        // A control marked kNoTabStop is dropped together with everything inside it, as the walk
        // goes down only from stops.
        for (const ControlDesign& d : formDesign())
            if (d.tabOrder != kNoTabStop && qstrcmp(d.parent, parent) == 0) stops.push_back(&d);
        std::sort(stops.begin(), stops.end(),
                  [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
        for (const ControlDesign* d : stops) {
            QWidget* widget = widgets_.at(QString::fromLatin1(d->name));
            // A widget that does not take focus by Tab, such as a box around others, is left out
            // of the chain, yet its children are still visited.
            if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget);
            self(self, d->name);
        }
    };
    collect(collect, nullptr);
    // Starts at the second widget, so a chain of one or none sets nothing.
    for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

// Carries the logic's state of the named controls over to their widgets. Each name must be in the
// design, as an unknown one throws. controlsShown is sent last, when texts, places and colours are
// all in step.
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
        // The text colour is used only by controls with a font of their own, and the fill only
        // where the state has a background. A greyed control without a background therefore gets
        // grey text and no grey box.
        auto [text, fill] = coloursOf(name);
        if (state.greyed) {
            fill = kStaleFill;
            text = kStaleText;
        }
        if (design.font.face != Face::Parent) {
            const QFont font = designFont(design.font, state.fontHeight);
            // Without the designed face a caption shrinks to its box rather than lose its end.
            widget->setFont(
                design.kind == Kind::Label ? fittedFont(font, state.caption, design.width) : font);
            QPalette palette;
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, text);
            if (state.background != clNone) palette.setColor(fillRole(design.kind), fill);
            widget->setPalette(palette);
        } else if (state.background != clNone) {
            // A control that uses its parent's font keeps the inherited text colour too; only its
            // fill is set.
            QPalette palette;
            palette.setColor(fillRole(design.kind), fill);
            widget->setPalette(palette);
        }
        // Without a background of its own the widget must not paint one, or what lies behind it
        // would be covered.
        widget->setAutoFillBackground(state.background != clNone);
        // After the text and the font, since the size follows from both.
        if (design.kind == Kind::AutoSizeLabel) widget->adjustSize();
        widget->setVisible(state.visible);
    }
    showHints();
    showStatus();
    if (names.contains(QStringLiteral("Edit7"))) showMessageLine();
    emit controlsShown(names);
}

// A theme's colour never meets a colour of the design it would be lost against: its text on
// the design's light boxes, its face under the design's blue.
TForm1::Colours TForm1::coloursOf(const QString& name) const {
    const ControlDesign& design = *designs_.at(name);
    const ControlState& state = logic_.control(name);
    // A control with its parent's font is drawn in the window's text colour, so that is the colour
    // to compare, not the one in its state.
    const TColor textColour =
        design.font.face != Face::Parent ? state.fontColour : kWindowFont.colour;
    QColor text = colour(textColour);
    if (state.background == clNone) {
        // Buttons and boxes paint their own face; the rest shows what lies behind it.
        QColor behind;
        switch (design.kind) {
            case Kind::BitBtn:
            case Kind::Button:
                behind = QApplication::palette().color(QPalette::Button);
                break;
            case Kind::Edit:
            case Kind::ReadOnlyEdit:
            case Kind::Memo:
            case Kind::Grid:
                behind = QApplication::palette().color(QPalette::Base);
                break;
            default:
                // A see-through control asks its parent, which may be see-through as well, and so
                // on up to one with a fill or to the window itself. A label in an unfilled box is
                // thus judged against the window colour.
                behind = design.parent ? coloursOf(QString::fromLatin1(design.parent)).fill
                                       : client_->palette().color(QPalette::Window);
        }
        if (!fixedRgb(textColour)) text = readableAgainst(text, behind, kDesignText);
        return {text, behind};
    }
    QColor fill = colour(state.background);
    // Only a theme's colour gives way. A fixed fill under theme text changes the text, a theme
    // fill under fixed text changes the fill, and where both are fixed or both are the theme's the
    // pair stays as it is.
    if (fixedRgb(state.background)) {
        if (!fixedRgb(textColour)) text = readableAgainst(text, fill, kDesignText);
    } else if (fixedRgb(textColour)) {
        fill = readableAgainst(fill, text, kDesignFace);
    }
    return {text, fill};
}

void TForm1::showTexts() {
    // Only a box whose text the program changed is written: Edit7 is editable,
    // and what the operator typed there stays until the program writes it.
    auto show = [this](const char* name, const QString& text) {
        // The first call for a box is always a new entry and writes the box, even with an empty
        // text. Later calls write only when the text differs from the one last written.
        auto [shown, isNew] = shownTexts_.try_emplace(QString::fromLatin1(name), text);
        if (!isNew && shown->second == text) return;
        shown->second = text;
        control<QLineEdit>(name)->setText(text);
    };
    show("Edit1", logic_.portText());
    show("Edit2", logic_.linkText());
    show("Edit3", logic_.totalText());
    const MessageLine& message = logic_.messageLine();
    // Compares writes() and not the text, so the same message written again still replaces what
    // the operator typed over it.
    if (message.writes() != shownMessageWrites_) {
        shownMessageWrites_ = message.writes();
        control<QLineEdit>("Edit7")->setText(message);
        if (link_.st.Downloading == 0) showMessageLine();
    }
    control<QLineEdit>("Edit1")->setToolTip(logic_.portHint());
    control<QLineEdit>("Edit2")->setToolTip(logic_.linkHint());
    showHints();
    showStatus();
}

void TForm1::showStatus() {
    // Null while the constructor shows the controls for the first time.
    if (!status_) return;
    status_->refresh();
    // Reading on is offered only in the records view, with no Read running and a download there to
    // be continued.
    continueItem_->setEnabled(session_.downloadContinuable() && link_.st.OnlineMode == 0 &&
                              link_.st.Downloading == 0);
}

// On a screen too small for the whole design the message line is scrolled into sight when it
// comes up and when a download ends; while one runs the status bar shows its progress, and the
// operator may scroll elsewhere.
void TForm1::showMessageLine() {
    auto* message = control<QWidget>("Edit7");
    // The point given is the middle of the line's left edge, with half its height as margin above
    // and below. A line at y 500 and 20 high gives 510 with a margin of 10, so 500 to 520 comes
    // into sight.
    if (message->isVisible())
        scroll_->ensureVisible(message->x(), message->y() + message->height() / 2, 0,
                               message->height() / 2);
}

void TForm1::showHints() {
    const CommandHints hints = commandHints(link_.st);
    control<QWidget>("BitBtn1")->setToolTip(hints.read);
    // "exit1" is the Read item, as createMenu names it; the item that quits is "Exit2". Button and
    // item get the same hint.
    findChild<QAction*>(QStringLiteral("exit1"))->setToolTip(hints.read);
    control<QWidget>("BitBtn3")->setToolTip(hints.clear);
    findChild<QAction*>(QStringLiteral("Clear1"))->setToolTip(hints.clear);
    for (const char* name : {"GroupBox1", "GroupBox2", "GroupBox3", "RadioButton1", "RadioButton2"})
        control<QWidget>(name)->setToolTip(hints.wiring);
    // The first thing to do, where a new operator looks, until it is done; why Read did
    // nothing, while it is so.
    if (!status_) return;
    status_->hint(hints.wiring);
    // BitBtn1Click keeps the reason it told. Once the current reason differs, the old text is
    // taken back, and the exchange empties the member in the same step so that this happens once.
    if (hints.read != whyNoRead_) status_->untell(std::exchange(whyNoRead_, {}));
}

void TForm1::paceChanges() {
    if (link_.st.Downloading == 1) {
        // A running timer is left alone. Restarted by each record, it would never run out while
        // records come faster than the interval. With one every 10 ms, the first starts the timer
        // and those that follow are shown together when 50 ms are over.
        if (!showTimer_->isActive()) showTimer_->start();
    } else {
        // Outside a download changes show at once, so the last records do not wait for the timer.
        showChanges();
    }
}

void TForm1::showChanges() {
    // Whatever the timer was waiting to show is shown now; left running, it would only do the same
    // work again.
    showTimer_->stop();
    session_.grid.announceChanges();
    showTexts();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // quitting_ is set while BitBtn5Click closes the window, after its question has been answered,
    // so the operator is not asked twice.
    if (!quitting_ && !mayQuit()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TForm1::mayQuit() {
    // Asked before the unsaved records and in their place: during a Read the one question covers
    // both, and its answer is final.
    if (link_.st.Downloading == 1)
        return confirm(
            tr("A Read is running: quitting ends it, and the records read so far are "
               "not saved. Quit all the same?"));
    if (unsavedRecords_)
        return confirm(tr("The records read have not been saved. Quit without saving them?"));
    return true;
}

bool TForm1::mayLeaveRecords() {
    // With no Read running the first test is true and no question is asked.
    return link_.st.Downloading != 1 ||
           confirm(tr("A Read is running: showing the live readings ends it, keeping the "
                      "records read so far. Show them all the same?"));
}

void TForm1::BitBtn1Click() {
    // A Read that cannot start says why where the operator looks for its progress.
    whyNoRead_ = commandHints(link_.st).read;
    if (!whyNoRead_.isEmpty()) status_->tell(whyNoRead_);
    session_.download.Readdataone();
}

void TForm1::BitBtn2Click() {
    SaveDateToExcel();
}

void TForm1::BitBtn3Click() {
    session_.download.cleardata();
}

// Describes what a save would write, for Save and Save As alike. The grid is pointed to, not
// copied, and captions are fetched through this window when asked for, so the source must not
// outlive either.
WorkbookExport::Source TForm1::saveSource() {
    WorkbookExport::Source source;
    // Taken once, so that the wiring, the time and the stale mark all belong to the same reading.
    const FormLogic::PanelReading reading = logic_.panelReading();
    source.OnlineMode = link_.st.OnlineMode;
    // A live reading is titled with the wiring it was measured in, not the one chosen since.
    source.WiringMode = source.OnlineMode == 1 ? reading.wiring : link_.st.WiringMode;
    source.caption = [this](const char* label) {
        return logic_.control(QString::fromLatin1(label)).caption;
    };
    source.grid = &session_.grid.grid();
    source.readAt = reading.receivedAt;
    source.stale = reading.stale;
    source.awaitedWiring = reading.awaitedWiring;
    return source;
}

QString TForm1::saveRefusal(const WorkbookExport::Source& source) const {
    // An empty grid would be saved as an empty workbook, and called saved.
    if (source.OnlineMode == 0 &&
        session_.grid.grid().rowCount() < RecordGrid::rowCountWithBlock(1))
        return tr("No records to save");
    return WorkbookExport::refusal(source);
}

void TForm1::SaveDateToExcel() {
    const WorkbookExport::Source source = saveSource();
    if (const QString why = saveRefusal(source); !why.isEmpty()) {
        boxOfOurs(why);
        return;
    }
    saveFeedback_->saveStarts();
    const QString saved = export_.SaveDateToExcel(source);
    // Called whether or not the save worked, to close what saveStarts began.
    saveFeedback_->saveEnded();
    // An empty path means nothing was saved, and a saved live reading holds no stored records; in
    // both cases the records still count as unsaved.
    if (!saved.isEmpty() && source.OnlineMode == 0) unsavedRecords_ = false;
}

void TForm1::boxOfOurs(const QString& text) {
    QMessageBox box(QMessageBox::Information, tr("Korvane Plus"), text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::saveAs() {
    const WorkbookExport::Source source = saveSource();
    if (const QString why = saveRefusal(source); !why.isEmpty()) {
        boxOfOurs(why);
        return;
    }
    const QString folder = defaultExportFolder();
    // Made before the question, so that the proposed path lies in a folder that exists if it can
    // be made.
    QDir().mkpath(folder);
    QString path = chooseSavePath(nextWorkbookPath(folder));
    // An empty path is a cancelled choice. It returns before saveStarts, so no feedback is left
    // open.
    if (path.isEmpty()) return;
    // "july" becomes "july.xlsx", while a name that already has a suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
    saveFeedback_->saveStarts();
    const QString saved = export_.exportTo(path, source);
    saveFeedback_->saveEnded();
    if (!saved.isEmpty() && source.OnlineMode == 0) unsavedRecords_ = false;
}

void TForm1::continueRead() {
    // Clears the last message, such as that of a cancelled Read, before the new progress is shown.
    status_->tell({});
    session_.continueDownload();
}

void TForm1::cancelRead() {
    // A cancel may arrive when the Read has just ended by itself; there is then nothing to end and
    // nothing to report.
    if (link_.st.Downloading != 1) return;
    // Counted before endDownload, while the download it belongs to is still running.
    const int kept = session_.download.recordsKept();
    session_.endDownload();
    status_->tell(tr("Read cancelled: %1 of %2 records kept.").arg(kept).arg(link_.st.RecordTotal));
}

QString TForm1::manualPath() {
    return QStringLiteral("/usr/share/doc/korvane-plus/README.md");
}

void TForm1::showFirstSteps() {
    QMessageBox box(
        QMessageBox::Information, tr("Korvane Plus"),
        tr("First steps\n\n"
           "1. Plug the instrument's cable in and switch the instrument on: the link box says "
           "\"Connected\", and the status bar names the port.\n"
           "2. Pick the wiring, 3L-1N or 3L (Ctrl+1, Ctrl+2): the live readings follow.\n"
           "3. Data (Alt+4) shows the records view; Read downloads the stored records.\n"
           "4. Save writes them to a workbook; Save As lets you choose where.\n"
           "5. File > Site report writes a PDF report of the readings."),
        QMessageBox::Ok, this);
    // The way on from here: the manual, one click away.
    QAbstractButton* manual = box.addButton(tr("Open the &manual"), QMessageBox::HelpRole);
    box.exec();
    if (box.clickedButton() == manual) showManual();
}

void TForm1::showManual() {
    const QString path = manualPath();
    // False stands for two cases, a missing file and a viewer that did not start; the file is
    // looked for again to pick the message that fits.
    if (openManual(path)) return;
    boxOfOurs(QFileInfo::exists(path)
                  ? tr("The manual is %1: no program could be started to show it.").arg(path)
                  : tr("The manual is the README of Korvane Plus, installed as %1 with the "
                       "package.")
                        .arg(path));
}

void TForm1::BitBtn4Click() {
    // No parent: the box is centred on the screen, not on the window.
    QMessageBox about(QMessageBox::NoIcon, shownText(kApplicationTitle), shownText(kAboutText),
                      QMessageBox::Ok);
    about.exec();
}

void TForm1::BitBtn5Click() {
    // Asked before the port is closed, so a No leaves the connection and any running Read
    // untouched.
    if (!mayQuit()) return;
    quitting_ = true;
    session_.closePort();
    close();
    // Reset in case the window lives on after close(), so that a later closing asks again.
    quitting_ = false;
}
