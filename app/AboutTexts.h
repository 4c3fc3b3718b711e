// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's title, on its message boxes and as its application name, and
// the text of its About box. The boxes show them in the window's language
// (shownText); the application name stays as it is.

#include <QCoreApplication>

inline constexpr const char* kApplicationTitle = QT_TRANSLATE_NOOP("AboutTexts", "Project");
// Three lines, each ended by a single carriage return.
inline constexpr const char* kAboutText = QT_TRANSLATE_NOOP(
    "AboutTexts",
    "Korvane Plus V1.0 \rContact us for more information!\rThank you for using our product.");

// One of the texts above in the window's language.
inline QString shownText(const char* text) {
    return QCoreApplication::translate("AboutTexts", text);
}
