// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's logic without the window: the view switch, the wiring
// choice and the live readings panel, as a table of control states keyed by
// control name. The window shows the table; the command line reads it.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "FormDesign.h"
#include "session/InstrumentSession.h"
#include "session/SessionTexts.h"

// What the view switch, the wiring choice and the live replies change.
struct ControlState {
    QString caption;
    bool visible = true;
    int top = 0;
    int fontHeight = 0;  // as in FontSpec
    TColor background = clNone;
    TColor fontColour = clNone;
    // A value whose reading is stale: shown grey over its own colours, which stay.
    bool greyed = false;
    QString hint;  // a label's tooltip

    bool operator==(const ControlState&) const = default;
};

class FormLogic {
  public:
    // Shows the session's replies for the panel.
    explicit FormLogic(InstrumentSession& session);
    ~FormLogic();
    FormLogic(const FormLogic&) = delete;
    FormLogic& operator=(const FormLogic&) = delete;

    // The creation handler: start values of the program state and the controls.
    void FormCreate();

    void modeTrue();
    void modeFalse();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void RadioButton1Click();
    void RadioButton2Click();

    // Shows a reply on the live readings panel; `answers`: the register of its request.
    void InputData(const RecBuffer& frame, int answers);

    // Texts of the status boxes: port (Edit1), link state (Edit2), record total (Edit3),
    // the port's tooltip, and the message line (Edit7).
    QString portText() const { return SessionText::port(link_.slot()); }
    QString linkText() const { return SessionText::health(link_.health()); }
    QString totalText() const {
        return SessionText::recordTotal(session_.download, session_.state());
    }
    QString portHint() const { return SessionText::portHint(link_.portNote()); }
    // The link box's tooltip: why it says " Unconnect".
    QString linkHint() const { return SessionText::healthHint(link_.health(), link_.portNote()); }
    // The reading the panel shows, as a save writes it: when it came (invalid before the first
    // reply), whether its values are greyed as stale, the wiring it was measured in, and the
    // wiring chosen since that has not answered yet (-1: none).
    struct PanelReading {
        QDateTime receivedAt;
        bool stale = false;
        int wiring = MeasFrame::wiring3L1N;
        int awaitedWiring = -1;
    };
    PanelReading panelReading() const {
        return {readingTime_, panelStale_, readingWiring_, awaitedWiring_};
    }
    const MessageLine& messageLine() const { return Edit7_; }

    // Throws std::out_of_range for a name that is not a control of the window.
    const ControlState& control(const QString& name) const { return controls_.at(name); }

    // Names of the controls a handler changed, once at its end.
    std::function<void(const QStringList& names)> controlsChanged;

  private:
    QString downloadMessage(DownloadNews news, const QString& message) const;
    ControlState& change(const QString& name);
    void publish();
    void showPage(const char* page);
    void chooseWiring(MeasFrame::WiringCode wiring);
    void healthChanged(LinkHealth now);
    void greyValues(bool greyed);

    InstrumentSession& session_;
    const Link& link_;
    QMetaObject::Connection panelReplies_;
    QMetaObject::Connection downloadNews_;
    QMetaObject::Connection health_;
    // Greyed from the start, and from a loss, a silence or a wiring choice until the next
    // reply of the chosen wiring.
    bool panelStale_ = false;
    QDateTime readingTime_;
    int readingWiring_ = MeasFrame::wiring3L1N;
    int awaitedWiring_ = -1;
    MessageLine Edit7_;
    std::map<QString, ControlState> controls_;
    QStringList changed_;
};
