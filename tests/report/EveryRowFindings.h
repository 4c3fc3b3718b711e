// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reference for the report's sparse wiring check: the findings of a check of every row of
// a log, keyed as the report keys them, in the order they first appear.

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "meas/WiringCheck.h"
#include "report/LogReader.h"
#include "report/SiteReport.h"

struct RowFinding {
    QString kind, first, last;  // first and last row's time, as the report's JSON writes it
    qint64 rows = 0;
};

// nullopt when the log cannot be read.
inline std::optional<std::vector<RowFinding>> everyRowFindings(const QString& path) {
    Report::LogReader reader;
    if (!reader.open({path}).isEmpty()) return std::nullopt;
    std::map<std::uint64_t, std::size_t> index;
    std::vector<RowFinding> found;
    Report::LogRow row;
    while (reader.next(row)) {
        for (const Finding& f : checkWiring(row.reply).findings) {
            const QString at = Report::isoText(row.time, true);
            const auto [it, isNew] = index.try_emplace(Report::findingKey(f), found.size());
            if (isNew) found.push_back({QString::fromLatin1(findingKindName(f.kind)), at, at, 0});
            RowFinding& seen = found[it->second];
            seen.last = at;
            ++seen.rows;
        }
    }
    return found;
}
