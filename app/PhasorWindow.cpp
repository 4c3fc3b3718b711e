#include "PhasorWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "PhaseColours.h"

namespace {

const QColor kBackground(24, 24, 32);
const QColor kGrid(80, 80, 96);

// Without a live reply for this long the diagram no longer shows the site.
constexpr qint64 kStaleMs = 3500;

QString percent(const std::optional<double>& value) {
    return value ? QStringLiteral("%1 %").arg(*value, 0, 'f', 1) : QStringLiteral("\u2013");
}

}  // namespace

PhasorDiagramView::PhasorDiagramView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(360, 360);
}

void PhasorDiagramView::setArrows(std::vector<PhasorArrow> arrows) {
    arrows_ = std::move(arrows);
    update();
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
    for (const PhasorArrow& a : arrows_) {
        const double rad = a.angleDeg * std::numbers::pi / 180.0;
        const QPointF direction(std::cos(rad), -std::sin(rad));  // counter-clockwise on screen
        const QPointF tip = centre + direction * radius * a.length;
        const QColor colour = PhaseColours::kOnDark[a.phase];
        p.setPen(QPen(colour, a.voltage ? 3.0 : 2.0, a.voltage ? Qt::SolidLine : Qt::DashLine,
                      Qt::RoundCap));
        p.drawLine(centre, tip);
        // Arrow head.
        const QPointF normal(-direction.y(), direction.x());
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip - direction * 12 + normal * 5);
        head.lineTo(tip - direction * 12 - normal * 5);
        head.closeSubpath();
        p.fillPath(head, colour);
        p.setPen(colour);
        const QPointF at = tip + direction * 14 - QPointF(9, -5);
        p.drawText(at, a.label);
    }
}

PhasorWindow::PhasorWindow(std::function<LinkHealth()> health, QWidget* parent)
    : QWidget(parent, Qt::Window), health_(std::move(health)) {
    setObjectName(QStringLiteral("PhasorWindow"));
    setWindowTitle(QStringLiteral("Phasor diagram"));
    diagram_ = new PhasorDiagramView(this);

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
    side->addWidget(title);
    side->addWidget(findings_);
    side->addSpacing(8);
    side->addWidget(unbalance_);
    side->addWidget(stale_);
    side->addStretch();
    side->addWidget(assumption_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(diagram_, 3);
    layout->addLayout(side, 2);
    resize(760, 420);

    auto* staleTimer = new QTimer(this);
    staleTimer->setTimerType(Qt::PreciseTimer);  // as every timer of the window
    connect(staleTimer, &QTimer::timeout, this, [this] { checkStale(); });
    staleTimer->start(1000);
}

void PhasorWindow::liveReply(const NumericReply& reply, const QDateTime& at) {
    lastReply_ = at;
    diagram_->setArrows(phasorArrows(reply));
    const WiringCheck check = checkWiring(reply);
    const QStringList texts = check.texts();
    findings_->setText(texts.isEmpty()
                           ? QStringLiteral("No wiring fault found.")
                           : QStringLiteral("\u2022 ") + texts.join(QStringLiteral("\n\u2022 ")));
    QString unbalance =
        QStringLiteral("Voltage unbalance u2 (negative / positive sequence): %1 (EN 50160: %2 %)")
            .arg(percent(check.voltageU2))
            .arg(kVoltageU2LimitPercent, 0, 'f', 0);
    if (reply.wiring != MeasFrame::wiring3L)
        unbalance += QStringLiteral("\nVoltage unbalance u0 (zero / positive sequence): %1")
                         .arg(percent(check.voltageU0));
    unbalance += QStringLiteral("\nCurrent unbalance u2 (negative / positive sequence): %1")
                     .arg(percent(check.currentU2));
    unbalance_->setText(unbalance);
    assumption_->setText(wiringAssumption(reply.wiring));
    stale_->clear();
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
}

QString PhasorWindow::findingsText() const {
    return findings_->text();
}

QString PhasorWindow::staleText() const {
    return stale_->text();
}
