// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// korvane-cli check: the wiring check and unbalance of live readings from the instrument, or of
// every row of a live log or a download's records table.

class QCommandLineParser;
class QCoreApplication;

int check(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds);
