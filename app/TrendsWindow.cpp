// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrendsWindow.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>
#include <vector>

#include "AboutTexts.h"
#include "PhaseColours.h"
#include "export/NewFile.h"
#include "export/WorkbookExport.h"

namespace {

// Black for totals and the frequency (phase 0), the phase colours for phases 1 to 3.
QColor lineColour(int phase) {
    return phase == 0 ? QColor(30, 30, 30) : PhaseColours::kOnWhite[phase - 1];
}

}  // namespace

TrendsWindow::TrendsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TrendsWindow"));
    setWindowTitle(QStringLiteral("Trends"));

    group_ = new QComboBox(this);
    for (const TrendGroup& g : kTrendGroups) group_->addItem(QString::fromLatin1(g.title));
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setCheckable(true);
    auto* reset = new QPushButton(QStringLiteral("Reset zoom"), this);
    auto* save = new QPushButton(QStringLiteral("Save as PNG\u2026"), this);
    reset->setToolTip(QStringLiteral("Drag across the chart to zoom in; this shows all again."));

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    valueAxis_ = new QValueAxis;
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setRubberBand(QChartView::HorizontalRubberBand);

    auto* bar = new QHBoxLayout;
    bar->addWidget(group_);
    bar->addStretch();
    bar->addWidget(pause_);
    bar->addWidget(reset);
    bar->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(view_);
    resize(900, 520);

    connect(group_, &QComboBox::currentIndexChanged, this, [this](int g) { chooseGroup(g); });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) { setPaused(on); });
    connect(reset, &QPushButton::clicked, this, [this] { resetZoom(); });
    connect(save, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, [this] { zoomed(); });

    choosePath = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save the chart"), proposed,
                                            QStringLiteral("PNG images (*.png)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    showError = [this](const QString& text) {
        QMessageBox::critical(this, QString::fromLatin1(kApplicationTitle), text);
    };
    chooseGroup(0);
}

void TrendsWindow::chooseGroup(int group) {
    if (group_->currentIndex() != group) group_->setCurrentIndex(group);  // comes back here
    for (QLineSeries* line : lines_) {
        chart_->removeSeries(line);
        delete line;
    }
    lines_.clear();
    settingRange_ = true;  // attaching an axis moves its range too
    const TrendGroup& g = kTrendGroups[group];
    for (int i = 0; i < g.count; ++i) {
        auto* line = new QLineSeries;
        line->setName(QString::fromLatin1(kTrendSeries[g.first + i].name));
        line->setColor(lineColour(kTrendSeries[g.first + i].phase));
        chart_->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(valueAxis_);
        lines_.push_back(line);
    }
    settingRange_ = false;
    chart_->setTitle(QString::fromLatin1(g.title));
    redraw();
}

void TrendsWindow::liveReply(const NumericReply& reply, const QDateTime& at) {
    history_.append(at.toMSecsSinceEpoch(), reply);
    wiring_ = reply.wiring;
    if (!pause_->isChecked() && following_) redraw();
}

void TrendsWindow::redraw() {
    if (following_ && history_.empty()) {
        // Nothing came yet: the last minute, to be filled.
        shownTo_ = QDateTime::currentMSecsSinceEpoch();
        shownFrom_ = shownTo_ - 60'000;
    } else if (following_) {
        shownFrom_ = history_.firstTime();
        shownTo_ = history_.lastTime() + 1;
    }
    const int width = std::max(100, static_cast<int>(chart_->plotArea().width()));
    std::vector<TrendHistory::Column> columns(width);
    const TrendGroup& g = kTrendGroups[group_->currentIndex()];
    const double slice = double(shownTo_ - shownFrom_) / width;
    float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
    std::vector<QList<QPointF>> points(g.count);
    for (int i = 0; i < g.count; ++i) {
        const int series = g.first + i;
        if (!measured(series)) continue;
        history_.columns(series, shownFrom_, shownTo_, columns);
        points[i].reserve(2 * width);
        for (int c = 0; c < width; ++c) {
            const auto [min, max] = columns[c];
            if (std::isnan(min)) continue;
            const double x = shownFrom_ + (c + 0.5) * slice;
            points[i].append(QPointF(x, min));
            if (max != min) points[i].append(QPointF(x, max));
            low = std::min(low, min);
            high = std::max(high, max);
        }
    }
    // Each axis change lays out every line again: move the axes while the lines are empty,
    // so that each line is laid out once, with its new points.
    for (QLineSeries* line : lines_) line->clear();
    settingRange_ = true;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(shownFrom_),
                        QDateTime::fromMSecsSinceEpoch(std::max(shownTo_, shownFrom_ + 1000)));
    if (low <= high) {
        const float margin = std::max(0.05f * (high - low), 0.01f * std::fabs(high) + 1e-3f);
        valueAxis_->setRange(low - margin, high + margin);
    }
    settingRange_ = false;
    for (int i = 0; i < g.count; ++i) {
        lines_[i]->replace(points[i]);
        lines_[i]->setVisible(measured(g.first + i));
    }
}

bool TrendsWindow::measured(int series) const {
    // Totals and the frequency are phase 0; phases count from 1 here.
    const int phase = kTrendSeries[series].phase;
    return phase == 0 || MeasFrame::measuresPhase(wiring_, phase - 1);
}

void TrendsWindow::zoomed() {
    if (settingRange_) return;
    // The mouse chose a time range: hold it and draw it at full detail.
    following_ = false;
    shownFrom_ = timeAxis_->min().toMSecsSinceEpoch();
    shownTo_ = timeAxis_->max().toMSecsSinceEpoch();
    redraw();
}

void TrendsWindow::setPaused(bool paused) {
    if (pause_->isChecked() != paused) pause_->setChecked(paused);  // comes back here
    pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    if (!paused) redraw();
}

void TrendsWindow::resetZoom() {
    settingRange_ = true;
    chart_->zoomReset();
    settingRange_ = false;
    following_ = true;
    redraw();
}

QString TrendsWindow::savePng(const QString& path) {
    if (const QString problem = checkNewFile(path); !problem.isEmpty()) return problem;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!view_->grab().save(&buffer, "PNG"))
        return QStringLiteral("Cannot make a picture of the chart.");
    return writeNewFile(path, [&](QFileDevice& out) { return out.write(png) == png.size(); }).error;
}

void TrendsWindow::saveClicked() {
    const QString proposed = stampedExportPath(QStringLiteral("Trends"), QStringLiteral(".png"),
                                               QDateTime::currentDateTime());
    QDir().mkpath(QFileInfo(proposed).absolutePath());
    const QString path = choosePath(proposed);
    if (path.isEmpty()) return;
    const QString error = savePng(path);
    if (!error.isEmpty()) showError(error);
}
