// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixed texts of the site report, spelled once for the PDF, the JSON and korvane-cli.

namespace ReportText {

inline constexpr const char* kDisclaimer =
    "Indicative assessment: aggregated from readings polled every 2 s; not an IEC 61000-4-30 "
    "class A or S measurement";
inline constexpr const char* kNotAssessed = "not assessed";
inline constexpr const char* kNotChecked = "not checked";
inline constexpr const char* kNoFinding = "No wiring fault found.";
inline constexpr const char* kShorterThanAWeek =
    "The log is shorter than a week: it is assessed over what it holds.";
inline constexpr const char* kMenuItem = "Site report\u2026";

}  // namespace ReportText
