// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// korvane-cli report: the site report of live logs, as a PDF, JSON and the 10-minute values.
// It reads its own command line: its --json names a file, where live and check take --json
// alone, and its charts need a QApplication, which no other command starts.

// True when the command line asks for the report (its first argument is "report").
bool isReportCommand(int argc, char* argv[]);
int report(int argc, char* argv[]);
