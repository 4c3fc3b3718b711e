// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One block of readings as the records grid lays out each downloaded record and the workbook
// the live snapshot: a title row, then three sections of label and value cells, ten columns
// wide. The two differ only where this table says so.

#include <QString>
#include <array>
#include <cstdint>

#include "meas/NumericReadings.h"

namespace BlockLayout {

// What one cell of a block shows.
struct Cell {
    enum Kind : std::uint8_t { None, Label, Value } kind = None;
    const char* text = nullptr;  // Label: its text
    // Label: what the workbook's live snapshot writes there instead, where that differs.
    const char* snapshotText = nullptr;
    Reading reading = rdU1;  // Value: the reading shown, as kLiveFields[reading] describes it
};

constexpr int kColumns = 10;  // after the records grid's row-number column
constexpr int kRows = 12;     // the title row and the 11 rows below it

// Cells by row, counted from the title row (whose row here is empty), and column 0 to 9.
using Rows = std::array<std::array<Cell, kColumns>, kRows>;

// The sections below the title row: each starts `advance` rows below the first row of the one
// before it (the title row for the first) and is `rows` high. Rows between them stay empty.
struct Section {
    int advance;
    int rows;
};
inline constexpr Section kSections[] = {{1, 3}, {4, 4}, {4, 3}};

// The title row's cells, columns counted from the block's first: the record number ("NO:1"),
// "MODE:" and the wiring's name, in this order.
inline constexpr int kTitleColumns[] = {0, 2, 3};
QString titleText(int column, int recordNo, int wiring);

// The cells of a block measured in `wiring`; none for an unknown code, whose block has only its
// title row. The three-wire block leaves out what that wiring does not measure.
const Rows* rowsFor(int wiring);

}  // namespace BlockLayout
