// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Trend charts of the readings received since the program started: one group of quantities
// at a time against time, with pause, mouse zoom, reset and export as PNG.

#include <QDateTime>
#include <QWidget>
#include <functional>

#include "meas/TrendHistory.h"

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QValueAxis;

class TrendsWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TrendsWindow(QWidget* parent = nullptr);

    // A reply the live panel shows, received at `at`: kept, and drawn unless paused.
    void liveReply(const NumericReply& reply, const QDateTime& at = QDateTime::currentDateTime());
    // The live readings stopped: the lines do not join what came before to what comes next.
    void breakLines() { history_.breakLine(); }
    // Redraws the chosen group over the shown time range.
    void redraw();

    TrendHistory& history() { return history_; }
    QChartView* chartView() const { return view_; }
    // The lines drawn for each quantity of the group: the first carries the legend, the others
    // the runs after each break.
    const std::vector<std::vector<QLineSeries*>>& lines() const { return lines_; }
    // The samples alone in their run, one set of dots per quantity of the group.
    const std::vector<QScatterSeries*>& dots() const { return dots_; }
    QDateTimeAxis* timeAxis() const { return timeAxis_; }
    QValueAxis* valueAxis() const { return valueAxis_; }
    void chooseGroup(int group);
    void setPaused(bool paused);
    // Follows the newest readings again over everything held.
    void resetZoom();
    // Saves the chart as a new PNG file; returns an error text or empty.
    QString savePng(const QString& path);

    // Replaced by tests: the file to save to (empty: cancelled), and an error message.
    std::function<QString(const QString& proposed)> choosePath;
    std::function<void(const QString& text)> showError;
    // Tells where the picture went.
    std::function<void(const QString& path)> showSaved;

  private:
    QLineSeries* addLine(int series);
    QScatterSeries* addDots(int series);
    void zoomed();
    void saveClicked();

    TrendHistory history_;
    std::uint8_t wiring_ = MeasFrame::wiring3L1N;  // of the latest reply
    QComboBox* group_;
    QPushButton* pause_;
    QChart* chart_;
    QChartView* view_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    std::vector<std::vector<QLineSeries*>> lines_;
    std::vector<QScatterSeries*> dots_;
    bool following_ = true;
    qint64 shownFrom_ = 0, shownTo_ = 0;
    bool settingRange_ = false;
};
