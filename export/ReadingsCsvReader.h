// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading back what ReadingsCsv writes: every row of a live log ("time") or of a download's
// records table ("record") as the numbers it holds, a row at a time so a long log never sits
// in memory whole. Qt Core only.

#include <QString>
#include <functional>

#include "meas/NumericReadings.h"

namespace ReadingsCsv {

// One row read back.
struct Row {
    QString whenKey;  // the file's first column: "time" or "record"
    QString when;     // the row's time or record number, as written
    NumericReply reply;
    qsizetype line = 0;  // in the file, from 1
};

struct ReadResult {
    enum Status {
        read,         // every row was handed on
        stopped,      // the taker asked to stop
        unreadable,   // the file could not be opened
        notReadings,  // its columns are not a live log's nor a records table's
        badRow,       // a row names no wiring; the rows before it were handed on
    };
    Status status = read;
    int rows = 0;   // handed on
    QString error;  // for the operator, when neither read nor stopped
};

// Hands each row of `path` to `take` in order until it returns false. A reading's empty or
// foreign cell reads as absent.
ReadResult readRows(const QString& path, const std::function<bool(const Row&)>& take);

}  // namespace ReadingsCsv
