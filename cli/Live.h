// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// korvane-cli live: finds the instrument, chooses the wiring through the form
// logic and prints the 41 live readings of every reply.

class QCommandLineParser;
class QCoreApplication;

int live(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds);
