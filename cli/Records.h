// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// korvane-cli download: every stored record, like the window's Read, into a CSV
// file and/or a workbook. korvane-cli export: the live readings into a workbook.

class QCommandLineParser;
class QCoreApplication;

int download(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds);
int exportLive(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds);
