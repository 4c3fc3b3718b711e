<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>LogReader</name>
    <message>
        <source>%1 holds no readings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no log given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a live log of korvane (its first line is not the header of time, wiring and the readings)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, line %2 (longer than any row)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, line %2 (cut short)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, line %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PhasorWindow</name>
    <message>
        <source>%1 lead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 lag</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phasor diagram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage: solid line ━━   Current: dashed line ┅┅</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lag: an inductive load (motors, transformers); lead: a capacitive one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expected power factor:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;b&gt;Wiring check&lt;/b&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Point at a finding or click it to see its arrows in the diagram; an open arrowhead shows where one belongs once the wiring is right.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for live readings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No wiring fault found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As of %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage unbalance u2: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage unbalance u2: %1 (EN 50160 limit: %2 %)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage unbalance u0: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current unbalance u2: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(IEC 61000-4-30: u2 negative / positive sequence, u0 zero / positive sequence)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the instrument&apos;s port is lost</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the instrument is silent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no live reading for %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stale: %1. The diagram shows the reply of %2 s ago.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReportPdf</name>
    <message>
        <source>%1 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 d %2 h</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 — %2 to %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>local time (UTC%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10-minute voltages against the limits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>% of valid intervals</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pass</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 (the sequence is inverse in %3 of %4 readings, which are left out).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage %1 (V)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency (Hz, 10 s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage unbalance u2 (%)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Site report: EN 50160 assessment, loads and energy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Site</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Readings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wiring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, nominal %2 V %3, %4 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line to line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>phase to neutral</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, every %2 s (the median spacing of the rows)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gaps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (spacings over twice the sampling interval), %2 without samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10-minute intervals</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 valid, %2 invalid (under half their samples; never filled in)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empty cells (OL)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other wiring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 rows of another wiring left out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the logs change wiring: a section per wiring follows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rows passed over</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 not later than the row before, %2 unreadable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EN 50160 at a glance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flicker, harmonics, dips: %1 (the readings beyond ±10 % are listed as events).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EN 50160 (low voltage)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage and unbalance from 10-minute values, frequency from 10-second values; each week of the period is judged on its own. N: valid intervals, N1: outside the 95 % band (99.5 % for the frequency), N2: outside the 100 % band.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Limits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Worst</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>week %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flicker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Harmonics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage unbalance u2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statistics of the 10-minute values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quantity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intervals</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>95th percentile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> from the phasors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Energy over the valid time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peak 10-minute demand: %1 kW, in the interval from %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peak 10-minute demand: no valid interval.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current unbalance u2: mean %1 %, 95th percentile %2 %, max %3 %.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current unbalance u2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage events</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deviation from the nominal voltage that 95 % of the 10-minute values stay within: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No reading beyond ±10 % of the nominal voltage.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extreme (V)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Depth (% of Un)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(more events in the JSON)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(still at the end)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>swell</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 more events not listed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wiring check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log checked as korvane-cli check --log does (once per 10-minute interval and on every row whose readings moved); each finding with when it first and last appeared.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    %1 rows, first %2, last %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(more findings in the JSON)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage, 10-minute min, mean and max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Active power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power factor</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReportText</name>
    <message>
        <source>Indicative assessment: aggregated from readings polled every %1 s; not an IEC 61000-4-30 class A or S measurement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As seen in the log&apos;s readings, one every %1 s: what they show beyond ±10 % of the nominal voltage, not a class A dip or swell assessment (a dip shorter than the spacing of the readings can be missed).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not assessed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No wiring fault found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log is shorter than a week: it is assessed over what it holds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Site report…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SiteReport</name>
    <message>
        <source>the logs hold no readings in the period asked for</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the logs hold a single reading; a report needs at least two</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the logs hold no %1 readings (--wiring)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; the logs run from %1 to %2 (for example --from %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 wiring: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no wiring of the logs holds readings enough for a report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the logs change wiring: the report has a section per wiring (--wiring keeps one)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>left out %1 row(s) of another wiring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>passed over %1 line(s) that are no row of a live log, the first %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>passed over %1 row(s) not later than the row before (logs that overlap)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SiteReportDialog</name>
    <message>
        <source>Site report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>230 in 3L-1N, 400 in 3L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase to neutral in 3L-1N, line to line in 3L; empty for the wiring&apos;s usual voltage.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name or address, for the cover</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>model and serial number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>who measured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Nominal voltage (V):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nominal &amp;frequency:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Site:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Instrument:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Measured by:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The nominal voltage is a number from %1 to %2 V, or empty for the wiring&apos;s usual voltage.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SiteReportItem</name>
    <message>
        <source>An indicative EN 50160 assessment of live logs, with loads, energy and the wiring check, as a PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live logs (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No site report: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The site report is saved as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program to show PDF files could be started.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendGroup</name>
    <message>
        <source>Voltages (V)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currents (A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Active power (kW)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reactive power (kvar)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apparent power (kVA)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power factors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendsPlot</name>
    <message>
        <source>%1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendsWindow</name>
    <message>
        <source>Trends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as PNG…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag across the chart to zoom in; this shows all again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the chart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chart was saved as
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot make a picture of the chart.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WiringCheck</name>
    <message>
        <source>, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unity power factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a load lagging %1° (power factor %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a load leading %1° (power factor %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>likely </source>
        <extracomment>Put before &quot;faces the wrong way&quot;, &quot;sits on the conductor&quot;, &quot;one place round&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> The clamps are checked once the voltage leads are right.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No voltage on any lead: check the voltage leads and their fuses.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>U%1 is missing (below 20 % of the largest voltage): check its lead and fuse.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> The other clamps are judged against their own voltages; clamp I%1 once its lead is right.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 are on the same phase: one of their leads sits on another phase&apos;s conductor.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The U%1 lead and the N lead are swapped (the other two voltages are 60° apart).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>U1 and U3 are opposite: the common lead of phase 2 is open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The voltage sequence is inverse: swap two voltage leads.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clamp I%1 %2faces the wrong way, or phase %1 feeds power back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clamp I%1 %2sits on the conductor of phase %3%4.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and faces the wrong way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clamps are %1one place round and face the wrong way (I1 on the conductor of phase %2), or the voltage leads are one place round and the clamps face the wrong way.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clamps are %1one place round (I1 on the conductor of phase %2), or the voltage leads are.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The total active power PT is negative: the site feeds power back, or clamps face the wrong way.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All phases feed power back, or all clamps face the wrong way.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P%1 is negative: phase %1 feeds power back, or clamp I%1 faces the wrong way.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I%1 is too small to place (below 10 % of the largest current)%2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; P%1 is negative, so its clamp may face the wrong way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The total load angle is %1° (power factor %2), beyond 45°: check the clamps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All currents lag their voltages by %1°: a load at power factor %2; the clamps are judged against it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All currents lead their voltages by %1°: a load at power factor %2; the clamps are judged against it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The phases&apos; load angles differ (on average %1): taken as correct wiring with a load of its own on a phase, such as power-factor correction. At one common load angle it would read as, at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Or at </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> It is not the expected %1; the wiring is still taken as correct, which reads so without moving a clamp.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> At the expected load it would read as, at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> All clamps turned or one place round would read the same at a load 60° away: give the expected power factor to tell.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current sequence is inverse but the voltage sequence is positive: two current clamps are swapped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each fits the expected power factor: look at the clamps named.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give the expected power factor with lag or lead (such as --expect-pf 0.9lag) to tell.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give the expected power factor to tell.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The currents fit %1 placements of the clamps. Most likely, at %2: %3 Or at %4 %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clamps cannot be placed from this reading: no placement fits %1, as expected. Check the expected power factor, or look at the clamps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clamps cannot be placed from this reading: no placement puts every phase&apos;s load within 45° (power factor above 0.71). Look at the clamps, or check again under a steadier load.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The three-wire check takes a balanced load, beside at most one load between two lines, at one load angle within 45°, else each line&apos;s own angle within 45°; with unbalanced line currents its clamp findings say &quot;likely&quot;. Where several placements fit, the fewest clamps touched and a lagging load come first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The clamp check takes each phase&apos;s load angle within 45° (power factor above 0.71); where several placements fit, the fewest clamps touched and a lagging load come first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not meaningful until the sequence is corrected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
