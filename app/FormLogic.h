#pragma once

// The main window's logic without the window: the view switch, the wiring
// choice and the live readings panel, as a table of control states keyed by
// control name. The window shows the table; the command line reads it.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "FormDesign.h"
#include "session/InstrumentSession.h"

// What the view switch, the wiring choice and the live replies change.
struct ControlState {
    QString caption;
    bool visible = true;
    int top = 0;
    int fontHeight = 0;  // as in FontSpec
    TColor background = clNone;
    TColor fontColour = clNone;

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

    // Shows the reply in RecData on the live readings panel.
    void InputData();

    // Throws std::out_of_range for a name that is not a control of the window.
    const ControlState& control(const QString& name) const { return controls_.at(name); }

    // Names of the controls a handler changed, once at its end.
    std::function<void(const QStringList& names)> controlsChanged;

  private:
    ControlState& change(const QString& name);
    void publish();
    void showPage(const char* page);
    void chooseWiring(MeasFrame::WiringCode wiring);

    InstrumentSession& session_;
    Link& link_;
    QMetaObject::Connection panelReplies_;
    std::map<QString, ControlState> controls_;
    QStringList changed_;
};
