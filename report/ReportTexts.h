// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixed texts of the site report, spelled once for the PDF, the JSON and korvane-cli.

namespace ReportText {

// %1: the log's own sampling interval in seconds.
inline constexpr const char* kDisclaimer =
    "Indicative assessment: aggregated from readings polled every %1 s; not an IEC 61000-4-30 "
    "class A or S measurement";
// %1: the log's own sampling interval in seconds. UTF-8.
inline constexpr const char* kEventsBasis =
    "As seen in the log's readings, one every %1 s: what they show beyond \u00b110 % of the "
    "nominal voltage, not a class A dip or swell assessment (a dip shorter than the spacing of "
    "the readings can be missed).";
inline constexpr const char* kNotAssessed = "not assessed";
inline constexpr const char* kNotChecked = "not checked";
inline constexpr const char* kNoFinding = "No wiring fault found.";
inline constexpr const char* kShorterThanAWeek =
    "The log is shorter than a week: it is assessed over what it holds.";
inline constexpr const char* kMenuItem = "Site report\u2026";

}  // namespace ReportText
