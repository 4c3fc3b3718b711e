// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormLogic.h"

#include <QCoreApplication>
#include <string_view>
#include <utility>

#include "meas/LiveReadings.h"
#include "meas/NumericReadings.h"
#include "protocol/RequestFrame.h"
#include "records/RecordDownload.h"

namespace {

enum class Prop : std::uint8_t { Visible, Caption, Top, FontHeight, Background, ShownWith };

// One control change of the wiring choice: its value after "3L-1N" and after
// "3L". Numbers for visibility (1 shown), top, font height and colour; texts
// for captions. A control shown with a reading is shown where the readings
// table says the wiring measures that reading, so the panel hides exactly what
// the files and publishers leave out.
struct WiringChange {
    const char* control;
    Prop prop;
    int fourWire = 0;
    int threeWire = 0;
    const char* fourWireCaption = nullptr;
    const char* threeWireCaption = nullptr;
    Reading reading = rdU1;
};

constexpr WiringChange shownWith(const char* control, Reading reading) {
    return {control, Prop::ShownWith, 0, 0, nullptr, nullptr, reading};
}

// A reading's value label.
constexpr WiringChange valueOf(Reading reading) {
    return shownWith(kLiveFields[reading].label, reading);
}

// Both wirings set the same properties of the same controls, in this order.
// The four-wire layout is not quite the design: five Phase names get the
// height 29 instead of -29, NamePhase6 and NamePhase9 move to top 138 and
// NamePhase6 reads " I3I1::", with two colons. NamePhase5 is a place, not a
// reading: three-wire moves its value down beside NamePhase6.
constexpr WiringChange kWiringChanges[] = {
    valueOf(rdU2),
    valueOf(rdI2),
    shownWith("nameU2", rdU2),
    shownWith("nameI2", rdI2),
    {"nameU3", Prop::Caption, 0, 0, " U3:", " U2:"},
    {"nameI3", Prop::Caption, 0, 0, " I3:", " I2:"},
    valueOf(rdAngleU2U3),
    valueOf(rdAngleI3I1),
    valueOf(rdAngleU2I2),
    shownWith("NamePhase2", rdAngleU2U3),
    {"NamePhase5", Prop::Visible, 1, 0},
    shownWith("NamePhase8", rdAngleU2I2),
    {"DataPhase5", Prop::Top, 89, 139},
    {"NamePhase1", Prop::FontHeight, 29, 20},
    {"NamePhase1", Prop::Top, 41, 50},
    {"NamePhase1", Prop::Caption, 0, 0, " U1U2:", " UabUcb:"},
    {"NamePhase4", Prop::FontHeight, 29, 20},
    {"NamePhase4", Prop::Top, 41, 50},
    {"NamePhase4", Prop::Caption, 0, 0, " I1I2:", "   IaIc:"},
    {"NamePhase7", Prop::FontHeight, 29, 20},
    {"NamePhase7", Prop::Top, 41, 50},
    {"NamePhase7", Prop::Caption, 0, 0, " U1I1:", "  UabIa:"},
    {"NamePhase3", Prop::FontHeight, 29, 20},
    {"NamePhase3", Prop::Top, 138, 147},
    {"NamePhase3", Prop::Caption, 0, 0, " U3U1:", " UcbIa:"},
    {"NamePhase6", Prop::FontHeight, 29, 20},
    {"NamePhase6", Prop::Top, 138, 147},
    {"NamePhase6", Prop::Caption, 0, 0, " I3I1::", "  UabIc:"},
    {"NamePhase9", Prop::FontHeight, 29, 20},
    {"NamePhase9", Prop::Top, 138, 147},
    {"NamePhase9", Prop::Caption, 0, 0, " U3I3:", "  UcbIc:"},
    {"DataPhase5", Prop::Background, clLime, clYellow},
    shownWith("NamePOWER2", rdP2),
    valueOf(rdP2),
    valueOf(rdQ2),
    valueOf(rdS2),
    valueOf(rdPF2),
    shownWith("nameIN", rdIn),
    valueOf(rdIn),
    shownWith("namePhaseU2", rdPhasorU2),
    shownWith("namePhaseI2", rdPhasorI2),
    valueOf(rdPhasorU2),
    valueOf(rdPhasorI2),
    shownWith("NamePhasedetect1", rdVoltageSequence),
    shownWith("NamePhasedetect2", rdCurrentSequence),
    valueOf(rdVoltageSequence),
    valueOf(rdCurrentSequence),
};

constexpr const char* kPages[] = {"GroupBox1", "GroupBox2", "GroupBox3"};

// The three-wire captions stay as designed (" U1:", " U2:"); their tooltips give the names
// the other windows and the files use for the same readings.
struct ThreeWireHint {
    const char* label;
    Reading reading;
    const char* what;
};
constexpr ThreeWireHint kThreeWireHints[] = {
    {"nameU1", rdU1, QT_TRANSLATE_NOOP("FormLogic", "the line-to-line voltage between L1 and L2")},
    {"nameU3", rdU3, QT_TRANSLATE_NOOP("FormLogic", "the line-to-line voltage between L3 and L2")},
    {"nameI1", rdI1, QT_TRANSLATE_NOOP("FormLogic", "the line current of L1")},
    {"nameI3", rdI3, QT_TRANSLATE_NOOP("FormLogic", "the line current of L3")},
};

// The phase sequences as the instrument's words give them, in the window's language.
constexpr const char* kSequenceWords[] = {
    QT_TRANSLATE_NOOP("FormLogic", "Positive"),
    QT_TRANSLATE_NOOP("FormLogic", "Inverse"),
    QT_TRANSLATE_NOOP("FormLogic", "Static"),
};

QString shownSequence(const QString& caption) {
    const QString word = caption.trimmed();
    for (const char* known : kSequenceWords)
        if (word == QLatin1String(known))
            return QLatin1Char(' ') + QCoreApplication::translate("FormLogic", known);
    return caption;
}

}  // namespace

FormLogic::FormLogic(InstrumentSession& session) : session_(session), link_(session.link) {
    // The captions in the window's language: the designed ones where no translation is
    // installed. The phase sequences' start word is the instrument's.
    for (const ControlDesign& c : formDesign())
        controls_[QString::fromLatin1(c.name)] = {
            c.caption ? shownSequence(QCoreApplication::translate("FormDesign", c.caption))
                      : QString(),
            true,
            c.top,
            c.font.height,
            c.background,
            c.font.colour};
    panelReplies_ = QObject::connect(
        &session_, &InstrumentSession::panelReply,
        [this](const RecBuffer& frame, int answers) { InputData(frame, answers); });
    downloadNews_ = QObject::connect(&session_, &InstrumentSession::downloadNews,
                                     [this](DownloadNews news, const QString& message) {
                                         Edit7_ = downloadMessage(news, message);
                                     });
    health_ = QObject::connect(&session_, &InstrumentSession::healthChanged,
                               [this](LinkHealth, LinkHealth now) { healthChanged(now); });
}

FormLogic::~FormLogic() {
    QObject::disconnect(panelReplies_);
    QObject::disconnect(downloadNews_);
    QObject::disconnect(health_);
}

// A Read a lost port ended is continued, not done again, where the window offers Continue Read.
QString FormLogic::downloadMessage(DownloadNews news, const QString& message) const {
    if (news != DownloadNews::lost || !session_.downloadContinuable()) return message;
    const int kept = session_.download.recordsKept();
    return QCoreApplication::translate("FormLogic",
                                       "Not finished downloading: %1 Continue Read reads on "
                                       "from record %2.")
        .arg(DownloadText::kept(kept, session_.state().RecordTotal))
        .arg(kept + 1);
}

ControlState& FormLogic::change(const QString& name) {
    ControlState& state = controls_.at(name);
    if (!changed_.contains(name)) changed_ << name;
    return state;
}

void FormLogic::publish() {
    if (changed_.isEmpty()) return;
    const QStringList names = std::exchange(changed_, {});
    if (controlsChanged) controlsChanged(names);
}

void FormLogic::FormCreate() {
    session_.resetState();
    change("GroupBox1").visible = true;
    change("GroupBox2").visible = false;
    change("StringGrid1").visible = false;
    ControlState& message = change("Edit7");
    message.visible = false;
    message.fontHeight = -20;  // 15 points
    message.fontColour = clBlack;
    for (const char* unused : {"Memo1", "Memo2", "Button3", "Button6"})
        change(unused).visible = false;
    // The start captions (0.00 V, PF 1.000) were never measured: grey until a reading comes.
    greyValues(true);
    publish();
}

void FormLogic::showPage(const char* page) {
    session_.showLive();
    for (const char* p : kPages) change(p).visible = std::string_view(p) == page;
    change("StringGrid1").visible = false;
    change("Edit7").visible = false;
    session_.endDownload();
    publish();
}

void FormLogic::modeTrue() {
    showPage("GroupBox1");
}

void FormLogic::modeFalse() {
    session_.showRecords();
    for (const char* p : kPages) change(p).visible = false;
    change("StringGrid1").visible = true;
    change("Edit7").visible = true;
    publish();
}

void FormLogic::Button1Click() {
    modeTrue();
}
void FormLogic::Button2Click() {
    showPage("GroupBox2");
}
void FormLogic::Button4Click() {
    showPage("GroupBox3");
}

void FormLogic::Button5Click() {
    if (link_.st.OnlineMode == 1)
        modeFalse();
    else
        modeTrue();
}

void FormLogic::RadioButton1Click() {
    chooseWiring(MeasFrame::wiring3L1N);
}
void FormLogic::RadioButton2Click() {
    chooseWiring(MeasFrame::wiring3L);
}

void FormLogic::chooseWiring(MeasFrame::WiringCode wiring) {
    const bool threeWire = wiring == MeasFrame::wiring3L;
    session_.chooseWiring(wiring);
    for (const WiringChange& c : kWiringChanges) {
        ControlState& state = change(QString::fromLatin1(c.control));
        const int value = threeWire ? c.threeWire : c.fourWire;
        switch (c.prop) {
            case Prop::Visible:
                state.visible = value != 0;
                break;
            case Prop::Caption:
                state.caption =
                    QString::fromLatin1(threeWire ? c.threeWireCaption : c.fourWireCaption);
                break;
            case Prop::Top:
                state.top = value;
                break;
            case Prop::FontHeight:
                state.fontHeight = value;
                break;
            case Prop::Background:
                state.background = static_cast<TColor>(value);
                break;
            case Prop::ShownWith:
                state.visible = measuredIn(c.reading, wiring);
                break;
        }
    }
    for (const ThreeWireHint& h : kThreeWireHints)
        change(QString::fromLatin1(h.label)).hint =
            threeWire ? QCoreApplication::translate("FormLogic", "%1: %2")
                            .arg(readingName(h.reading, wiring),
                                 QCoreApplication::translate("FormLogic", h.what))
                      : QString();
    // What the panel shows was measured in the wiring before, if at all.
    greyValues(true);
    awaitedWiring_ = wiring;
    session_.endDownload();
    publish();
}

// The values stay grey from a loss or silence until the next reply, also when the link is
// back before it.
void FormLogic::healthChanged(LinkHealth now) {
    if (now != LinkHealth::Lost && now != LinkHealth::Silent) return;
    greyValues(true);
    publish();
}

void FormLogic::greyValues(bool greyed) {
    if (panelStale_ == greyed) return;
    panelStale_ = greyed;
    for (const LiveField& field : kLiveFields)
        change(QString::fromLatin1(field.label)).greyed = greyed;
}

void FormLogic::InputData(const RecBuffer& frame, int answers) {
    const auto captions = liveCaptions(frame);
    for (int i = 0; i < kLiveFieldCount; ++i)
        change(QString::fromLatin1(kLiveFields[i].label)).caption =
            isWord(Reading(i)) ? shownSequence(captions[i]) : captions[i];
    readingTime_ = session_.clock();
    if (answers == regLive3L) readingWiring_ = MeasFrame::wiring3L;
    if (answers == regLive3L1N) readingWiring_ = MeasFrame::wiring3L1N;
    // Only a reply to the poll of the chosen wiring is a fresh reading: one asked before the
    // choice, or a stored record, leaves the values grey.
    const int chosen = session_.state().WiringMode == MeasFrame::wiring3L ? regLive3L : regLive3L1N;
    if (answers == chosen) {
        greyValues(false);
        awaitedWiring_ = -1;
    }
    publish();
}
