// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The agent's log: one line per event on stderr, with the priority prefix journald reads
// ("<4>") in the journal, and with an ISO time and the level written out elsewhere.

#include <QString>

namespace AgentLog {
void error(const QString& text);
void warning(const QString& text);
void info(const QString& text);
}  // namespace AgentLog
