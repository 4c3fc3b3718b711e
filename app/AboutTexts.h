// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's title, on its message boxes and as its application name, and
// the text of its About box.

inline constexpr const char* kApplicationTitle = "Project";
// Three lines, each ended by a single carriage return.
inline constexpr const char* kAboutText =
    "Korvane Plus V1.0 \rContact us for more information!\rThank you for using our product.";
