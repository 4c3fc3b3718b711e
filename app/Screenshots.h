// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures of the window for the documentation: once live readings from the
// instrument came in, each view is rendered to a PNG file.

#include <QString>

class Link;
class TForm1;

// Files: voltage-current.png, power.png, phasor.png, records.png (after
// "3L-1N") and voltage-current-3L.png (after "3L"). Returns the exit code.
int takeScreenshots(TForm1& form, Link& link, const QString& dir);
