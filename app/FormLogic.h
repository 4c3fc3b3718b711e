#pragma once

// The main window's logic without the window: the view switch, the wiring
// choice and the live readings panel, as a table of control states keyed by
// control name. The window shows the table; the command line reads it.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "FormDesign.h"
#include "link/Link.h"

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

// True when the form logic changed these controls for a reply to a live request
// shown on the live panel; the reply is then still in RecData. A stored record
// that comes after its download ended shows on the panel too, but is no reading.
bool isLiveReply(const QStringList& changedControls, const ProgramState& st);

class FormLogic : public ReplyConsumer {
  public:
    // Becomes the link's reply consumer.
    explicit FormLogic(Link& link);
    ~FormLogic() override;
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

    void InputData() override;
    // Passed on to the record download.
    void recordCountReply() override;
    void storedRecordReply() override;
    void linkLost() override;

    // The record download; nullptr drops its replies.
    void setRecordsConsumer(ReplyConsumer* records) { records_ = records; }

    // Throws std::out_of_range for a name that is not a control of the window.
    const ControlState& control(const QString& name) const { return controls_.at(name); }

    // Names of the controls a handler changed, once at its end.
    std::function<void(const QStringList& names)> controlsChanged;

  private:
    ControlState& change(const QString& name);
    void publish();
    void showPage(const char* page);
    void chooseWiring(MeasFrame::WiringCode wiring);
    void endDownload();

    Link& link_;
    ReplyConsumer* records_ = nullptr;
    std::map<QString, ControlState> controls_;
    QStringList changed_;
};
