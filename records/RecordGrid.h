// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records grid's contents: 11 columns, a header row, a row-number column
// and one 13-row block per downloaded record.
//
// A cell does not hold a text object. It holds where its text comes from:
// never written, a blank, its row number, a header letter, or the block write
// (a stored reply and the layout it was written with) that last reached it.
// Texts are made when a cell is read, so a grid of 65,535 records costs a few
// bytes per cell, and a cell reads in the same time at any row.

#include <QString>
#include <cstdint>
#include <vector>

#include "link/ProgramState.h"

class RecordGrid {
  public:
    static constexpr int kColumns = 11;
    static constexpr int kBlockRows = 13;
    static constexpr int kEmptyRows = 14;

    explicit RecordGrid(const ProgramState& st);

    void initgrid();
    // Lays out the reply in RecData as record block RecordNo, titled Readsavesum;
    // the title row starts at column daty.
    void ingrid(std::int32_t Readsavesum, std::int32_t daty);
    void clearingrid();
    // Takes the storage that `total` more records can need at once, so that a
    // download does not grow it in steps, each a copy beside the old one.
    void reserveRecords(int total);

    int rowCount() const { return rowCount_; }
    int colCount() const { return kColumns; }
    QString text(int col, int row) const;
    static constexpr int baseRow(int recordNo) { return kBlockRows * (recordNo - 1) + 1; }
    // A block's rows, its row numbers and the next block's first row.
    static constexpr int rowCountWithBlock(int recordNo) { return baseRow(recordNo) + 14; }

    // Layout cursors of the block being written.
    std::int32_t GridCol = 0;
    std::int32_t GridRow = 0;

    std::size_t memoryBytes() const;

  private:
    // Where a cell's text comes from; values from kFromBlock on index blocks_.
    enum Source : std::uint32_t {
        kNever = 0,
        kBlank,
        kRowNumber,
        kHeader,
        kFromBlock,
    };

    // One ingrid call: the reply it laid out and how.
    struct BlockWrite {
        RecBuffer reply;
        std::int32_t baseRow;
        std::int32_t recordShown;
        std::int32_t titleCol;
        std::int32_t wiring;
        std::uint32_t cellsHeld;  // cells whose text still comes from this write
    };

    void ingridtext(std::uint32_t source);
    void set(int col, int row, std::uint32_t source);
    std::uint32_t addBlockWrite(const BlockWrite& write);
    QString blockText(const BlockWrite& write, int col, int row) const;

    const ProgramState& st_;
    int rowCount_ = 0;
    std::vector<std::uint32_t>
        cells_;  // row-major, kColumns per row, grows with the highest row written
    std::vector<BlockWrite> blocks_;
    std::vector<std::uint32_t> freeBlocks_;
};
