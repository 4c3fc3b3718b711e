// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordGrid.h"

#include <algorithm>
#include <array>

#include "meas/BlockLayout.h"
#include "meas/Formatter.h"

namespace {

using BlockLayout::Cell;

// Column 0 numbers the rows; a block's columns follow it.
static_assert(RecordGrid::kColumns == 1 + BlockLayout::kColumns);

// A cell's text, a reading as the grid shows it: the phase sequences without the live
// panel's leading space.
QString cellText(const Cell& cell, const RecBuffer& reply) {
    if (cell.kind == Cell::Label) return QString::fromLatin1(cell.text);
    if (cell.kind != Cell::Value) return {};
    // A Value cell holds no reading of its own: `reading` picks the entry of kLiveFields that says
    // where in the reply the value lies and which formatter turns it into text.
    const LiveField& field = kLiveFields[cell.reading];
    switch (field.text) {
        case LiveText::Field16:
            return dispprocessDATA(reply, field.key);
        case LiveText::Field32:
            // A signFlag below 0 means the field has no sign flag to pass on, so zero and up take
            // the signed path.
            return field.signFlag >= 0 ? signedPower(reply, field.key, field.signFlag)
                                       : dispprocessDATA32(reply, field.key);
        case LiveText::Sequence:
            return PhaseSequence(reply[field.key]);
    }
    return {};
}

}  // namespace

RecordGrid::RecordGrid(const ProgramState& st) : st_(st) {}

// Every cell write has to go through here: it moves the cell's hold from its old block write to
// the new one, and cellsHeld is what tells when a slot can be reused.
void RecordGrid::set(int col, int row, std::uint32_t source) {
    const std::size_t index = std::size_t(row) * kColumns + col;
    if (index >= cells_.size()) {
        // Grow by a quarter at a time: the grid can reach 850,000 rows.
        const std::size_t needed = (std::size_t(row) + 1) * kColumns;
        if (needed > cells_.capacity())
            cells_.reserve(std::max(needed, cells_.size() + cells_.size() / 4));
        // Cells that growth adds but nobody has written read as empty text, not as the single
        // space of a kBlank cell.
        cells_.resize(needed, kNever);
    }
    std::uint32_t& cell = cells_[index];
    // Sources from kFromBlock up are an index into blocks_ plus kFromBlock; the markers below it
    // have no count to keep.
    if (cell >= kFromBlock) {
        BlockWrite& old = blocks_[cell - kFromBlock];
        if (--old.cellsHeld == 0) freeBlocks_.push_back(cell - kFromBlock);
    }
    cell = source;
    if (source >= kFromBlock) ++blocks_[source - kFromBlock].cellsHeld;
}

// When old records are to go, clearingrid comes first, as in cleardata: it blanks up to rowCount_,
// which is cut back to kEmptyRows here.
void RecordGrid::initgrid() {
    rowCount_ = kEmptyRows;
    for (int row = 0; row < kEmptyRows; ++row)
        for (int col = 0; col < kColumns; ++col) set(col, row, kBlank);
    for (int col = 1; col < kColumns; ++col) set(col, 0, kHeader);
    set(0, 1, kRowNumber);
    set(0, 2, kRowNumber);
}

void RecordGrid::clearingrid() {
    for (int row = 0; row < rowCount_; ++row)
        for (int col = 0; col < kColumns; ++col) set(col, row, kBlank);
}

void RecordGrid::reserveRecords(int total) {
    if (total <= 0) return;
    // The last block numbers one row more than its row count shows.
    cells_.reserve((std::size_t(rowCountWithBlock(total)) + 1) * kColumns);
    // Rewritten records free their old writes only as their cells are overwritten.
    const std::size_t held = blocks_.size() - freeBlocks_.size();
    // Each record laid out takes one slot, on top of those still held: with 60 slots of which 10
    // are free, a total of 200 reserves 250.
    blocks_.reserve(held + std::size_t(total));
}

std::uint32_t RecordGrid::addBlockWrite(const BlockWrite& write) {
    if (!freeBlocks_.empty()) {
        const std::uint32_t index = freeBlocks_.back();
        freeBlocks_.pop_back();
        blocks_[index] = write;
        return index + kFromBlock;
    }
    blocks_.push_back(write);
    return std::uint32_t(blocks_.size() - 1) + kFromBlock;
}

// st_.RecordNo, RecData and RecordWiring must already be those of this record. They are kept in
// the block write, since texts are made only when asked for, by which time st_ may have moved on.
void RecordGrid::ingrid(std::int32_t Readsavesum, std::int32_t daty) {
    const int b = baseRow(st_.RecordNo);
    GridRow = b;
    GridCol = daty;
    // The count follows the record just laid out, so a lower record number shortens the grid.
    rowCount_ = rowCountWithBlock(st_.RecordNo);
    const std::uint32_t source =
        addBlockWrite({st_.RecData, b, Readsavesum, daty, st_.RecordWiring, 0});
    for (const int c : BlockLayout::kTitleColumns) set(daty + c, b, source);
    ingridtext(source);
    GridRow = b;
    for (int row = b; row <= b + 14; ++row) set(0, row, kRowNumber);
    // A write that every later cell overwrote at once still needs its slot back.
    if (blocks_[source - kFromBlock].cellsHeld == 0) freeBlocks_.push_back(source - kFromBlock);
}

void RecordGrid::ingridtext(std::uint32_t source) {
    const BlockLayout::Rows* rows = BlockLayout::rowsFor(st_.RecordWiring);
    // A wiring without a layout gets its title and row numbers only. No cell below the title then
    // points at the write, which is why blockText can use rowsFor unchecked.
    if (!rows) return;
    const int b = GridRow;
    for (const BlockLayout::Section& section : BlockLayout::kSections) {
        GridCol = 1;
        // Advances count from the start of the section before, not from its end: 1 and then 4
        // would start sections at b + 1 and b + 5. Cells of kind None keep whatever source they
        // had.
        GridRow += section.advance;
        for (int r = 0; r < section.rows; ++r)
            for (int c = 0; c < BlockLayout::kColumns; ++c)
                if ((*rows)[GridRow + r - b][c].kind != Cell::None)
                    set(GridCol + c, GridRow + r, source);
    }
}

QString RecordGrid::blockText(const BlockWrite& write, int col, int row) const {
    const int offset = row - write.baseRow;
    if (offset == 0)
        return BlockLayout::titleText(col - write.titleCol, write.recordShown, write.wiring);
    // Block columns start at grid column 1 whatever titleCol is; only the title row is shifted by
    // it.
    return cellText((*BlockLayout::rowsFor(write.wiring))[offset][col - 1], write.reply);
}

QString RecordGrid::text(int col, int row) const {
    const std::size_t index = std::size_t(row) * kColumns + col;
    // The column needs its own check: kColumns in row 2 would give the index of column 0 in row 3.
    if (col < 0 || col >= kColumns || row < 0 || index >= cells_.size()) return {};
    const std::uint32_t source = cells_[index];
    switch (source) {
        case kNever:
            return {};
        case kBlank:
            return QStringLiteral(" ");
        case kRowNumber:
            return QString::number(row);
        case kHeader:
            return QString(QChar(u'A' + col - 1));
        default:
            return blockText(blocks_[source - kFromBlock], col, row);
    }
}

// Counts capacity, not size, so room reserved for records still to come is included.
std::size_t RecordGrid::memoryBytes() const {
    return cells_.capacity() * sizeof(std::uint32_t) + blocks_.capacity() * sizeof(BlockWrite) +
           freeBlocks_.capacity() * sizeof(std::uint32_t);
}
