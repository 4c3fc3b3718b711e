// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhasorWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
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

#include "ScreenFit.h"
#include "meas/PhaseColours.h"

namespace {

const QColor kBackground(24, 24, 32);
const QColor kGrid(80, 80, 96);
const QColor kStaleArrow(120, 120, 120);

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
QString expectedPfText(QString choice) {
    if (choice.endsWith(QLatin1String("lead")) || choice.endsWith(QLatin1String("lag")))
        choice.insert(choice.indexOf(QLatin1String("l")), u' ');
    return choice;
}

// Label boxes beside the arrow tips, each moved outward along its arrow until it is clear of
// those placed before (two currents on one conductor point the same way).
std::vector<QRectF> placeLabels(const std::vector<PhasorArrow>& arrows, QPointF centre,
                                double radius, const QFontMetricsF& metrics) {
    std::vector<QRectF> placed;
    for (const PhasorArrow& a : arrows) {
        if (a.missing) {
            placed.emplace_back();
            continue;
        }
        const double rad = a.angleDeg * std::numbers::pi / 180.0;
        const QPointF direction(std::cos(rad), -std::sin(rad));  // counter-clockwise on screen
        QRectF box = metrics.boundingRect(a.label);
        const QPointF tip = centre + direction * radius * a.length;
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
    setMinimumSize(240, 240);
}

void PhasorDiagramView::setArrows(std::vector<PhasorArrow> arrows) {
    arrows_ = std::move(arrows);
    update();
}

void PhasorDiagramView::setStale(bool stale) {
    stale_ = stale;
    update();
}

std::vector<QRectF> PhasorDiagramView::labelRects() const {
    QFont bold = font();
    bold.setBold(true);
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
    for (std::size_t i = 0; i < arrows_.size(); ++i) {
        const PhasorArrow& a = arrows_[i];
        const double rad = a.angleDeg * std::numbers::pi / 180.0;
        const QPointF direction(std::cos(rad), -std::sin(rad));  // counter-clockwise on screen
        const QPointF tip = centre + direction * radius * a.length;
        const QColor colour = stale_ ? kStaleArrow : PhaseColours::kOnDark[a.phase];
        p.setPen(QPen(colour, a.voltage ? 3.0 : 2.0, a.voltage ? Qt::SolidLine : Qt::DashLine,
                      Qt::RoundCap));
        p.drawLine(centre, tip);
        // A lead that reads pick-up only is no phasor: no head, no label.
        if (a.missing) continue;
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
}

PhasorWindow::PhasorWindow(std::function<LinkHealth()> health, QWidget* parent)
    : QWidget(parent, Qt::Window), health_(std::move(health)) {
    setObjectName(QStringLiteral("PhasorWindow"));
    setWindowTitle(QStringLiteral("Phasor diagram"));
    diagram_ = new PhasorDiagramView(this);

    auto* legend = new QLabel(
        QStringLiteral("Voltage: solid line \u2501\u2501   Current: dashed line \u2505\u2505"),
        this);
    legend->setObjectName(QStringLiteral("PhasorLegend"));
    legend->setWordWrap(true);
    readings_ = new QLabel(this);
    readings_->setObjectName(QStringLiteral("PhasorReadings"));
    readings_->setStyleSheet(QStringLiteral("font-family: monospace"));
    expectedPf_ = new QComboBox(this);
    expectedPf_->setObjectName(QStringLiteral("ExpectedPowerFactor"));
    for (const char* choice : kExpectedPowerFactors)
        expectedPf_->addItem(expectedPfText(QLatin1String(choice)), QLatin1String(choice));
    expectedPf_->setToolTip(
        QStringLiteral("lag: an inductive load (motors, transformers); lead: a capacitive one"));
    connect(expectedPf_, &QComboBox::currentIndexChanged, this, [this](int index) {
        expectPowerFactor(expectedPowerFactor(expectedPf_->itemData(index).toString())
                              .value_or(WiringExpectation{}));
    });
    // The choice under its label: the side panel stays narrow enough for a small screen.
    auto* expected = new QVBoxLayout;
    expected->addWidget(new QLabel(QStringLiteral("Expected power factor:"), this));
    expected->addWidget(expectedPf_, 0, Qt::AlignLeft);
    auto* title = new QLabel(QStringLiteral("<b>Wiring check</b>"), this);
    findings_ = new QLabel(this);
    unbalance_ = new QLabel(this);
    stale_ = new QLabel(this);
    assumption_ = new QLabel(wiringAssumption(MeasFrame::wiring3L1N), this);
    for (QLabel* label : {findings_, unbalance_, stale_, assumption_}) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    stale_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    assumption_->setStyleSheet(QStringLiteral("color: #555555"));
    findings_->setText(QStringLiteral("Waiting for live readings."));

    auto* side = new QVBoxLayout;
    side->addWidget(legend);
    side->addWidget(readings_);
    side->addLayout(expected);
    side->addSpacing(8);
    side->addWidget(title);
    side->addWidget(findings_);
    side->addSpacing(8);
    side->addWidget(unbalance_);
    side->addWidget(stale_);
    side->addStretch();
    side->addWidget(assumption_);
    // The readings and findings scroll where the screen is too small for them.
    auto* sidePanel = new QWidget;
    sidePanel->setLayout(side);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("PhasorSide"));
    scroll->setWidget(sidePanel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Scrolled down, never sideways: the texts wrap at the panel's width instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    staleTimer->start(1000);
}

void PhasorWindow::liveReply(const NumericReply& reply, const QDateTime& at) {
    lastReply_ = at;
    reply_ = reply;
    const auto arrows = phasorArrows(reply);
    QStringList readings;
    for (const PhasorArrow& a : arrows) readings << a.reading;
    readings_->setText(readings.join(u'\n'));
    diagram_->setArrows(arrows);
    diagram_->setStale(false);
    stale_->clear();
    showCheck();
}

void PhasorWindow::expectPowerFactor(const WiringExpectation& expect) {
    expect_ = expect;
    if (lastReply_.isValid()) showCheck();
}

void PhasorWindow::showCheck() {
    const WiringCheck check = checkWiring(reply_, expect_);
    const QStringList texts = check.texts();
    currentFindings_ = texts.isEmpty()
                           ? QStringLiteral("No wiring fault found.")
                           : QStringLiteral("\u2022 ") + texts.join(QStringLiteral("\n\u2022 "));
    findings_->setText(
        stale_->text().isEmpty()
            ? currentFindings_
            : QStringLiteral("As of %1:\n%2")
                  .arg(lastReply_.toString(QStringLiteral("HH:mm:ss")), currentFindings_));
    QString unbalance = QStringLiteral("Voltage unbalance u2: %1 (EN 50160 limit: %2 %)")
                            .arg(percent(check.voltageU2))
                            .arg(kVoltageU2LimitPercent, 0, 'f', 0);
    if (reply_.wiring != MeasFrame::wiring3L)
        unbalance += QStringLiteral("\nVoltage unbalance u0: %1").arg(percent(check.voltageU0));
    unbalance += QStringLiteral("\nCurrent unbalance u2: %1").arg(percent(check.currentU2));
    unbalance += QStringLiteral(
        "\n(IEC 61000-4-30: u2 negative / positive sequence, u0 zero / "
        "positive sequence)");
    unbalance_->setText(unbalance);
    assumption_->setText(wiringAssumption(reply_.wiring));
}

void PhasorWindow::checkStale(const QDateTime& now) {
    if (!lastReply_.isValid()) return;
    const LinkHealth health = health_();
    const qint64 age = lastReply_.secsTo(now);
    QString why;
    if (health == LinkHealth::Lost)
        why = QStringLiteral("the instrument's port is lost");
    else if (health == LinkHealth::Silent)
        why = QStringLiteral("the instrument is silent");
    else if (lastReply_.msecsTo(now) >= kStaleMs)
        why = QStringLiteral("no live reading for %1 s").arg(age);
    else
        return;
    stale_->setText(
        QStringLiteral("Stale: %1. The diagram shows the reply of %2 s ago.").arg(why).arg(age));
    diagram_->setStale(true);
    showCheck();
}

QString PhasorWindow::findingsText() const {
    return findings_->text();
}

QString PhasorWindow::staleText() const {
    return stale_->text();
}

QString PhasorWindow::readingsText() const {
    return readings_->text();
}
