#include "RecordGrid.h"

#include <algorithm>
#include <array>

#include "meas/Formatter.h"

namespace {

using namespace MeasFrame;

// What one cell of a record block shows.
struct CellSpec {
    enum Kind : std::uint8_t { None, Label, F16, F32, Signed, Sequence } kind = None;
    const char* label = nullptr;
    std::uint8_t key = 0;   // field key, or offset of the phase-sequence code
    std::uint8_t flag = 0;  // offset of the sign flag of a signed power
};

constexpr CellSpec L(const char* text) {
    return {CellSpec::Label, text};
}
constexpr CellSpec F16(int key) {
    return {CellSpec::F16, nullptr, std::uint8_t(key)};
}
constexpr CellSpec F32(int key) {
    return {CellSpec::F32, nullptr, std::uint8_t(key)};
}
constexpr CellSpec SP(int key, int flag) {
    return {CellSpec::Signed, nullptr, std::uint8_t(key), std::uint8_t(flag)};
}
constexpr CellSpec SEQ(int offset) {
    return {CellSpec::Sequence, nullptr, std::uint8_t(offset)};
}
constexpr CellSpec __{};

// Cells of a block by row below the title row (offset 1 to 11) and column 1 to 10.
using Layout = std::array<std::array<CellSpec, 10>, 12>;

constexpr Layout kFourWire{{
    {},
    {L("U1:"), F16(keyU1), L("I1:"), F16(keyI1), L("U1U2:"), F16(keyAngleU1U2), L("I1I2:"),
     F16(keyAngleI1I2), L("U1I1:"), F16(keyAngleU1I1)},
    {L("U2:"), F16(keyU2), L("I2:"), F16(keyI2), L("U2U3:"), F16(keyAngleU2U3), L("I2I3:"),
     F16(keyAngleI2I3), L("U2I2:"), F16(keyAngleU2I2)},
    {L("U3:"), F16(keyU3), L("I3:"), F16(keyI3), L("U3U1:"), F16(keyAngleU3U1), L("I3I1:"),
     F16(keyAngleI3I1), L("U3I3:"), F16(keyAngleU3I3)},
    {},
    {L(" P1/KW:"), SP(keyP1, offSignP1), L(" Q1/Kvar:"), SP(keyQ1, offSignQ1), L(" S1/KVA:"),
     F32(keyS1), L(" PF1:"), F16(keyPF1), L(" FREQ:"), F16(keyFreq)},
    {L(" P2/KW:"), SP(keyP2, offSignP2), L(" Q2/Kvar:"), SP(keyQ2, offSignQ2), L(" S2/KVA:"),
     F32(keyS2), L(" PF2:"), F16(keyPF2), L(" In:"), F16(keyIn)},
    {L(" P3/KW:"), SP(keyP3, offSignP3), L(" Q3/Kvar:"), SP(keyQ3, offSignQ3), L(" S3/KVA:"),
     F32(keyS3), L(" PF3:"), F16(keyPF3), __, __},
    {L(" PT/KW:"), SP(keyPT, offSignPT), L(" QT/Kvar:"), SP(keyQT, offSignQT), L(" ST/KVA:"),
     F32(keyST), L(" PFT:"), F16(keyPFT), __, __},
    {L("U1:"), F16(keyPhasorU1), L("I1:"), F16(keyPhasorI1), L("U1U2U3:"), SEQ(offVoltageSequence),
     __, __, __, __},
    {L("U2:"), F16(keyPhasorU2), L("I2:"), F16(keyPhasorI2), L("I1I2I3:"), SEQ(offCurrentSequence),
     __, __, __, __},
    {L("U3:"), F16(keyPhasorU3), L("I3:"), F16(keyPhasorI3), __, __, __, __, __, __},
}};

// Three-wire: no second phase, no neutral current, no total apparent power, no
// phase sequences; the angles are named after the line voltages.
constexpr Layout kThreeWire{{
    {},
    {L("U1:"), F16(keyU1), L("I1:"), F16(keyI1), L("UabUcb:"), F16(keyAngleU1U2), L("IaIc:"),
     F16(keyAngleI1I2), L("UabIa:"), F16(keyAngleU1I1)},
    {},
    {L("U3:"), F16(keyU3), L("I3:"), F16(keyI3), L("UcbIa:"), F16(keyAngleU3U1), L("UabIc:"),
     F16(keyAngleI2I3), L("UcbIC:"), F16(keyAngleU3I3)},
    {},
    {L(" P1/KW:"), SP(keyP1, offSignP1), L(" Q1/Kvar:"), SP(keyQ1, offSignQ1), L(" S1/KVA:"),
     F32(keyS1), L(" PF1:"), F16(keyPF1), L(" FREQ:"), F16(keyFreq)},
    {},
    {L(" P3/KW:"), SP(keyP3, offSignP3), L(" Q3/Kvar:"), SP(keyQ3, offSignQ3), L(" S3/KVA:"),
     F32(keyS3), L(" PF3:"), F16(keyPF3), __, __},
    {L(" PT/KW:"), SP(keyPT, offSignPT), L(" QT/Kvar:"), SP(keyQT, offSignQT), __, __, L(" PFT:"),
     F16(keyPFT), __, __},
    {L("U1:"), F16(keyPhasorU1), L("I1:"), F16(keyPhasorI1), __, __, __, __, __, __},
    {},
    {L("U3:"), F16(keyPhasorU3), L("I3:"), F16(keyPhasorI3), __, __, __, __, __, __},
}};

const Layout* layoutFor(std::int32_t wiring) {
    if (wiring == wiring3L1N) return &kFourWire;
    if (wiring == wiring3L) return &kThreeWire;
    return nullptr;  // an unknown wiring writes only the title row
}

// Sections of a block: where each starts, relative to the row before it, and its height.
struct Section {
    int advance;
    int rows;
};
constexpr Section kSections[] = {{1, 3}, {4, 4}, {4, 3}};

QString cellText(const CellSpec& cell, const RecBuffer& reply) {
    switch (cell.kind) {
        case CellSpec::Label:
            return QString::fromLatin1(cell.label);
        case CellSpec::F16:
            return dispprocessDATA(reply, cell.key);
        case CellSpec::F32:
            return dispprocessDATA32(reply, cell.key);
        case CellSpec::Signed:
            return signedPower(reply, cell.key, cell.flag);
        case CellSpec::Sequence:
            return PhaseSequence(reply[cell.key]);
        case CellSpec::None:
            break;
    }
    return {};
}

}  // namespace

RecordGrid::RecordGrid(const ProgramState& st) : st_(st) {}

void RecordGrid::set(int col, int row, std::uint32_t source) {
    const std::size_t index = std::size_t(row) * kColumns + col;
    if (index >= cells_.size()) {
        // Grow by a quarter at a time: the grid can reach 850,000 rows.
        const std::size_t needed = (std::size_t(row) + 1) * kColumns;
        if (needed > cells_.capacity())
            cells_.reserve(std::max(needed, cells_.size() + cells_.size() / 4));
        cells_.resize(needed, kNever);
    }
    std::uint32_t& cell = cells_[index];
    if (cell >= kFromBlock) {
        BlockWrite& old = blocks_[cell - kFromBlock];
        if (--old.cellsHeld == 0) freeBlocks_.push_back(cell - kFromBlock);
    }
    cell = source;
    if (source >= kFromBlock) ++blocks_[source - kFromBlock].cellsHeld;
}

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

void RecordGrid::ingrid(std::int32_t Readsavesum, std::int32_t daty) {
    const int b = baseRow(st_.RecordNo);
    GridRow = b;
    GridCol = daty;
    rowCount_ = rowCountWithBlock(st_.RecordNo);
    const std::uint32_t source =
        addBlockWrite({st_.RecData, b, Readsavesum, daty, st_.RecordWiring, 0});
    set(daty, b, source);
    set(daty + 2, b, source);
    set(daty + 3, b, source);
    ingridtext(source);
    GridRow = b;
    for (int row = b; row <= b + 14; ++row) set(0, row, kRowNumber);
    // A write that every later cell overwrote at once still needs its slot back.
    if (blocks_[source - kFromBlock].cellsHeld == 0) freeBlocks_.push_back(source - kFromBlock);
}

void RecordGrid::ingridtext(std::uint32_t source) {
    const Layout* layout = layoutFor(st_.RecordWiring);
    if (!layout) return;
    const int b = GridRow;
    for (const Section& section : kSections) {
        GridCol = 1;
        GridRow += section.advance;
        for (int r = 0; r < section.rows; ++r)
            for (int c = 0; c < 10; ++c)
                if ((*layout)[GridRow + r - b][c].kind != CellSpec::None)
                    set(GridCol + c, GridRow + r, source);
    }
}

QString RecordGrid::blockText(const BlockWrite& write, int col, int row) const {
    const int offset = row - write.baseRow;
    if (offset == 0) {
        if (col == write.titleCol) return QStringLiteral("NO:%1").arg(write.recordShown);
        if (col == write.titleCol + 2) return QStringLiteral("MODE:");
        return QString::fromLatin1(wiringName(write.wiring));
    }
    return cellText((*layoutFor(write.wiring))[offset][col - 1], write.reply);
}

QString RecordGrid::text(int col, int row) const {
    const std::size_t index = std::size_t(row) * kColumns + col;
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

std::size_t RecordGrid::memoryBytes() const {
    return cells_.capacity() * sizeof(std::uint32_t) + blocks_.capacity() * sizeof(BlockWrite) +
           freeBlocks_.capacity() * sizeof(std::uint32_t);
}
