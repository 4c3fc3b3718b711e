// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhasorWindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "ScreenFit.h"
#include "meas/PhaseColours.h"

namespace {

// Draws the latest live reply as a phasor diagram and shows the result of the wiring check beside
// it. liveReply() stores the reply, hands its arrows to the view and calls showCheck(), which
// repeats the check, carries the selection over and refreshes the finding labels and marks. A
// timer calls checkStale(), which greys the diagram and dates the findings once the link fails or
// replies stop coming. The selected and the pointed finding are indexes into check_.findings, so
// that list, the labels and both indexes have to be kept in step.
const QColor kBackground(24, 24, 32);
const QColor kGrid(80, 80, 96);
const QColor kStaleArrow(120, 120, 120);
// The fourth number is the opacity, 150 of 255, so the grid still shows through the halo.
const QColor kHalo(255, 255, 255, 150);
// The arrows a shown finding does not name.
constexpr int kDimmedAlpha = 80;

// Without a live reply for this long the diagram no longer shows the site.
constexpr qint64 kStaleMs = 3500;

QString percent(const std::optional<double>& value) {
    return value ? QStringLiteral("%1 %").arg(*value, 0, 'f', 1) : QStringLiteral("\u2013");
}

// The expected power factors offered; 0 stands for auto.
// The choices as the check reads them; "auto" expects nothing. The finding asks whether the
// load lags or leads, so both are offered.
constexpr const char* kExpectedPowerFactors[] = {
    "auto",   "1",        "0.95lag", "0.9lag",   "0.85lag", "0.8lag",  "0.7lag",  "0.6lag",
    "0.5lag", "0.95lead", "0.9lead", "0.85lead", "0.8lead", "0.7lead", "0.6lead", "0.5lead"};

// "0.95 lag", as the list shows a choice; its tooltip says what lag and lead are.
QString expectedPfText(const QString& choice) {
    // The number ends at the first "l": in "0.95lag" that is index 4, which leaves "0.95". "auto"
    // and "1" have no such ending and never use the index.
    const qsizetype word = choice.indexOf(u'l');
    if (choice.endsWith(QLatin1String("lead")))
        return PhasorWindow::tr("%1 lead").arg(choice.left(word));
    if (choice.endsWith(QLatin1String("lag")))
        return PhasorWindow::tr("%1 lag").arg(choice.left(word));
    return choice == u"auto" ? PhasorWindow::tr("auto") : choice;
}

// Label boxes beside the arrow tips, each moved outward along its arrow until it is clear of
// those placed before (two currents on one conductor point the same way).
std::vector<QRectF> placeLabels(const std::vector<PhasorArrow>& arrows, QPointF centre,
                                double radius, const QFontMetricsF& metrics) {
    // Holds one box per arrow, in the same order, because paintEvent() looks labels up by arrow
    // index. A missing arrow gets an empty box, which intersects nothing and so pushes no other
    // label away.
    std::vector<QRectF> placed;
    for (const PhasorArrow& a : arrows) {
        if (a.missing) {
            placed.emplace_back();
            continue;
        }
        // Screen y grows downward, hence the negated sine below: 90 degrees gives the direction
        // (0, -1), straight up.
        const double rad = a.angleDeg * std::numbers::pi / 180.0;
        const QPointF direction(std::cos(rad), -std::sin(rad));  // counter-clockwise on screen
        QRectF box = metrics.boundingRect(a.label);
        const QPointF tip = centre + direction * radius * a.length;
        // The centre starts 16 pixels beyond the tip and moves out one text height per try: 16,
        // 31, 46 and so on for a height of 15. After twelve tries the last place is kept even if
        // it still overlaps.
        for (int step = 0; step < 12; ++step) {
            box.moveCenter(tip + direction * (16.0 + step * metrics.height()));
            const bool clear = std::ranges::none_of(
                placed, [&](const QRectF& other) { return other.intersects(box); });
            if (clear) break;
        }
        placed.push_back(box);
    }
    return placed;
}

}  // namespace

PhasorDiagramView::PhasorDiagramView(QWidget* parent) : QWidget(parent) {
    // At this size the circle's radius is 0.40 * 240 = 96 pixels, which leaves 24 pixels on each
    // side for the labels.
    setMinimumSize(240, 240);
}

void PhasorDiagramView::setArrows(std::vector<PhasorArrow> arrows) {
    arrows_ = std::move(arrows);
    // Only schedules a repaint, so arrows, marks and staleness set one after the other in a
    // handler are drawn together.
    update();
}

void PhasorDiagramView::setMarks(FindingMarks marks) {
    marks_ = std::move(marks);
    update();
}

void PhasorDiagramView::setStale(bool stale) {
    stale_ = stale;
    update();
}

std::vector<QRectF> PhasorDiagramView::labelRects() const {
    // Measured in bold because paintEvent() draws these labels in bold; the plain font would give
    // boxes that are too narrow.
    QFont bold = font();
    bold.setBold(true);
    // The centre and the factor 0.40 have to match those in paintEvent(), or the labels drift away
    // from the arrow tips.
    return placeLabels(arrows_, QRectF(rect()).center(), 0.40 * std::min(width(), height()),
                       QFontMetricsF(bold));
}

void PhasorDiagramView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kBackground);
    const QPointF centre = QRectF(rect()).center();
    const double radius = 0.40 * std::min(width(), height());

    p.setPen(QPen(kGrid, 1, Qt::DotLine));
    p.drawEllipse(centre, radius, radius);
    p.drawEllipse(centre, 0.7 * radius, 0.7 * radius);
    p.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    p.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));

    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    const std::vector<QRectF> labels = labelRects();
    // Without a named arrow nothing is dimmed, and the whole diagram is drawn at full strength.
    const bool marking = !marks_.named.empty();
    for (std::size_t i = 0; i < arrows_.size(); ++i) {
        const PhasorArrow& a = arrows_[i];
        const double rad = a.angleDeg * std::numbers::pi / 180.0;
        const QPointF direction(std::cos(rad), -std::sin(rad));  // counter-clockwise on screen
        const QPointF tip = centre + direction * radius * a.length;
        // The phase is an index into three colours and has to be 0, 1 or 2, with 0 for phase 1.
        // Staleness overrides it with one grey for all phases.
        QColor colour = stale_ ? kStaleArrow : PhaseColours::kOnDark[a.phase];
        const bool named = std::ranges::find(marks_.named, a.label) != marks_.named.end();
        // The arrows a finding names stand out on a halo; the others step back.
        if (named) {
            // Drawn before the arrow and about three to four times as wide, so it shows as a rim
            // on both sides of the line.
            p.setPen(QPen(kHalo, a.voltage ? 9.0 : 8.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(centre, tip);
        } else if (marking) {
            // The same colour is used for the shaft, the head and the label below, so all three
            // fade together.
            colour.setAlpha(kDimmedAlpha);
        }
        // Solid for voltage and dashed for current, as the legend in the side panel says; a change
        // here needs one there.
        p.setPen(QPen(colour, a.voltage ? 3.0 : 2.0, a.voltage ? Qt::SolidLine : Qt::DashLine,
                      Qt::RoundCap));
        p.drawLine(centre, tip);
        // A lead that reads pick-up only is no phasor: no head, no label.
        if (a.missing) continue;
        // Perpendicular to the arrow; the head reaches 12 pixels back from the tip and 5 to either
        // side of the shaft.
        const QPointF normal(-direction.y(), direction.x());
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip - direction * 12 + normal * 5);
        head.lineTo(tip - direction * 12 - normal * 5);
        head.closeSubpath();
        p.fillPath(head, colour);
        p.setPen(colour);
        p.drawText(labels[i], Qt::AlignCenter, a.label);
    }

    // Where each named phasor belongs: long dashes, an open head and its label in italics.
    font.setBold(false);
    font.setItalic(true);
    p.setFont(font);
    // Drawn after all measured arrows, so an expected position stays visible where it crosses one
    // of them.
    for (const PhasorArrow& a : marks_.expected) {
        const double rad = a.angleDeg * std::numbers::pi / 180.0;
        const QPointF direction(std::cos(rad), -std::sin(rad));
        const QPointF tip = centre + direction * radius * a.length;
        const QPointF normal(-direction.y(), direction.x());
        const QColor colour = stale_ ? kStaleArrow : PhaseColours::kOnDark[a.phase];
        QPen pen(colour, 2.0, Qt::CustomDashLine, Qt::RoundCap);
        // Dash lengths count in pen widths: at width 2 this is a nominal 10 pixel dash and a 6
        // pixel gap.
        pen.setDashPattern({5.0, 3.0});
        p.setPen(pen);
        p.drawLine(centre, tip);
        // A solid pen for the head, since the dash pattern would break up strokes this short.
        p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF{tip - direction * 12 + normal * 6, tip, tip - direction * 12 - normal * 6});
        QRectF box = QFontMetricsF(font).boundingRect(a.label);
        // Set off to the side as well as outward, because the labels of measured arrows lie
        // straight beyond their tips.
        box.moveCenter(tip + direction * 14.0 + normal * 14.0);
        p.drawText(box, Qt::AlignCenter, a.label);
    }
}

// Qt::Window gives the widget a window of its own even when it has a parent. The health function
// is called by checkStale() once a reply has come, so it has to be callable and stay valid as long
// as this window.
PhasorWindow::PhasorWindow(std::function<LinkHealth()> health, QWidget* parent)
    : QWidget(parent, Qt::Window), health_(std::move(health)) {
    setObjectName(QStringLiteral("PhasorWindow"));
    setWindowTitle(tr("Phasor diagram"));
    diagram_ = new PhasorDiagramView(this);

    auto* legend = new QLabel(
        tr("Voltage: solid line \u2501\u2501   Current: dashed line \u2505\u2505"), this);
    legend->setObjectName(QStringLiteral("PhasorLegend"));
    legend->setWordWrap(true);
    readings_ = new QLabel(this);
    readings_->setObjectName(QStringLiteral("PhasorReadings"));
    readings_->setStyleSheet(QStringLiteral("font-family: monospace"));
    expectedPf_ = new QComboBox(this);
    expectedPf_->setObjectName(QStringLiteral("ExpectedPowerFactor"));
    // Each entry shows translated text and carries the untranslated choice as its data, so the
    // choice is read the same way in every language.
    for (const char* choice : kExpectedPowerFactors)
        expectedPf_->addItem(expectedPfText(QLatin1String(choice)), QLatin1String(choice));
    expectedPf_->setToolTip(
        tr("lag: an inductive load (motors, transformers); lead: a capacitive one"));
    // Connected after the list is filled, because adding the first entry already changes the
    // current index. A choice that cannot be read falls back to a default expectation.
    connect(expectedPf_, &QComboBox::currentIndexChanged, this, [this](int index) {
        expectPowerFactor(expectedPowerFactor(expectedPf_->itemData(index).toString())
                              .value_or(WiringExpectation{}));
    });
    // The choice under its label: the side panel stays narrow enough for a small screen.
    auto* expected = new QVBoxLayout;
    expected->addWidget(new QLabel(tr("Expected power factor:"), this));
    expected->addWidget(expectedPf_, 0, Qt::AlignLeft);
    auto* title = new QLabel(tr("<b>Wiring check</b>"), this);
    findings_ = new QLabel(this);
    findings_->setObjectName(QStringLiteral("FindingsHead"));
    findingList_ = new QWidget(this);
    findingList_->setObjectName(QStringLiteral("Findings"));
    auto* findingRows = new QVBoxLayout(findingList_);
    findingRows->setContentsMargins(0, 0, 0, 0);
    findingRows->setSpacing(2);
    findingHint_ =
        new QLabel(tr("Point at a finding or click it to see its arrows in the diagram; an open "
                      "arrowhead shows where one belongs once the wiring is right."),
                   this);
    findingHint_->setObjectName(QStringLiteral("FindingHint"));
    findingHint_->setWordWrap(true);
    findingHint_->setStyleSheet(QStringLiteral("color: #555555"));
    findingHint_->hide();
    unbalance_ = new QLabel(this);
    stale_ = new QLabel(this);
    // Shows the four-wire text until the first reply brings its own wiring; showCheck() replaces
    // it from then on.
    assumption_ = new QLabel(wiringAssumption(MeasFrame::wiring3L1N), this);
    for (QLabel* label : {findings_, unbalance_, stale_, assumption_}) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    stale_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    assumption_->setStyleSheet(QStringLiteral("color: #555555"));
    findings_->setText(tr("Waiting for live readings."));

    auto* side = new QVBoxLayout;
    side->addWidget(legend);
    side->addWidget(readings_);
    side->addLayout(expected);
    side->addSpacing(8);
    side->addWidget(title);
    side->addWidget(findings_);
    side->addWidget(findingList_);
    side->addWidget(findingHint_);
    side->addSpacing(8);
    side->addWidget(unbalance_);
    side->addWidget(stale_);
    side->addStretch();
    side->addWidget(assumption_);
    // The readings and findings scroll where the screen is too small for them.
    auto* sidePanel = new QWidget;
    // The panel is created without a parent; the scroll area takes ownership of it in setWidget().
    sidePanel->setLayout(side);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("PhasorSide"));
    scroll->setWidget(sidePanel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Scrolled down, never sideways: the texts wrap at the panel's width instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Includes the width of the vertical scroll bar, so that the bar does not cover or cut the
    // texts when it appears; there is no sideways scrolling to reach them.
    scroll->setMinimumWidth(sidePanel->minimumSizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(diagram_, 3);
    layout->addWidget(scroll, 2);
    fitToScreen(this, QSize(820, 480));
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);

    auto* staleTimer = new QTimer(this);
    staleTimer->setTimerType(Qt::PreciseTimer);  // as every timer of the window
    connect(staleTimer, &QTimer::timeout, this, [this] { checkStale(); });
    // Staleness is looked at once a second, so a pause in the replies is noticed up to about a
    // second after kStaleMs has passed.
    staleTimer->start(1000);
}

// Takes over a fresh reply. It is the only place that ends the stale state: checkStale() sets it
// but never takes it back, even if the link recovers.
void PhasorWindow::liveReply(const NumericReply& reply, const QDateTime& at) {
    lastReply_ = at;
    reply_ = reply;
    const auto arrows = phasorArrows(reply);
    QStringList readings;
    for (const PhasorArrow& a : arrows) readings << a.reading;
    readings_->setText(readings.join(u'\n'));
    diagram_->setArrows(arrows);
    diagram_->setStale(false);
    // Has to come before showCheck(), which takes an empty text here to mean that the findings are
    // current and need no "As of" line.
    stale_->clear();
    showCheck();
}

void PhasorWindow::expectPowerFactor(const WiringExpectation& expect) {
    expect_ = expect;
    // Before the first reply there is nothing to check; the expectation is kept and used when
    // liveReply() runs the check.
    if (lastReply_.isValid()) showCheck();
}

void PhasorWindow::showCheck() {
    // The former result is kept for a moment because selected_ still counts in its list of
    // findings, not in the new one.
    const WiringCheck previous =
        std::exchange(check_, checkWiring(reply_, expect_, WiringReader::window));
    // The selection follows its finding while the replies still say it.
    if (selected_) {
        const Finding& was = previous.findings[*selected_];
        // Kind and phases identify a finding, not its text or position. If the selected one was
        // third and is now first, selected_ goes from 2 to 0; if it is gone, nothing stays
        // selected.
        const auto same = std::ranges::find_if(check_.findings, [&](const Finding& f) {
            return f.kind == was.kind && f.phases == was.phases;
        });
        selected_.reset();
        if (same != check_.findings.end()) selected_ = int(same - check_.findings.begin());
    }
    // The pointed index keeps its row instead of following a finding, since the mouse has not
    // moved. An empty optional compares less than any number, so this line leaves it alone.
    if (pointed_ >= int(check_.findings.size())) pointed_.reset();
    // A note about the load stands beneath the word that no fault was found.
    const QString none = check_.faultFound() ? QString() : tr("No wiring fault found.");
    // The head is empty, and so hidden, for a fresh reply with a fault. A stale reply without one
    // reads "As of 14:03:05:" with the no-fault line beneath.
    showFindings(stale_->text().isEmpty()
                     ? none
                     : tr("As of %1:").arg(lastReply_.toString(QStringLiteral("HH:mm:ss"))) +
                           (none.isEmpty() ? QString() : u'\n' + none));
    // Comes after showFindings(), because it styles the labels by index and needs one for each
    // current finding.
    showMarks();

    const WiringCheck& check = check_;
    const QString notMeaningful =
        QCoreApplication::translate("WiringCheck", kUnbalanceNotMeaningful);
    // With an inverse voltage sequence the words replace the figure, and the limit is left out
    // with it.
    QStringList unbalance{check.voltageInverse
                              ? tr("Voltage unbalance u2: %1").arg(notMeaningful)
                              : tr("Voltage unbalance u2: %1 (EN 50160 limit: %2 %)")
                                    .arg(percent(check.voltageU2))
                                    .arg(kVoltageU2LimitPercent, 0, 'f', 0)};
    // The zero-sequence line is left out for a three-wire reply; the two u2 lines are given for
    // both wirings.
    if (reply_.wiring != MeasFrame::wiring3L)
        unbalance << tr("Voltage unbalance u0: %1")
                         .arg(check.voltageInverse ? notMeaningful : percent(check.voltageU0));
    unbalance << tr("Current unbalance u2: %1")
                     .arg(check.currentInverse ? notMeaningful : percent(check.currentU2));
    unbalance << tr(
        "(IEC 61000-4-30: u2 negative / positive sequence, u0 zero / positive "
        "sequence)");
    unbalance_->setText(unbalance.join(u'\n'));
    assumption_->setText(wiringAssumption(reply_.wiring));
}

void PhasorWindow::checkStale(const QDateTime& now) {
    // Until the first reply there is nothing that could be stale, and the text about waiting for
    // readings stays.
    if (!lastReply_.isValid()) return;
    const LinkHealth health = health_();
    // Whole seconds, cut off: at 3.5 s the texts say 3 s. The limit itself is compared in
    // milliseconds below.
    const qint64 age = lastReply_.secsTo(now);
    QString why;
    // A link problem is named first and counts at once, however young the last reply is. On a
    // healthy link only the age decides: 3400 ms returns without a change, 3500 ms is stale.
    if (health == LinkHealth::Lost)
        why = tr("the instrument's port is lost");
    else if (health == LinkHealth::Silent)
        why = tr("the instrument is silent");
    else if (lastReply_.msecsTo(now) >= kStaleMs)
        why = tr("no live reading for %1 s").arg(age);
    else
        return;
    // Set before showCheck(), which reads this label to decide whether to date the findings. While
    // the state lasts, each timer tick brings the age up to date.
    stale_->setText(tr("Stale: %1. The diagram shows the reply of %2 s ago.").arg(why).arg(age));
    diagram_->setStale(true);
    showCheck();
}

// Keeps existing labels and only changes their text, so keyboard focus and the mouse position over
// a row survive a new reply. Labels are added or removed at the end.
void PhasorWindow::showFindings(const QString& head) {
    findings_->setText(head);
    findings_->setVisible(!head.isEmpty());
    const std::size_t count = check_.findings.size();
    while (findingLabels_.size() > count) {
        // Deleting the label also takes it out of its parent and layout; the pointer has to leave
        // the list right after, before anything uses it.
        delete findingLabels_.back();
        findingLabels_.pop_back();
    }
    while (findingLabels_.size() < count) {
        auto* label = new QLabel(findingList_);
        label->setObjectName(QStringLiteral("Finding"));
        label->setWordWrap(true);
        // Strong focus lets the Tab key reach a finding as well as a click; eventFilter() selects
        // it when focus arrives.
        label->setFocusPolicy(Qt::StrongFocus);
        label->setCursor(Qt::PointingHandCursor);
        label->setContentsMargins(3, 2, 3, 2);
        label->installEventFilter(this);
        findingList_->layout()->addWidget(label);
        label->show();
        findingLabels_.push_back(label);
    }
    // Both loops above leave exactly one label per finding, so label i belongs to finding i.
    // showMarks() and eventFilter() rely on that.
    for (std::size_t i = 0; i < count; ++i)
        findingLabels_[i]->setText(QStringLiteral("\u2022 ") + check_.findings[i].text);
    findingHint_->setVisible(count > 0);
}

void PhasorWindow::showMarks() {
    // Pointing takes precedence for as long as it lasts; when the mouse leaves, the marks of the
    // selected finding come back.
    const std::optional<int> shown = pointed_ ? pointed_ : selected_;
    // Both indexes are range-checked where they are set and renewed in showCheck(), so the lookup
    // stays inside the list. Empty marks remove halos, dimming and expected arrows.
    diagram_->setMarks(shown ? findingMarks(check_.findings[*shown], reply_) : FindingMarks{});
    for (int i = 0; i < int(findingLabels_.size()); ++i) {
        // A label that is both selected and pointed at keeps the selected look. An unset index
        // equals no row number.
        const QString wanted = i == selected_ ? QStringLiteral(
                                                    "background: palette(highlight); "
                                                    "color: palette(highlighted-text)")
                               : i == pointed_ ? QStringLiteral("background: palette(midlight)")
                                               : QString();
        // Runs at every reply: a style sheet set again polishes the label again.
        if (findingLabels_[i]->styleSheet() != wanted) findingLabels_[i]->setStyleSheet(wanted);
    }
}

void PhasorWindow::selectFinding(std::optional<int> index) {
    // An index outside the list counts as none: with three findings, 3 or -1 clears the selection.
    if (index && (*index < 0 || *index >= int(check_.findings.size()))) index.reset();
    selected_ = index;
    showMarks();
}

void PhasorWindow::pointAtFinding(std::optional<int> index) {
    if (index && (*index < 0 || *index >= int(check_.findings.size()))) index.reset();
    pointed_ = index;
    showMarks();
}

bool PhasorWindow::eventFilter(QObject* watched, QEvent* event) {
    // The position in findingLabels_ is the finding's index. Events of other objects go straight
    // to the base class.
    const auto it = std::ranges::find(findingLabels_, watched);
    if (it == findingLabels_.end()) return QWidget::eventFilter(watched, event);
    const int index = int(it - findingLabels_.begin());
    switch (event->type()) {
        case QEvent::Enter:
            pointAtFinding(index);
            break;
        case QEvent::Leave:
            pointAtFinding(std::nullopt);
            break;
        case QEvent::MouseButtonPress:
            // A second click lets the finding go.
            selectFinding(selected_ == index ? std::nullopt : std::optional(index));
            break;
        case QEvent::FocusIn:
            // A click also gives the label focus. Selecting here as well would let the press that
            // follows find the finding already selected and drop it again.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                selectFinding(index);
            break;
        case QEvent::KeyPress:
            // Escape is consumed only if it has a selection to clear; otherwise it goes on to the
            // label and from there to its parents.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && selected_) {
                selectFinding(std::nullopt);
                return true;
            }
            break;
        default:
            break;
    }
    // Everything else is observed, not consumed, so the label still handles its own mouse, focus
    // and key events.
    return QWidget::eventFilter(watched, event);
}

QString PhasorWindow::findingsText() const {
    QStringList lines;
    // The head is skipped when empty, as with a fresh fault, so the text does not begin with a
    // blank line.
    if (!findings_->text().isEmpty()) lines << findings_->text();
    for (const QLabel* label : findingLabels_) lines << label->text();
    return lines.join(u'\n');
}

QString PhasorWindow::unbalanceText() const {
    return unbalance_->text();
}

// Empty from each live reply until checkStale() finds a reason, so an empty result means the
// diagram is not marked stale.
QString PhasorWindow::staleText() const {
    return stale_->text();
}

QString PhasorWindow::readingsText() const {
    return readings_->text();
}
