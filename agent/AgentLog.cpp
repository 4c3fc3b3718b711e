// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/AgentLog.h"

#include <cstdio>

namespace {

void line(int priority, const QString& text) {
    // One write per line, so lines of a crash or of another writer never interleave.
    const QByteArray out =
        '<' + QByteArray::number(priority) + '>' + text.toUtf8().replace('\n', ' ') + '\n';
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

void AgentLog::error(const QString& text) {
    line(3, text);
}
void AgentLog::warning(const QString& text) {
    line(4, text);
}
void AgentLog::info(const QString& text) {
    line(6, text);
}
