// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrendsWindow.h"

#include <QAction>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>
#include <vector>

#include "AboutTexts.h"
#include "FolderBox.h"
#include "ScreenFit.h"
#include "TrendsPlot.h"
#include "export/NewFile.h"
#include "export/WorkbookExport.h"
#include "meas/PhaseColours.h"

namespace {

// Black for totals and the frequency (phase 0), the phase colours for phases 1 to 3. The
// line-to-line voltages share a chart with the phase voltages: theirs are darker and dashed, so
// that Uab is not taken for U1 nor Ucb for U3.
QPen seriesPen(int series) {
    // Phases count from 1 and the colour table from 0; phase 0 must be sorted out before the table
    // is indexed.
    const TrendSeries& s = kTrendSeries[series];
    const QColor phase = s.phase == 0 ? QColor(30, 30, 30) : PhaseColours::kOnWhite[s.phase - 1];
    const bool lineToLine = s.wiring == MeasFrame::wiring3L;
    QPen pen(lineToLine ? phase.darker(200) : phase, 2);
    if (lineToLine) pen.setStyle(Qt::DashLine);
    return pen;
}

QString groupTitle(const TrendGroup& group) {
    return QCoreApplication::translate("TrendGroup", group.title);
}

// Hides only the legend entry; the series stays drawn. It works on markers that exist, so the
// series must already be in the chart.
void keepOutOfLegend(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
}

}  // namespace

// Builds the controls, chart and axes first and connects them last, because the handlers use all
// of them. Qt::Window makes this a window of its own even with a parent.
TrendsWindow::TrendsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TrendsWindow"));
    setWindowTitle(tr("Trends"));

    group_ = new QComboBox(this);
    for (const TrendGroup& g : kTrendGroups) group_->addItem(groupTitle(g));
    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setCheckable(true);
    auto* reset = new QPushButton(tr("Reset zoom"), this);
    auto* save = new QPushButton(tr("Save as PNG\u2026"), this);
    save->setObjectName(QStringLiteral("SavePng"));
    save->setShortcut(QKeySequence::Save);
    reset->setToolTip(tr("Drag across the chart to zoom in; this shows all again."));

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    valueAxis_ = new QValueAxis;
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    // Each redraw moves the axes and every line: a repaint of the parts Qt Charts reports
    // changed leaves pixels of the old ticks and points on the screen.
    view_->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // A horizontal band zooms the time axis alone. The new range arrives in zoomed() through
    // rangeChanged; the value axis is then fitted again by redraw().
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
    fitToScreen(this, QSize(900, 520));
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);

    // Connected after the box was filled: the first item added changes the current index, and
    // chooseGroup needs the chart and axes.
    connect(group_, &QComboBox::currentIndexChanged, this, [this](int g) { chooseGroup(g); });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) { setPaused(on); });
    connect(reset, &QPushButton::clicked, this, [this] { resetZoom(); });
    connect(save, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, [this] { zoomed(); });

    choosePath = [this](const QString& proposed) {
        // The dialog does not ask about overwriting, since savePng puts the chosen path through
        // checkNewFile itself.
        return QFileDialog::getSaveFileName(this, tr("Save the chart"), proposed,
                                            tr("PNG images (*.png)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    showError = [this](const QString& text) {
        QMessageBox::critical(this, shownText(kApplicationTitle), text);
    };
    showSaved = [this](const QString& path) {
        showWithFolder(this, tr("The chart was saved as\n%1").arg(QDir::toNativeSeparators(path)),
                       folderOf(path), QStringLiteral("ChartSaved"));
    };
    // The box already stands at index 0 and sends no change, so the first group's series are made
    // by this direct call.
    chooseGroup(0);
}

// Replaces all series of the old group by those of the new one and draws them from the history.
// The time range is kept: a zoomed window shows the same time in the new group.
void TrendsWindow::chooseGroup(int group) {
    if (group_->currentIndex() != group) group_->setCurrentIndex(group);  // comes back here
    for (const auto& runs : lines_) {
        for (QLineSeries* line : runs) {
            // removeSeries hands the series back to the caller, so it must be deleted here.
            chart_->removeSeries(line);
            delete line;
        }
    }
    for (QScatterSeries* dots : dots_) {
        chart_->removeSeries(dots);
        delete dots;
    }
    lines_.clear();
    dots_.clear();
    settingRange_ = true;  // attaching an axis moves its range too
    const TrendGroup& g = kTrendGroups[group];
    // Each quantity starts with one line and redraw() adds more when its readings break. Index i
    // means the same quantity in `lines_`, `dots_` and the plot's lines.
    for (int i = 0; i < g.count; ++i) lines_.push_back({addLine(g.first + i)});
    for (int i = 0; i < g.count; ++i) dots_.push_back(addDots(g.first + i));
    settingRange_ = false;
    chart_->setTitle(groupTitle(g));
    redraw();
}

QLineSeries* TrendsWindow::addLine(int series) {
    auto* line = new QLineSeries;
    line->setPen(seriesPen(series));
    chart_->addSeries(line);
    // An axis can only be attached to a series that is already in the chart, so addSeries comes
    // first.
    line->attachAxis(timeAxis_);
    line->attachAxis(valueAxis_);
    return line;
}

// A lone sample is a dot of a series of its own: a line series draws a point outside the
// bounds it reports, which a repaint then misses.
QScatterSeries* TrendsWindow::addDots(int series) {
    auto* dots = new QScatterSeries;
    dots->setColor(seriesPen(series).color());
    dots->setBorderColor(dots->color());
    dots->setMarkerSize(7);
    chart_->addSeries(dots);
    dots->attachAxis(timeAxis_);
    dots->attachAxis(valueAxis_);
    keepOutOfLegend(chart_, dots);
    return dots;
}

// Each reply is recorded even while the window is paused or zoomed; only the drawing waits.
// Nothing is therefore missing after Resume or Reset zoom.
void TrendsWindow::liveReply(const NumericReply& reply, const QDateTime& at) {
    history_.append(at.toMSecsSinceEpoch(), reply);
    wiring_ = reply.wiring;
    if (!pause_->isChecked() && following_) redraw();
}

// Settles the time range, has plotTrends work out the points for the present chart size, then
// moves the axes and fills the series. While not following, the range that zoomed() stored is used
// unchanged.
void TrendsWindow::redraw() {
    if (following_ && history_.empty()) {
        // Nothing came yet: the last minute, to be filled.
        shownTo_ = QDateTime::currentMSecsSinceEpoch();
        shownFrom_ = shownTo_ - 60'000;
    } else if (following_) {
        shownFrom_ = history_.firstTime();
        // The range excludes its end, so one millisecond more keeps the newest sample in it.
        shownTo_ = history_.lastTime() + 1;
    }
    const QRectF area = chart_->plotArea();
    // The width in pixels is also the number of columns the history is reduced to. The minimum of
    // 100 serves a chart that has no real size yet.
    const int width = std::max(100, static_cast<int>(area.width()));
    const int height = std::max(100, static_cast<int>(area.height()));
    const QFontMetrics metrics(timeAxis_->labelsFont());
    // The widest label, "12-16 23:50" or "14:03:20", and room between two.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00-00 00:00   "));
    // The room limits the ticks: 600 pixels and labels 80 wide allow 7 time ticks, and the value
    // axis gets one per three text heights. Two is the least an axis can have.
    const TrendPlot plot =
        plotTrends(history_, group_->currentIndex(), wiring_, shownFrom_, shownTo_, width,
                   std::max(2, width / labelWidth), std::max(2, height / (3 * metrics.height())));
    const TrendGroup& g = kTrendGroups[group_->currentIndex()];

    // Each axis change lays out every line again: move the axes while the lines are empty,
    // so that each line is laid out once, with its new points.
    for (const auto& runs : lines_)
        for (QLineSeries* line : runs) line->clear();
    for (QScatterSeries* dots : dots_) dots->clear();
    // Setting the range and ticks sends rangeChanged; without this flag zoomed() would take it for
    // the mouse, stop following and call redraw() again.
    settingRange_ = true;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(plot.time.low)),
                        QDateTime::fromMSecsSinceEpoch(qint64(plot.time.high)));
    timeAxis_->setTickCount(plot.time.ticks);
    timeAxis_->setFormat(plot.timeFormat);
    timeAxis_->setTitleText(plot.timeTitle);
    // Without any value in the range there is nothing to fit, so the value axis keeps its last
    // range and labels.
    if (plot.anyValue) {
        valueAxis_->setRange(plot.value.low, plot.value.high);
        valueAxis_->setTickCount(plot.value.ticks);
        // As many decimals as the step needs: 0.5 gives 1, 0.02 gives 2, and 20 gives none.
        const int decimals =
            std::max(0, static_cast<int>(-std::floor(std::log10(plot.value.step))));
        valueAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    }
    settingRange_ = false;
    for (int i = 0; i < g.count; ++i) {
        const TrendLine& line = plot.lines[i];
        std::vector<QLineSeries*>& runs = lines_[i];
        // Lines are added as needed and stay until the group changes. Those beyond the present
        // runs were cleared above and draw nothing.
        while (runs.size() < static_cast<std::size_t>(line.runs.size())) {
            runs.push_back(addLine(g.first + i));
            // One legend entry per quantity, however often its line breaks.
            keepOutOfLegend(chart_, runs.back());
        }
        // The first line carries the name and legend entry for the whole quantity, even when it
        // has no points. The further lines need no hiding, since a line that is not shown has no
        // runs.
        runs[0]->setName(line.name);
        runs[0]->setVisible(line.shown);
        for (QLegendMarker* marker : chart_->legend()->markers(runs[0]))
            marker->setVisible(line.shown);
        for (qsizetype r = 0; r < line.runs.size(); ++r) runs[r]->replace(line.runs[r]);
        dots_[i]->setVisible(line.shown);
        keepOutOfLegend(chart_, dots_[i]);  // showing a series shows its legend entry
        dots_[i]->replace(line.dots);
    }
}

// Runs on every change of the time axis, by the program or the mouse; `settingRange_` tells them
// apart.
void TrendsWindow::zoomed() {
    if (settingRange_) return;
    // The mouse chose a time range: hold it and draw it at full detail.
    following_ = false;
    // The chosen range is stored before redraw() widens the axis to round ticks, so later redraws
    // start from the choice and do not widen it again and again.
    shownFrom_ = timeAxis_->min().toMSecsSinceEpoch();
    shownTo_ = timeAxis_->max().toMSecsSinceEpoch();
    redraw();
}

// Serves the button and callers alike: setChecked sends toggled, which brings the call back with
// the button already right.
void TrendsWindow::setPaused(bool paused) {
    if (pause_->isChecked() != paused) pause_->setChecked(paused);  // comes back here
    pause_->setText(paused ? tr("Resume") : tr("Pause"));
    // Replies that came during the pause are in the history, so one redraw catches up. Pausing
    // itself leaves the picture as it is.
    if (!paused) redraw();
}

void TrendsWindow::resetZoom() {
    // zoomReset moves the axis as well; unguarded, zoomed() would hold that range as if the mouse
    // had chosen it.
    settingRange_ = true;
    chart_->zoomReset();
    settingRange_ = false;
    // Set before redraw(), which then spans the whole history again instead of the stored zoom.
    following_ = true;
    redraw();
}

// Returns an empty text on success, else what to tell the user. The path is checked before the
// picture is made, and the PNG is complete in memory before the file is written, so a failed
// encoding creates no file.
QString TrendsWindow::savePng(const QString& path) {
    if (const QString problem = checkNewFile(path); !problem.isEmpty()) return problem;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Takes the chart as it is shown now, at its present size and zoom.
    if (!view_->grab().save(&buffer, "PNG")) return tr("Cannot make a picture of the chart.");
    // A short write counts as a failure, so a cut-off picture is not reported as saved.
    return writeNewFile(path, [&](QFileDevice& out) { return out.write(png) == png.size(); }).error;
}

void TrendsWindow::saveClicked() {
    const QString proposed = stampedExportPath(QStringLiteral("Trends"), QStringLiteral(".png"),
                                               QDateTime::currentDateTime());
    // Makes the proposed folder beforehand so that the dialog can start in it. The result is not
    // checked here; a path that cannot be written shows up in savePng.
    QDir().mkpath(QFileInfo(proposed).absolutePath());
    const QString path = choosePath(proposed);
    // An empty path means the dialog was cancelled: nothing is written and nothing is said.
    if (path.isEmpty()) return;
    const QString error = savePng(path);
    if (error.isEmpty())
        showSaved(path);
    else
        showError(error);
}
