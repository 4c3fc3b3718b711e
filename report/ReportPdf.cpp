// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportPdf.h"

#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QValueAxis>
#include <cmath>
#include <functional>

#include "meas/PhaseColours.h"
#include "report/ReportTexts.h"

namespace Report {

namespace {

// The PDF's texts, in the window's language; English from korvane-cli, which loads no
// translation.
struct ReportPdfText {
    // This gives the struct a static tr() that looks texts up under the context "ReportPdf". The
    // direct translate("ReportPdf", ...) calls and the QT_TRANSLATE_NOOP marks further down use
    // the same context, so the name must match in all of them.
    Q_DECLARE_TR_FUNCTIONS(ReportPdf)
};

// Looks up the shared report texts under their own context, "ReportText". Qt hands back the source
// text when no translation is loaded.
QString reportText(const char* text) {
    return QCoreApplication::translate("ReportText", text);
}

// quantityChart compares the starts of neighbouring valid values with this length to find the
// gaps.
constexpr std::int64_t kIntervalMs = 600000;
// A double, so that dividing milliseconds by it keeps the fraction of an hour: 600000 ms give
// 0.1667 h.
constexpr double kMsPerHour = 3600000.0;

// The page in points (QPdfWriter at 72 dpi): A4 with 40 pt margins.
constexpr double kPageWidth = 595.0, kPageHeight = 842.0, kMargin = 40.0;
// 595 - 80 = 515 points. Table shares and chart widths are taken from this.
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
// At 812 points. The rule above the footer lies at 808, so the body of a page has to end before
// that.
constexpr double kFooterTop = kPageHeight - 30.0;
// Two charts fit on a page: 40 + 2 * (330 + 6) = 712 points, above the footer's rule at 808.
constexpr double kChartHeight = 330.0;

// Limit lines in colours that are no phase's (yellow, green, red).
const QColor kLimit95(70, 70, 200), kLimit100(20, 20, 20), kRule(160, 160, 160);

// At 72 dpi a pixel is a point, so the size is set in pixels. These are whole numbers: 9.5 is
// drawn as 10 and 7.5 as 8, while Pages::table works out its row height from the size as given.
QFont font(double points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(static_cast<int>(std::round(points)));
    f.setBold(bold);
    return f;
}

// QString::number writes a decimal point whatever the language of the window, so the numbers look
// alike in all translations.
QString fixed(double x, int decimals) {
    return QString::number(x, 'f', decimals);
}

// Swaps the "T" between date and time for a space, for reading.
QString when(const Instant& at) {
    return isoText(at).replace(u'T', u' ');
}

// Rounds to whole minutes first and picks the units after that, so a remainder never shows as 60
// min. 7200 s are 120 min and give "2 h 0 min"; 3000 min give "2 d 2 h". From two days on, the
// minutes left over are dropped.
QString duration(double seconds) {
    const auto minutes = static_cast<qint64>(std::round(seconds / 60));
    if (minutes < 120) return ReportPdfText::tr("%1 min").arg(minutes);
    if (minutes < 48 * 60)
        return ReportPdfText::tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    return ReportPdfText::tr("%1 d %2 h").arg(minutes / 1440).arg(minutes % 1440 / 60);
}

// Four-wire's phases; three-wire's line-to-line voltages as the readings table names them.
QString phaseName(const SiteReport& r, int phase) {
    // `phase` counts from 1. The three-wire branch steps from qU1 by adding to it, so the three
    // voltages must stay next to each other in Quantity.
    if (r.wiring != MeasFrame::wiring3L) return QStringLiteral("L%1").arg(phase);
    return nameOf(static_cast<Quantity>(qU1 + phase - 1), r.wiring);
}

// The text has a place for the sampling interval, so each wiring's section states its own. Both
// the footer and the box on the cover use it.
QString disclaimer(const SiteReport& r) {
    return reportText(ReportText::kDisclaimer).arg(r.samplingSeconds);
}

// Paints pages one after the other, each with its header and footer.
class Pages {
  public:
    // `count` is needed before the first page is painted, as each footer prints the total. It has
    // to equal the number of calls to next(); render() takes it from the length of the page list.
    Pages(QPainter& painter, QPdfWriter& writer, int count)
        : p_(painter), writer_(writer), count_(count) {}

    // Starts the next page of `r` (the first is already open): its header and footer.
    void next(const SiteReport& r) {
        // Set anew for each page, because a section of another wiring brings its own title, period
        // and sampling interval to the header and footer.
        r_ = &r;
        // QPainter::begin has already opened page one, so a newPage() here for the first page
        // would leave a blank sheet in front.
        if (number_ > 0) writer_.newPage();
        ++number_;
        // Back to the top margin at 40 points. The header occupies 18 to 30, above anything the
        // page body draws.
        y = kMargin;
        // The first page is a cover that shows title and period itself. The count runs through the
        // whole document, so the cover of a later section does get the header.
        if (number_ > 1) {
            p_.setFont(font(8));
            p_.setPen(Qt::darkGray);
            // The period whole; the title shortened to what the line leaves it.
            const auto header = [&](const QString& title) {
                // Used once with an empty title, to measure, and once to draw, so the translated
                // words around the title are counted in the width. All three values go into one
                // arg() call, which fills them in a single pass: a "%2" inside a title is not
                // taken for a placeholder.
                return ReportPdfText::tr("%1 \u2014 %2 to %3")
                    .arg(title, when(r_->periodStart), when(r_->periodEnd));
            };
            // Measured for the painter's device, so the widths are those of the PDF at 72 dpi and
            // not of the screen.
            const QFontMetricsF metrics(p_.font(), p_.device());
            const double room = kContentWidth - metrics.horizontalAdvance(header(QString()));
            p_.drawText(QRectF(kMargin, 18, kContentWidth, 12), Qt::AlignLeft,
                        header(metrics.elidedText(r_->title, Qt::ElideRight, room)));
        }
        // The footer belongs to the page frame and is drawn before the body, at fixed places that
        // do not depend on `y`.
        p_.setPen(kRule);
        p_.drawLine(QPointF(kMargin, kFooterTop - 4),
                    QPointF(kPageWidth - kMargin, kFooterTop - 4));
        p_.setFont(font(7));
        p_.setPen(Qt::darkGray);
        // The page number gets the right-hand 70 points, which leaves 445 for the disclaimer to
        // wrap in.
        p_.drawText(QRectF(kMargin, kFooterTop, kContentWidth - 70, 20),
                    Qt::AlignLeft | Qt::TextWordWrap, disclaimer(*r_));
        p_.drawText(QRectF(kPageWidth - kMargin - 70, kFooterTop, 70, 20), Qt::AlignRight,
                    ReportPdfText::tr("Page %1 of %2").arg(number_).arg(count_));
        // The body is drawn with whatever pen is set, so it must be black again after the grey of
        // the footer.
        p_.setPen(Qt::black);
    }
    // A heading takes one line and is not wrapped; `y` moves on by 24 points, 4 more than its box.
    void heading(const QString& text) {
        p_.setFont(font(14, true));
        p_.drawText(QRectF(kMargin, y, kContentWidth, 20), Qt::AlignLeft, text);
        y += 24;
    }
    void paragraph(const QString& text, double size = 9.5) {
        p_.setFont(font(size));
        // The height of 1000 is just a generous limit for measuring. `used` is the height the
        // wrapped text really takes, and `y` moves by that. Measuring and drawing must use the
        // same font and flags, or the next item would overlap or leave a hole. No page break
        // happens here: callers with lists of open length compare `y` with the footer themselves.
        const QRectF box(kMargin, y, kContentWidth, 1000);
        const QRectF used = p_.boundingRect(box, Qt::AlignLeft | Qt::TextWordWrap, text);
        p_.drawText(box, Qt::AlignLeft | Qt::TextWordWrap, text);
        y += used.height() + 5;
    }
    // A table: the first row is the header; columns get the shares of the width given.
    void table(const std::vector<QStringList>& rows, const std::vector<double>& shares,
               double size = 8) {
        // Rows are one line high and cells do not wrap: size 7.5 gives rows of 13.5 points.
        // eventsPage counts 14 a row when it works out how many fit.
        const double rowHeight = size + 6;
        // The edges of the columns, one more than there are shares. Shares of 0.3, 0.35 and 0.35
        // give 40, 194.5, 374.75 and 555. They should add up to 1, so that the last column ends at
        // the right margin.
        std::vector<double> x{kMargin};
        for (double s : shares) x.push_back(x.back() + s * kContentWidth);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            p_.setFont(font(size, i == 0));
            if (i == 0)
                p_.fillRect(QRectF(kMargin, y, kContentWidth, rowHeight), QColor(235, 235, 235));
            // Stops at the shorter of the row and the columns. Rows may thus have fewer cells,
            // such as the two-cell "not assessed" ones, and the rest of the line stays blank. Each
            // cell keeps 2 points free on both sides.
            for (qsizetype c = 0; c < rows[i].size() && c + 1 < qsizetype(x.size()); ++c)
                p_.drawText(QRectF(x[c] + 2, y, x[c + 1] - x[c] - 4, rowHeight),
                            (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                            rows[i][c]);
            y += rowHeight;
            // The grey pen is for the rule under the row; it goes back to black because the next
            // row's text uses the pen too.
            p_.setPen(kRule);
            p_.drawLine(QPointF(kMargin, y), QPointF(kPageWidth - kMargin, y));
            p_.setPen(Qt::black);
        }
        y += 8;
    }
    // Renders a chart into the next `height` points of the page.
    void chart(QChart* chart, double height) {
        // The scene lives for this call and deletes the chart with it. Each call needs a newly
        // made chart, and the caller must not touch the pointer afterwards.
        QGraphicsScene scene;
        scene.addItem(chart);  // the scene owns it now
        chart->setGeometry(QRectF(0, 0, kContentWidth, height));
        // Qt puts layout work off until events are handled, but the chart is painted right below.
        // Activating the layout and handling the waiting events puts axes, legend and lines in
        // place first. Other waiting events of the program run here too, so the report must stay
        // alive and unchanged meanwhile.
        if (chart->layout()) chart->layout()->activate();
        QCoreApplication::processEvents();
        // Source and target have the same size, so nothing is scaled and the chart's fonts keep
        // their size in points.
        scene.render(&p_, QRectF(kMargin, y, kContentWidth, height),
                     QRectF(0, 0, kContentWidth, height));
        y += height + 6;
    }

    // Where the next item goes, in points from the top of the page. The methods above move it
    // down, and the page functions read and set it directly, to add space or to see how much room
    // is left.
    double y = kMargin;

  private:
    QPainter& p_;
    QPdfWriter& writer_;
    // The report of the current page, not owned; null until the first next().
    const SiteReport* r_ = nullptr;
    int count_;
    // The number of the page being painted, from 1; 0 means that next() has not run yet.
    int number_ = 0;
};

// The base of all charts here. The caller owns the result until it goes to Pages::chart.
QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    // The chart is painted once, right after it is built, so no line may still be moving into
    // place.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(title);
    chart->setTitleFont(font(10, true));
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->legend()->setFont(font(7));
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// Leaves the range to the caller. The axis has no parent until addAxis hands it to a chart.
QValueAxis* valueAxis(const QString& title) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setTitleFont(font(7));
    axis->setLabelsFont(font(7));
    return axis;
}

// Hours since the period's start, labelled with the local dates or times of the period on the
// clock the rows show there, across a change of time too.
QCategoryAxis* timeAxis(const SiteReport& r) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsFont(font(7));
    // Puts a label at its tick; otherwise it would stand in the middle between two ticks, as the
    // name of a range.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Taken from UTC, so an hour has the same width all along the axis, even where the local clock
    // jumps.
    const double hours = (r.periodEnd.utcMs - r.periodStart.utcMs) / kMsPerHour;
    axis->setRange(0, hours);
    // Hours between ticks, chosen to keep the labels apart: a 10-hour period gets one every 3
    // hours, a week of 168 hours one a day, and 30 days one a week.
    const int step = hours <= 6 ? 1 : hours <= 24 ? 3 : hours <= 24 * 8 ? 24 : 24 * 7;
    const std::int64_t stepMs = std::int64_t{step} * 3600000;
    // The offset of the latest tick, in milliseconds. It is carried from one round to the next, as
    // a first guess for turning the next local time into UTC.
    std::int64_t offsetMs = std::int64_t{r.periodStart.offsetSeconds} * 1000;
    // The local clock reading as a plain count of milliseconds, so that ticks can be rounded to
    // full local hours or midnights.
    const std::int64_t local = r.periodStart.utcMs + offsetMs;
    // One millisecond before the start, so that a tick exactly at the start still counts as new.
    std::int64_t placed = r.periodStart.utcMs - 1;
    // Rounds the local start up to a multiple of the step: with 3-hour steps, 10:20 gives 12:00,
    // and 12:00 stays. Weekly ticks fall on Thursdays, as the count starts on 1 January 1970, a
    // Thursday. The loop has no end condition of its own and leaves at the break below.
    for (std::int64_t t = (local + stepMs - 1) / stepMs * stepMs;; t += stepMs) {
        // The offset is looked up at the instant the previous offset points to. When the clock
        // goes from UTC+01:00 to UTC+02:00 between two daily ticks, the second lands 23 hours
        // after the first and is still labelled with its local midnight.
        offsetMs = std::int64_t{r.offsetAt(t - offsetMs)} * 1000;
        const std::int64_t at = t - offsetMs;
        if (at > r.periodEnd.utcMs) break;
        // A tick the clock skips lands on one already placed.
        if (at <= placed) continue;
        placed = at;
        // Built with the offset at the tick itself, so that the label reads like a row recorded at
        // that moment.
        const QString label = isoText(Instant{at, r.offsetAt(at)});
        // Cuts the ISO text by position: characters 5 to 9 are month and day, as in "03-14", and
        // 11 to 15 hour and minute, as in "06:00". A change in the layout of isoText would break
        // these labels.
        axis->append(step >= 24 ? label.mid(5, 5) : label.mid(11, 5),
                     (at - r.periodStart.utcMs) / kMsPerHour);
    }
    // The different UTC offsets of the intervals, in order of appearance, taken from the last six
    // characters of the ISO text. A change of time within the period gives two.
    QStringList offsets;
    for (const Interval& interval : r.intervals)
        if (const QString o = isoText(interval.start).right(6); !offsets.contains(o)) offsets << o;
    // Without intervals the offset of the period's start stands in, so the title is never left
    // with empty brackets.
    if (offsets.isEmpty()) offsets << isoText(r.periodStart).right(6);
    // The separator repeats "UTC", so two offsets read "local time (UTC+01:00 / UTC+02:00)".
    axis->setTitleText(ReportPdfText::tr("local time (UTC%1)").arg(offsets.join(" / UTC")));
    axis->setTitleFont(font(7));
    return axis;
}

// A dashed line across a chart, with its value in the unit of the chart's axis.
struct Limit {
    double value;
    QColor colour;
    QString name;
    bool wide = false;  // a limit for all values: drawn only when the values come near it
};

// Per phase the 10-minute mean as a line and the min and max as thin lines; valid intervals
// only, so a gap stays a gap.
// `around`: an axis from this low to this high whatever the values, so that a band stays
// readable; what goes beyond it is drawn on its edge, the title says so, and the event list
// holds it.
QChart* quantityChart(const SiteReport& r, const QString& title, const QString& unit,
                      const std::vector<Quantity>& quantities, const QStringList& names,
                      const std::vector<Limit>& limits,
                      std::optional<std::pair<double, double>> around = std::nullopt) {
    // Goes through the intervals once per quantity, adding lines and noting the lowest minimum and
    // highest maximum, and then sets the limits and the axis from these. `names` needs an entry
    // for each quantity; `limits` may be empty.
    QChart* chart = newChart(title);
    QCategoryAxis* x = timeAxis(r);
    QValueAxis* y = valueAxis(unit);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Starting from infinity, the first value replaces both. If no value comes at all, `low` stays
    // infinite, which is checked after the loop.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    const auto hoursOf = [&](const Interval& i) {
        return (i.start.utcMs - r.periodStart.utcMs) / kMsPerHour;
    };
    for (std::size_t k = 0; k < quantities.size(); ++k) {
        const Quantity q = quantities[k];
        // One quantity alone is no phase and gets a neutral blue; several take the phase colours
        // in their order.
        const QColor colour =
            quantities.size() == 1 ? QColor(40, 80, 160) : QColor(PhaseColours::kOnWhite[k % 3]);
        QColor light = colour;
        light.setAlpha(110);
        bool named = false;
        QLineSeries *mean = nullptr, *min = nullptr, *max = nullptr;
        std::int64_t lastStart = 0;
        for (const Interval& interval : r.intervals) {
            const auto v = r.value(interval, q);
            if (!v) continue;
            // Starts new lines at the first value and after a gap. With valid intervals at 10:00,
            // 10:10 and 10:30, the last starts 20 minutes after the one before, so 10:30 begins a
            // new set and nothing is drawn across 10:20.
            if (!mean || interval.start.utcMs - lastStart > kIntervalMs) {
                mean = new QLineSeries;
                min = new QLineSeries;
                max = new QLineSeries;
                mean->setPen(QPen(colour, 1.2));
                for (QLineSeries* s : {min, max}) s->setPen(QPen(light, 0.6));
                // The mean goes in last, so that it lies on top of the paler lines. A series must
                // be in the chart before it can be attached to the chart's axes, hence the order
                // inside the loop.
                for (QLineSeries* s : {max, min, mean}) {
                    chart->addSeries(s);
                    s->attachAxis(x);
                    s->attachAxis(y);
                }
                mean->setName(names[k]);
                // One legend entry per phase, however many gaps split its lines.
                for (QLegendMarker* m : chart->legend()->markers(min)) m->setVisible(false);
                for (QLegendMarker* m : chart->legend()->markers(max)) m->setVisible(false);
                if (named)
                    for (QLegendMarker* m : chart->legend()->markers(mean)) m->setVisible(false);
                named = true;
            }
            lastStart = interval.start.utcMs;
            const double h = hoursOf(interval) + 1.0 / 12;  // drawn mid-interval
            const Aggregate& a = interval.q[q];
            // Pulls a value to the edge of the fixed axis; without `around` it passes unchanged.
            // On an axis of 184 to 276 V a dip to 150 V is drawn at 184.
            const auto shown = [&](double x) {
                return around ? std::clamp(x, around->first, around->second) : x;
            };
            mean->append(h, shown(*v));
            min->append(h, shown(a.min));
            max->append(h, shown(a.max));
            // These take the values before clamping, as the title below must still be able to tell
            // that something went beyond the axis.
            low = std::min(low, a.min);
            high = std::max(high, a.max);
        }
    }
    // With no valid value the axis gets a finite range of 0 to 1, which the limits may still
    // widen.
    if (!std::isfinite(low)) {
        low = 0;
        high = 1;
    }
    // The narrow band is always drawn; the wide limits only once values pass the narrow band,
    // as they would squash the lines otherwise.
    double bandLow = std::numeric_limits<double>::infinity(), bandHigh = -bandLow;
    // Finds the narrow band first, because whether the wide limits are drawn depends on it as a
    // whole.
    for (const Limit& limit : limits) {
        if (limit.wide) continue;
        bandLow = std::min(bandLow, limit.value);
        bandHigh = std::max(bandHigh, limit.value);
    }
    // With a nominal 50 Hz the narrow band is 49.5 to 50.5. Values from 49.9 to 50.1 leave the
    // wide limits at 47 and 52 out; a single minimum of 49.4 brings in both.
    const bool beyondBand = low < bandLow || high > bandHigh;
    for (const Limit& limit : limits) {
        if (limit.wide && !beyondBand) continue;
        // A limit that is drawn also widens the range, so it is in view even when all values lie
        // far from it.
        low = std::min(low, limit.value);
        high = std::max(high, limit.value);
        auto* line = new QLineSeries;
        line->setName(limit.name);
        line->setPen(QPen(limit.colour, 0.9, Qt::DashLine));
        line->append(0, limit.value);
        // The axis ends at the length of the period in hours, so the limit runs across the whole
        // chart.
        line->append(x->max(), limit.value);
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    // The fixed axis is used exactly as given, without padding or rounding, so that charts with
    // the same nominal can be compared.
    if (around) {
        y->setRange(around->first, around->second);
        // `low` and `high` include the limits by now. Limits given with `around` must therefore
        // lie inside it, or the title would speak of values beyond the axis when there are none.
        // The voltage chart's 0.85 to 1.10 of the nominal lie within its 0.80 to 1.20.
        if (low < around->first || high > around->second)
            chart->setTitle(
                ReportPdfText::tr("%1 (values beyond the axis drawn on its edge)").arg(title));
        return chart;
    }
    // Room of 8 % of the span above and below: values from 2 to 12 give an axis from 1.2 to 12.8.
    // The minimum of 0.001 keeps a perfectly flat line from giving an axis of no height.
    const double pad = std::max((high - low) * 0.08, 1e-3);
    // A quantity that is never negative gets no negative axis.
    y->setRange(low >= 0 ? std::max(0.0, low - pad) : low - pad, high + pad);
    // Comes last, as it widens the range set above to round tick values.
    y->applyNiceNumbers();
    return chart;
}

// The share of the 10-minute voltages per volt, per phase, with the limits.
QChart* histogram(const SiteReport& r) {
    // Counts each phase's voltages into bins and draws the shares as a stepped outline. The bins
    // are derived from the nominal voltage, which must be above zero.
    const double un = r.nominalVoltage;
    QChart* chart = newChart(ReportPdfText::tr("10-minute voltages against the limits"));
    QValueAxis* x = valueAxis(QStringLiteral("V"));
    QValueAxis* y = valueAxis(ReportPdfText::tr("% of valid intervals"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // At least 1 V, and wider for higher nominals: 230 V gives bins of 1 V, 400 V gives
    // round(1.74) = 2 V.
    const double binWidth = std::max(1.0, std::round(un / 230.0));
    // The bins cover about 80 to 120 % of the nominal, starting at a multiple of the bin width.
    // With 400 V they start at 320 V, and 80 bins of 2 V reach 480 V.
    const double first = std::floor(un * 0.80 / binWidth) * binWidth;
    const int bins = static_cast<int>(std::ceil(un * 0.40 / binWidth));
    // The largest share so far. Starting at 1 gives the axis a height even when no phase has data.
    double top = 1;
    for (int k = 0; k < 3; ++k) {
        std::vector<int> count(bins, 0);
        int n = 0;
        for (const Interval& interval : r.intervals) {
            const auto v = r.value(interval, static_cast<Quantity>(qU1 + k));
            if (!v) continue;
            // Voltages outside the range are counted in the first or last bin, so a phase's shares
            // still add up to 100 %. With 230 V and bins from 184 V, 150 V would be bin -34 and
            // goes to bin 0.
            const int bin = std::clamp(static_cast<int>((*v - first) / binWidth), 0, bins - 1);
            ++count[bin];
            ++n;
        }
        // A phase without a valid interval gets no line, which also keeps the share below from
        // dividing by zero.
        if (n == 0) continue;
        auto* series = new QLineSeries;
        series->setName(phaseName(r, k + 1));
        series->setPen(QPen(QColor(PhaseColours::kOnWhite[k]), 1.2));
        for (int b = 0; b < bins; ++b) {
            // A share of this phase's own valid intervals, so phases with different numbers of
            // them stay comparable.
            const double share = 100.0 * count[b] / n;
            // Two points per bin, at its left and right edge, make a flat top. The next bin starts
            // at the same voltage, which gives the upright step between them.
            series->append(first + b * binWidth, share);
            series->append(first + (b + 1) * binWidth, share);
            top = std::max(top, share);
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    x->setRange(first, first + bins * binWidth);
    y->setRange(0, top * 1.1);
    // Must come before the limits, because their upright lines run up to y->max().
    y->applyNiceNumbers();
    // For 230 V these are 195.5, 207 and 253 V. One line serves for +10 %, as the upper limit is
    // the same in both bands.
    const std::vector<Limit> limits{{un * 0.85, kLimit100, QStringLiteral("\u221215 %")},
                                    {un * 0.90, kLimit95, QStringLiteral("\u221210 %")},
                                    {un * 1.10, kLimit95, QStringLiteral("+10 %")}};
    for (const Limit& limit : limits) {
        auto* line = new QLineSeries;
        line->setName(limit.name);
        line->setPen(QPen(limit.colour, 0.9, Qt::DashLine));
        line->append(limit.value, 0);
        line->append(limit.value, y->max());
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    return chart;
}

// A dash marks a value that is absent, so it cannot be read as a zero.
QString valueText(const std::optional<double>& v, int decimals) {
    return v ? fixed(*v, decimals) : QStringLiteral("\u2014");
}

// An empty optional means that nothing could be judged, which must not be shown as a failure.
QString passText(const std::optional<bool>& pass) {
    if (!pass) return ReportPdfText::tr("no data");
    return *pass ? ReportPdfText::tr("pass") : ReportPdfText::tr("FAIL");
}

// "Voltage unbalance u2: not meaningful until the sequence is corrected (...)": said where
// some rows turn the inverse way, as their unbalance is left out.
QString inverseNote(const QString& quantity, qint64 rows, qint64 samples) {
    // The explanation is looked up under "WiringCheck", the context that text belongs to, and set
    // into the sentence of this context. The first arg() fills %1 and %2, the next two the row
    // count and the number of samples.
    return QCoreApplication::translate(
               "ReportPdf",
               "%1: %2 (the sequence is inverse in %3 of %4 readings, which are left out).")
        .arg(quantity, QCoreApplication::translate("WiringCheck", kUnbalanceNotMeaningful))
        .arg(rows)
        .arg(samples);
}

// One row for the whole period or for a single week, depending on the assessment passed in. The
// nine cells must stay in the order of the header in compliancePage.
QStringList complianceRow(const SiteReport& r, const ComplianceLine& line, const Assessment& a,
                          const QString& label) {
    const int decimals = line.parameter == Parameter::frequency ? 3 : 2;
    QString limit;
    // The limits are just written out here; the counts arrive already judged. A change of a limit
    // has to be made in the judging code and in these texts alike.
    switch (line.parameter) {
        case Parameter::voltage:
            limit = QStringLiteral("\u00b110 % (95 %), +10/\u221215 %");
            break;
        case Parameter::frequency:
            limit = QStringLiteral("\u00b11 % (99.5 %), +4/\u22126 %");
            break;
        case Parameter::voltageUnbalance:
            limit = QStringLiteral("\u2264 2 % (95 %)");
            break;
    }
    Q_UNUSED(r);
    // Cells without a basis show a dash: N2 when it was not counted, N1/N when there is no valid
    // interval to divide by, and the time when there is no worst value. For a full week of 1008
    // intervals with 20 outside, N1/N reads 1.98 %.
    return {label,
            limit,
            QString::number(a.valid),
            QString::number(a.outside95),
            a.outside100 ? QString::number(*a.outside100) : QStringLiteral("\u2014"),
            a.valid ? fixed(100.0 * a.outside95 / a.valid, 2) + QStringLiteral(" %")
                    : QStringLiteral("\u2014"),
            passText(a.pass),
            valueText(a.worst, decimals),
            a.worst ? when(a.worstTime) : QStringLiteral("\u2014")};
}

QString parameterLabel(const SiteReport& r, const ComplianceLine& line) {
    // line.phase is read for voltages only. Unbalance leaves the switch and is named after it, so
    // the function returns a label on every path.
    switch (line.parameter) {
        case Parameter::voltage:
            return ReportPdfText::tr("Voltage %1 (V)").arg(phaseName(r, line.phase));
        case Parameter::frequency:
            return ReportPdfText::tr("Frequency (Hz, 10 s)");
        case Parameter::voltageUnbalance:
            break;
    }
    return ReportPdfText::tr("Voltage unbalance u2 (%)");
}

// `text` in lines of `width` at most, wrapped at words (or anywhere in a word too long), the
// last line cut with an ellipsis when the text goes on.
QStringList wrapped(const QString& text, const QFont& f, QPaintDevice* device, double width,
                    int maxLines) {
    // The layout needs the same font and device as the later drawing, or the lines would break at
    // other places than their painted width calls for.
    QTextLayout layout(text, f, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up. Setting the width decides how
    // much text a line takes, so it has to come before the line's length is read and the next line
    // is made.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last line allowed takes all the text that remains, not just what fits. elidedText
        // leaves it as it is if it fits and cuts it otherwise, and simplified() turns line breaks
        // inside it into spaces.
        if (lines.size() == maxLines - 1) {
            lines << QFontMetricsF(f, device).elidedText(text.mid(line.textStart()).simplified(),
                                                         Qt::ElideRight, width);
            break;
        }
        // Drops the space at which the line was broken.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void cover(Pages& pages, QPainter& p, const SiteReport& r) {
    constexpr int kTitleLines = 3;
    const QFont titleFont = font(22, true);
    p.setFont(titleFont);
    const double lineHeight = QFontMetricsF(titleFont, p.device()).lineSpacing();
    // The title has a starting point of its own, lower than the usual top of a page; pages.y takes
    // over below the subtitle.
    double y = 120;
    for (const QString& line :
         wrapped(r.title, titleFont, p.device(), kContentWidth, kTitleLines)) {
        p.drawText(QRectF(kMargin, y, kContentWidth, lineHeight), Qt::AlignLeft, line);
        y += lineHeight;
    }
    const double subtitle = std::max(180.0, y + 8);
    p.setFont(font(13));
    p.drawText(QRectF(kMargin, subtitle, kContentWidth, 20), Qt::AlignLeft,
               ReportPdfText::tr("Site report: EN 50160 assessment, loads and energy"));
    pages.y = subtitle + 50;
    const double span = (r.periodEnd.utcMs - r.periodStart.utcMs) / 1000.0;
    std::vector<QStringList> rows;
    // Site, instrument and operator are optional entries, and an empty one gets no row.
    for (const auto& [label, value] : {std::pair{ReportPdfText::tr("Site"), r.site},
                                       std::pair{ReportPdfText::tr("Instrument"), r.instrument},
                                       std::pair{ReportPdfText::tr("Operator"), r.operatorName}})
        if (!value.isEmpty()) rows.push_back({label, value});
    // These rows appear whatever their values, so a count of zero gaps or empty cells is stated
    // and not left open.
    rows.insert(
        rows.end(),
        {{ReportPdfText::tr("Period"),
          ReportPdfText::tr("%1 to %2").arg(when(r.periodStart), when(r.periodEnd))},
         {ReportPdfText::tr("Readings"),
          ReportPdfText::tr("%1 to %2").arg(when(r.from), when(r.to))},
         {ReportPdfText::tr("Duration"), duration(span)},
         {ReportPdfText::tr("Wiring"),
          ReportPdfText::tr("%1, nominal %2 V %3, %4 Hz")
              .arg(QLatin1String(MeasFrame::wiringName(r.wiring)))
              .arg(r.nominalVoltage)
              .arg(r.wiring == MeasFrame::wiring3L ? ReportPdfText::tr("line to line")
                                                   : ReportPdfText::tr("phase to neutral"))
              .arg(r.nominalFrequency)},
         {ReportPdfText::tr("Samples"),
          ReportPdfText::tr("%1, every %2 s (the median spacing of the rows)")
              .arg(r.samples)
              .arg(r.samplingSeconds)},
         {ReportPdfText::tr("Gaps"),
          ReportPdfText::tr("%1 (spacings over twice the sampling interval), "
                            "%2 without samples")
              .arg(r.gaps)
              .arg(duration(r.gapSeconds))},
         {ReportPdfText::tr("10-minute intervals"),
          r.otherWiringIntervals == 0
              ? ReportPdfText::tr(
                    "%1 valid, %2 invalid (under half their samples; never filled in)")
                    .arg(r.validIntervals)
                    .arg(r.invalidIntervals)
              : ReportPdfText::tr("%1 valid, %2 invalid (under half their samples; never filled "
                                  "in), %3 with rows of the other wiring only")
                    .arg(r.validIntervals)
                    .arg(r.invalidIntervals)
                    .arg(r.otherWiringIntervals)},
         {ReportPdfText::tr("Empty cells (OL)"), QString::number(r.emptyCells)}});
    // If the report has sections, the rows of the other wiring are reported there and the cover
    // points to them. Without sections they were left out, and the cover gives their number.
    if (r.rowsOtherWiring > 0 || !r.sections.empty())
        rows.push_back(
            {ReportPdfText::tr("Other wiring"),
             r.sections.empty()
                 ? (r.rowsOtherWiring == 1 ? ReportPdfText::tr("1 row of another wiring left out")
                                           : ReportPdfText::tr("%1 rows of another wiring left out")
                                                 .arg(r.rowsOtherWiring))
                 : ReportPdfText::tr("the logs change wiring: a section per wiring follows")});
    if (r.rowsNotLater + r.rowsUnreadable > 0)
        rows.push_back({ReportPdfText::tr("Rows passed over"),
                        ReportPdfText::tr("%1 not later than the row before, %2 unreadable")
                            .arg(r.rowsNotLater)
                            .arg(r.rowsUnreadable)});
    // One row per log, with the label at the first only, so that the rest read as a list beneath
    // it.
    for (const QString& log : r.logs)
        rows.push_back({log == r.logs.front() ? ReportPdfText::tr("Logs") : QString(), log});
    p.setFont(font(9.5));
    for (const QStringList& row : rows) {
        p.setFont(font(9.5, true));
        p.drawText(QRectF(kMargin, pages.y, 130, 16), Qt::AlignLeft, row[0]);
        p.setFont(font(9.5));
        const QRectF box(kMargin + 130, pages.y, kContentWidth - 130, 200);
        // The value may wrap at any character, as a long log name may have no space to break at.
        // The row grows with it but stays at least 16 points high.
        const QRectF used = p.boundingRect(box, Qt::AlignLeft | Qt::TextWrapAnywhere, row[1]);
        p.drawText(box, Qt::AlignLeft | Qt::TextWrapAnywhere, row[1]);
        pages.y += std::max(16.0, used.height() + 3);
    }
    pages.y += 14;
    pages.heading(ReportPdfText::tr("EN 50160 at a glance"));
    // Gives the verdict for the whole period only; the weeks and counts follow on the compliance
    // page.
    for (const ComplianceLine& line : r.compliance)
        pages.paragraph(
            QStringLiteral("%1: %2").arg(parameterLabel(r, line), passText(line.total.pass)));
    // "\u00b1" "10": lupdate would read \u00b110 as one character.
    pages.paragraph(ReportPdfText::tr("Flicker, harmonics, dips: %1 (the readings beyond \u00b1"
                                      "10 % "
                                      "are listed as events).")
                        .arg(reportText(ReportText::kNotAssessed)));
    if (r.shorterThanAWeek) pages.paragraph(reportText(ReportText::kShorterThanAWeek));
    pages.y += 10;
    // The last item on the cover, so pages.y is not moved past it. The text is set 8 points in
    // from the sides and 4 from the top and bottom of the frame.
    const QRectF box(kMargin, pages.y, kContentWidth, 44);
    p.setPen(QPen(kLimit95, 1.2));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.setFont(font(10, true));
    p.drawText(box.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               disclaimer(r));
}

void compliancePage(Pages& pages, const SiteReport& r) {
    pages.heading(ReportPdfText::tr("EN 50160 (low voltage)"));
    pages.paragraph(
        ReportPdfText::tr("Voltage and unbalance from 10-minute values, frequency from 10-second "
                          "values; each week of the period is judged on its own. N: valid "
                          "intervals, N1: outside the 95 % band (99.5 % for the frequency), N2: "
                          "outside the 100 % band."));
    // Nine columns, matched by position to the cells of complianceRow and to the shares given to
    // the table.
    std::vector<QStringList> rows{{ReportPdfText::tr("Parameter"), ReportPdfText::tr("Limits"),
                                   QStringLiteral("N"), QStringLiteral("N1"), QStringLiteral("N2"),
                                   QStringLiteral("N1/N"), ReportPdfText::tr("Result"),
                                   ReportPdfText::tr("Worst"), ReportPdfText::tr("When")}};
    for (const ComplianceLine& line : r.compliance) {
        rows.push_back(complianceRow(r, line, line.total, parameterLabel(r, line)));
        // Weeks are listed when there are at least two; with fewer, the row for the total stands
        // alone.
        if (line.weeks.size() > 1)
            for (std::size_t w = 0; w < line.weeks.size(); ++w)
                rows.push_back(
                    complianceRow(r, line, line.weeks[w],
                                  QStringLiteral("   ") + ReportPdfText::tr("week %1").arg(w + 1)));
    }
    // The names are only marked for translation here and translated by tr(name) in the loop. Their
    // rows have two cells, and the table leaves the other seven columns blank.
    for (const char* name :
         {QT_TRANSLATE_NOOP("ReportPdf", "Flicker"), QT_TRANSLATE_NOOP("ReportPdf", "Harmonics"),
          QT_TRANSLATE_NOOP("ReportPdf", "Dips")})
        rows.push_back({ReportPdfText::tr(name), reportText(ReportText::kNotAssessed)});
    pages.table(rows, {0.21, 0.19, 0.06, 0.05, 0.05, 0.08, 0.08, 0.08, 0.20}, 7);
    if (r.voltageInverseRows > 0)
        pages.paragraph(
            inverseNote(QCoreApplication::translate("ReportPdf", "Voltage unbalance u2"),
                        r.voltageInverseRows, r.samples));
    if (r.shorterThanAWeek) pages.paragraph(reportText(ReportText::kShorterThanAWeek));
    // Lower than the other charts, as the table and its notes take up part of the page.
    pages.chart(histogram(r), 300);
}

void statisticsPage(Pages& pages, const SiteReport& r) {
    pages.heading(ReportPdfText::tr("Statistics of the 10-minute values"));
    std::vector<QStringList> rows{{ReportPdfText::tr("Quantity"), ReportPdfText::tr("Intervals"),
                                   ReportPdfText::tr("Min"), ReportPdfText::tr("Mean"),
                                   ReportPdfText::tr("Max"), ReportPdfText::tr("95th percentile")}};
    // `statistics` is indexed by Quantity, so the table follows the order of that enum. Quantities
    // without statistics are passed over.
    for (int q = 0; q < kQuantityCount; ++q) {
        const auto& s = r.statistics[q];
        if (!s) continue;
        QString name = columnOf(static_cast<Quantity>(q), r.wiring);
        if (presenceOf(static_cast<Quantity>(q), r.wiring) == Presence::derived)
            name += ReportPdfText::tr(" from the phasors");
        // Frequency and power factors get three decimals, all others two. The range test needs the
        // power factors to stay together in Quantity, from qPF1 to qPFT.
        const int d = q == qFreq ? 3 : q >= qPF1 && q <= qPFT ? 3 : 2;
        rows.push_back({name, QString::number(s->n), fixed(s->min, d), fixed(s->mean, d),
                        fixed(s->max, d), fixed(s->p95, d)});
    }
    pages.table(rows, {0.34, 0.12, 0.13, 0.13, 0.13, 0.15}, 7.5);

    pages.heading(ReportPdfText::tr("Energy over the valid time"));
    std::vector<QStringList> energy{{QString(), QStringLiteral("kWh"), QStringLiteral("kvarh")}};
    // Four-wire by phase; three-wire by its two wattmeters, named as the readings table names
    // their rows.
    const bool threeWire = r.wiring == MeasFrame::wiring3L;
    constexpr Quantity kActive[3] = {qP1, qP2, qP3}, kReactive[3] = {qQ1, qQ2, qQ3};
    // Entries 0 to 2 are the phases or wattmeters and 3 is the total, which is named first so that
    // the arrays of three are not read beyond their end.
    for (int k = 0; k < 4; ++k) {
        // A row is dropped when it has neither energy; with just one of them, the other cell shows
        // a dash.
        if (!r.energyKwh[k] && !r.energyKvarh[k]) continue;
        const QString name = k == 3 ? ReportPdfText::tr("Total")
                             : threeWire
                                 ? QStringLiteral("%1 / %2").arg(nameOf(kActive[k], r.wiring),
                                                                 nameOf(kReactive[k], r.wiring))
                                 : QStringLiteral("L%1").arg(k + 1);
        energy.push_back({name, valueText(r.energyKwh[k], 1), valueText(r.energyKvarh[k], 1)});
    }
    pages.table(energy, {0.3, 0.35, 0.35}, 8);
    pages.paragraph(
        r.peakDemandKw ? ReportPdfText::tr("Peak 10-minute demand: %1 kW, in the interval from %2.")
                             .arg(fixed(*r.peakDemandKw, 2), when(r.peakDemandTime))
                       : ReportPdfText::tr("Peak 10-minute demand: no valid interval."));
    if (const auto& u = r.statistics[qCurrentU2])
        pages.paragraph(ReportPdfText::tr("Current unbalance u2: mean %1 %, 95th percentile %2 %, "
                                          "max %3 %.")
                            .arg(fixed(u->mean, 2), fixed(u->p95, 2), fixed(u->max, 2)));
    if (r.currentInverseRows > 0)
        pages.paragraph(
            inverseNote(QCoreApplication::translate("ReportPdf", "Current unbalance u2"),
                        r.currentInverseRows, r.samples));
}

void eventsPage(Pages& pages, const SiteReport& r) {
    pages.heading(ReportPdfText::tr("Voltage events"));
    pages.paragraph(reportText(ReportText::kEventsBasis).arg(r.samplingSeconds), 8.5);
    // Collects the phases that have a figure, so the sentence below is left out when none has.
    QStringList deviation;
    for (int k = 0; k < 3; ++k)
        if (const auto& d = r.deviationP95Percent[k])
            deviation << QStringLiteral("%1 %2 %").arg(phaseName(r, k + 1), fixed(*d, 2));
    if (!deviation.isEmpty())
        pages.paragraph(ReportPdfText::tr("Deviation from the nominal voltage that 95 % of the "
                                          "10-minute values stay within: %1.")
                            .arg(deviation.join(QStringLiteral(", "))),
                        9);
    if (r.events.empty()) {
        pages.paragraph(
            ReportPdfText::tr("No reading beyond \u00b1"
                              "10 % of the nominal voltage."));
        return;
    }
    std::vector<QStringList> rows{{ReportPdfText::tr("Start"), ReportPdfText::tr("End"),
                                   ReportPdfText::tr("Phase"), ReportPdfText::tr("Event"),
                                   ReportPdfText::tr("Extreme (V)"),
                                   ReportPdfText::tr("Deviation (% of Un)")}};
    bool endUnknown = false;
    for (const VoltageEvent& e : r.events) {
        // Estimates where the table would end, at 14 points a row, and stops 40 points above the
        // footer. Three rows are kept spare for the closing row and the notes. From y = 150 the
        // limit of 772 is reached at 42 rows, the header and 41 events.
        if (pages.y + 14 * (rows.size() + 3) > kFooterTop - 40) {
            rows.push_back({ReportPdfText::tr("(more events in the JSON)")});
            break;
        }
        // Looks at the events listed here only, so the footnote appears just when a star in the
        // table needs it.
        endUnknown = endUnknown || e.endUnknown;
        rows.push_back(
            {when(e.start), when(e.end) + (e.endUnknown ? QStringLiteral(" *") : QString()),
             phaseName(r, e.phase), e.swell ? ReportPdfText::tr("swell") : ReportPdfText::tr("dip"),
             fixed(e.extreme, 2), fixed(e.depthPercent, 2)});
    }
    pages.table(rows, {0.24, 0.26, 0.09, 0.09, 0.13, 0.19}, 7.5);
    if (endUnknown)
        pages.paragraph(ReportPdfText::tr("* Until the readings stop (a gap, a change of wiring or "
                                          "the end of the log): the true end is unknown."),
                        8);
    // This count comes with the report and is separate from the events cut off above for lack of
    // room.
    if (r.eventsNotListed > 0)
        pages.paragraph(
            r.eventsNotListed == 1
                ? ReportPdfText::tr("1 more event not listed.")
                : ReportPdfText::tr("%1 more events not listed.").arg(r.eventsNotListed),
            8);
}

void wiringPage(Pages& pages, const SiteReport& r) {
    pages.heading(ReportPdfText::tr("Wiring check"));
    // A check that was not made is told apart from one that found nothing, which is reported
    // further down.
    if (!r.wiringChecked) {
        pages.paragraph(reportText(ReportText::kNotChecked));
        return;
    }
    // The text explains what the row counts below rest on. Both numbers come from the constants of
    // the check, so it stays right when they change.
    pages.paragraph(
        ReportPdfText::tr("Checked with the checks of korvane-cli check --log, though not on "
                          "every row as that does: on one row in %1, on the rows where the "
                          "readings change shape (a reading comes or goes, a sequence turns) "
                          "and on every row between two checked rows that disagree, these at "
                          "most one row in %2. The other rows read as the checked row before "
                          "them, so a finding that comes and goes between two checked rows that "
                          "agree is missed, and on a load that moves faster its rows are "
                          "counted from the checked ones. Each finding with when it first and "
                          "last appeared.")
            .arg(kWiringCheckStride)
            .arg(kWiringCheckShare));
    if (r.findings.empty()) {
        pages.paragraph(reportText(ReportText::kNoFinding));
        return;
    }
    for (const FindingSeen& f : r.findings) {
        pages.paragraph(QStringLiteral("\u2022 %1").arg(f.text), 9);
        pages.paragraph(f.rows == 1 ? ReportPdfText::tr("    1 row, at %1").arg(when(f.first))
                                    : ReportPdfText::tr("    %1 rows, first %2, last %3")
                                          .arg(f.rows)
                                          .arg(when(f.first), when(f.last)),
                        8);
        // A finding may wrap to several lines, so `y` is checked after each one and not estimated
        // beforehand. Stopping past 752 points leaves room for the closing remark above the
        // footer.
        if (pages.y > kFooterTop - 60) {
            pages.paragraph(ReportPdfText::tr("(more findings in the JSON)"), 8);
            break;
        }
    }
}

// Each page with the report (one wiring's section) it belongs to.
using PageList = std::vector<std::pair<const SiteReport*, std::function<void(Pages&)>>>;

// The pages of one report (one wiring's section).
void addPages(PageList& pages, QPainter& painter, const SiteReport& r) {
    // Only lists the pages; nothing is painted until render() goes through the list, which lets
    // the total be known before page one. The functions keep references to the report and the
    // painter, so both must outlive the list. The local values they need are copied.
    const bool threeWire = r.wiring == MeasFrame::wiring3L;
    const QStringList phases{phaseName(r, 1), phaseName(r, 2), phaseName(r, 3)};
    const double un = r.nominalVoltage, fn = r.nominalFrequency;
    // Pairs a page with its report, from which Pages::next takes the header and footer.
    const auto of = [&r](std::function<void(Pages&)> page) {
        return std::pair{&r, std::move(page)};
    };
    // The cover gets the painter as well, because it sets its title and rows itself, outside the
    // methods of Pages.
    pages.push_back(of([&r, &painter](Pages& p) { cover(p, painter, r); }));
    pages.push_back(of([&r](Pages& p) { compliancePage(p, r); }));
    pages.push_back(of([&r, phases, un, threeWire](Pages& p) {
        // Around the nominal, so the ±10 % band is seen; the readings beyond are events.
        p.chart(quantityChart(r, ReportPdfText::tr("Voltage, 10-minute min, mean and max"),
                              QStringLiteral("V"), {qU1, qU2, qU3}, phases,
                              {{un * 0.85, kLimit100, QStringLiteral("\u221215 %")},
                               {un * 0.90, kLimit95, QStringLiteral("\u221210 %")},
                               {un * 1.10, kLimit95, QStringLiteral("+10 %")}},
                              std::pair{un * 0.80, un * 1.20}),
                kChartHeight);
        // Three-wire's line currents are named as measured (Ia, Ic), not after the
        // line-to-line voltages.
        p.chart(quantityChart(r, ReportPdfText::tr("Current"), QStringLiteral("A"), {qI1, qI2, qI3},
                              threeWire ? QStringList{nameOf(qI1, r.wiring), nameOf(qI2, r.wiring),
                                                      nameOf(qI3, r.wiring)}
                                        : phases,
                              {}),
                kChartHeight);
    }));
    // The outer limits are marked wide, so the usual small swings around the nominal are not
    // pressed into a flat line.
    pages.push_back(of([&r, fn](Pages& p) {
        p.chart(quantityChart(r, ReportPdfText::tr("Frequency"), QStringLiteral("Hz"), {qFreq},
                              {QStringLiteral("f")},
                              {{fn * 0.94, kLimit100, QStringLiteral("\u22126 %"), true},
                               {fn * 0.99, kLimit95, QStringLiteral("\u22121 %")},
                               {fn * 1.01, kLimit95, QStringLiteral("+1 %")},
                               {fn * 1.04, kLimit100, QStringLiteral("+4 %"), true}}),
                kChartHeight);
        // The limit is not wide, so the axis always reaches it and shows how much room is left.
        // Its label is a fixed text and must be changed along with the constant.
        p.chart(quantityChart(r, ReportPdfText::tr("Voltage unbalance u2"), QStringLiteral("%"),
                              {qVoltageU2}, {QStringLiteral("u2")},
                              {{kVoltageU2LimitPercent, kLimit95, QStringLiteral("2 %")}}),
                kChartHeight);
    }));
    pages.push_back(of([&r, phases, threeWire](Pages& p) {
        // Three-wire has wattmeter readings in place of phases, so power and power factor are
        // drawn as totals there, one line each.
        if (threeWire)
            p.chart(quantityChart(r, ReportPdfText::tr("Active power"), QStringLiteral("kW"), {qPT},
                                  {QStringLiteral("PT")}, {}),
                    kChartHeight);
        else
            p.chart(quantityChart(r, ReportPdfText::tr("Active power"), QStringLiteral("kW"),
                                  {qP1, qP2, qP3}, phases, {}),
                    kChartHeight);
        p.chart(quantityChart(r, ReportPdfText::tr("Power factor"), QString(),
                              threeWire ? std::vector<Quantity>{qPFT}
                                        : std::vector<Quantity>{qPF1, qPF2, qPF3},
                              threeWire ? QStringList{QStringLiteral("PFT")} : phases, {}),
                kChartHeight);
    }));
    // With these three, each report or section has eight pages, so a log with one further wiring
    // gives sixteen and its section starts on page 9.
    pages.push_back(of([&r](Pages& p) { statisticsPage(p, r); }));
    pages.push_back(of([&r](Pages& p) { eventsPage(p, r); }));
    pages.push_back(of([&r](Pages& p) { wiringPage(p, r); }));
}

bool render(const SiteReport& r, QIODevice& out) {
    // The page is set up before the painter begins, as the first page opens with these settings.
    // With margins of zero the origin is the corner of the sheet and kMargin alone sets the
    // border; 72 dpi makes one unit one point.
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    writer.setTitle(r.title);
    writer.setCreator(QStringLiteral("Korvane Plus"));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    // All pages are collected first, those of the sections included, because the footer of the
    // first page already needs the total.
    PageList pages;
    addPages(pages, painter, r);
    // A log that changes wiring: each further wiring's section after the first's.
    for (const SiteReport& section : r.sections) addPages(pages, painter, section);
    Pages paged(painter, writer, static_cast<int>(pages.size()));
    for (const auto& [report, page] : pages) {
        // Opens the page and resets `y` before the page's own function draws on it.
        paged.next(*report);
        page(paged);
    }
    // Ending the painter completes the document in `out`, so its result decides whether the report
    // counts as written.
    return painter.end();
}

}  // namespace

// writeNewFile supplies the opened file, and the result of the painting tells it whether the
// content is complete.
SavedFile writePdf(const SiteReport& r, const QString& path) {
    return writeNewFile(path, [&](QFileDevice& out) { return render(r, out); });
}

// The same document for a device of the caller's choice; false means that painting could not be
// started or finished.
bool renderPdf(const SiteReport& r, QIODevice& out) {
    return render(r, out);
}

}  // namespace Report
