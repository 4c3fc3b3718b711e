// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixed texts of the site report, spelled once for the PDF, the JSON and korvane-cli. The
// PDF and the window show them translated (context "ReportText"); the JSON keeps them English.

#include <QtGlobal>

namespace ReportText {

// %1: the log's own sampling interval in seconds.
inline constexpr const char* kDisclaimer = QT_TRANSLATE_NOOP(
    "ReportText",
    "Indicative assessment: aggregated from readings polled every %1 s; not an IEC 61000-4-30 "
    "class A or S measurement");
// %1: the log's own sampling interval in seconds. UTF-8; "\u00b1" "10" is split as lupdate would
// read \u00b110 as one character.
inline constexpr const char* kEventsBasis = QT_TRANSLATE_NOOP(
    "ReportText",
    "As seen in the log's readings, one every %1 s: what they show beyond \u00b1"
    "10 % of the "
    "nominal voltage, not a class A dip or swell assessment (a dip shorter than the spacing of "
    "the readings can be missed).");
inline constexpr const char* kNotAssessed = QT_TRANSLATE_NOOP("ReportText", "not assessed");
inline constexpr const char* kNotChecked = QT_TRANSLATE_NOOP("ReportText", "not checked");
inline constexpr const char* kNoFinding = QT_TRANSLATE_NOOP("ReportText", "No wiring fault found.");
inline constexpr const char* kShorterThanAWeek = QT_TRANSLATE_NOOP(
    "ReportText", "The log is shorter than a week: it is assessed over what it holds.");
inline constexpr const char* kMenuItem = QT_TRANSLATE_NOOP("ReportText", "Site report\u2026");

}  // namespace ReportText
