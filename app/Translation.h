// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's language: its own translation and Qt's, chosen by --lang or the system's locale.
// korvane-cli and korvane-agent never call this, so the texts they share with the window stay
// English there.

#include <QString>
#include <QStringList>

// The languages the window speaks: "en", its own, and one per translation it carries ("zh_CN").
QStringList availableLanguages();

// Installs the program's translation and Qt's own (qtbase) for `language` ("zh_CN", "en"), or
// for the system's locale when `language` is empty, in place of those an earlier call installed.
// English, and any language without a translation, gets the English file that only says the
// counts' singular ("1 row").
// Needs the application object. Returns what the user should be told, else nothing: a language
// asked for that the program has no translation for, or Qt's own translation missing.
QString installTranslations(const QString& language);
