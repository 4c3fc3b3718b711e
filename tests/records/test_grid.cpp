// SPDX-License-Identifier: GPL-3.0-or-later
// The records grid: empty form, block geometry, both layouts, stale cells and
// Clear; what its table model tells a view.

#include <gtest/gtest.h>

#include "meas/Formatter.h"
#include "records/RecordGridModel.h"
#include "sim/InstrumentModel.h"
#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"

namespace {

using namespace MeasFrame;

// Each test starts from a grid already in its empty form, because gtest builds the fixture anew
// for every test and the constructor body runs once all members exist.
class GridTest : public ::testing::Test {
  protected:
    GridTest() { grid.initgrid(); }

    // Lays out `frame` as record `recordNo`, as a download does.
    void addRecord(int recordNo, const Sim::Frame& frame) {
        layOutRecord(st, grid, recordNo, frame);
    }
    // Only the wiring code is replaced before encoding, so a three-wire frame still starts from
    // the readings the model gives for that record number.
    Sim::Frame frame(std::uint16_t recordNo, WiringCode wiring) {
        Sim::Readings readings = model.recordReadings(recordNo);
        readings.wiring = wiring;
        return Sim::encodeMeasFrame(readings);
    }
    // Column 0 holds the row number, so cells() drops it and its indexes sit one lower:
    // cells(9)[4] is column 5 of row 9.
    QStringList row(int r) const {
        QStringList texts;
        for (int c = 0; c < grid.colCount(); ++c) texts << grid.text(c, r);
        return texts;
    }
    // Texts of columns 1 to 10 of a row, to compare whole rows.
    QStringList cells(int r) const { return row(r).mid(1); }

    ProgramState st;
    // Declared after st because it is constructed from it, and members are initialised in the
    // order they are declared.
    RecordGrid grid{st};
    Sim::InstrumentModel model;
};

TEST_F(GridTest, EmptyForm) {
    EXPECT_EQ(grid.rowCount(), 14);
    EXPECT_EQ(row(0), QStringList({" ", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
    // A blank cell holds one space, while a cell never written or outside the grid reads as an
    // empty string. Of the rows below the header only 1 and 2 carry a number in the empty form.
    for (int r = 1; r < 14; ++r) {
        EXPECT_EQ(grid.text(0, r), r <= 2 ? QString::number(r) : " ") << r;
        EXPECT_EQ(cells(r), QStringList(10, " ")) << r;
    }
    EXPECT_EQ(grid.text(0, 14), "");  // never written
    EXPECT_EQ(grid.text(11, 1), "");  // outside the grid
}

// The expected values are decoded here from the same frame that was laid out, so this test fixes
// which reading stands in which cell, not how a reading is formatted.
TEST_F(GridTest, FourWireRecordBlock) {
    const Sim::Frame f = frame(1, wiring3L1N);
    addRecord(1, f);
    RecBuffer rec{};
    std::copy(f.begin(), f.end(), rec.begin());
    auto d16 = [&](int key) { return dispprocessDATA(rec, key); };
    auto d32 = [&](int key) { return dispprocessDATA32(rec, key); };
    // The sign of a power is kept in a byte of its own, apart from the 32-bit magnitude, and the
    // minus is put in front only when that byte is exactly 1.
    auto sp = [&](int key, int flag) { return (rec[flag] == 1 ? "-" : "") + d32(key); };

    // The header row 0, the block's rows 1 to 13 and one row after it make 15.
    EXPECT_EQ(grid.rowCount(), 15);
    EXPECT_EQ(row(0), QStringList({" ", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
    EXPECT_EQ(row(1),
              QStringList({"1", "NO:1", " ", "MODE:", "3L-1N", " ", " ", " ", " ", " ", " "}));
    EXPECT_EQ(cells(2),
              QStringList({"U1:", d16(keyU1), "I1:", d16(keyI1), "U1U2:", d16(keyAngleU1U2),
                           "I1I2:", d16(keyAngleI1I2), "U1I1:", d16(keyAngleU1I1)}));
    EXPECT_EQ(cells(4),
              QStringList({"U3:", d16(keyU3), "I3:", d16(keyI3), "U3U1:", d16(keyAngleU3U1),
                           "I3I1:", d16(keyAngleI3I1), "U3I3:", d16(keyAngleU3I3)}));
    EXPECT_EQ(cells(5), QStringList(10, " "));
    EXPECT_EQ(cells(7),
              QStringList({" P2/KW:", sp(keyP2, offSignP2), " Q2/Kvar:", sp(keyQ2, offSignQ2),
                           " S2/KVA:", d32(keyS2), " PF2:", d16(keyPF2), " In:", d16(keyIn)}));
    EXPECT_EQ(cells(9),
              QStringList({" PT/KW:", sp(keyPT, offSignPT), " QT/Kvar:", sp(keyQT, offSignQT),
                           " ST/KVA:", d32(keyST), " PFT:", d16(keyPFT), " ", " "}));
    EXPECT_EQ(cells(10), QStringList({"U1:", d16(keyPhasorU1), "I1:", d16(keyPhasorI1), "U1U2U3:",
                                      PhaseSequence(rec[offVoltageSequence]), " ", " ", " ", " "}));
    EXPECT_EQ(cells(11), QStringList({"U2:", d16(keyPhasorU2), "I2:", d16(keyPhasorI2), "I1I2I3:",
                                      PhaseSequence(rec[offCurrentSequence]), " ", " ", " ", " "}));
    EXPECT_EQ(cells(13), QStringList(10, " "));
    // Row numbers reach one row past the row count: with 15 rows the last counted row is 14, yet
    // row 15 is numbered too.
    for (int r = 1; r <= 15; ++r) EXPECT_EQ(grid.text(0, r), QString::number(r));
    EXPECT_EQ(grid.text(0, 16), "");
}

TEST_F(GridTest, ThreeWireRecordBlockAndItsLabels) {
    addRecord(1, frame(1, wiring3L));
    EXPECT_EQ(row(1).mid(1, 4), QStringList({"NO:1", " ", "MODE:", "3L"}));
    const QStringList top = cells(2), bottom = cells(4);
    // Labels stand at the even indexes and their values at the odd ones, so this picks the five
    // labels of a row.
    EXPECT_EQ((QStringList{top[0], top[2], top[4], top[6], top[8]}),
              QStringList({"U1:", "I1:", "UabUcb:", "IaIc:", "UabIa:"}));
    EXPECT_EQ((QStringList{bottom[0], bottom[2], bottom[4], bottom[6], bottom[8]}),
              QStringList({"U3:", "I3:", "UcbIa:", "UabIc:", "UcbIC:"}));
    // Rows 3, 7 and 11 belong to phase 2 in the four-wire layout. On a new grid they still hold
    // the spaces of the empty form.
    for (int r : {3, 7, 11}) EXPECT_EQ(cells(r), QStringList(10, " ")) << r;
    EXPECT_EQ(cells(9)[4], " ");   // no total apparent power
    EXPECT_EQ(cells(10)[4], " ");  // no phase sequences
}

// A block takes 13 rows, so the title row of record n is 13 * (n - 1) + 1: row 14 for record 2 and
// row 27 for record 3.
TEST_F(GridTest, BlocksFollowRecordNoAndSetTheRowCount) {
    addRecord(1, frame(1, wiring3L1N));
    addRecord(2, frame(2, wiring3L1N));
    EXPECT_EQ(grid.rowCount(), 28);
    EXPECT_EQ(grid.text(1, 14), "NO:2");
    // The rows of record 1 moved down by 13: readings from row 2 to 15, powers from 6 to 19,
    // phasors from 10 to 23.
    EXPECT_EQ(grid.text(1, 15), "U1:");
    EXPECT_EQ(grid.text(1, 19), " P1/KW:");
    EXPECT_EQ(grid.text(1, 23), "U1:");
    for (int r = 14; r <= 28; ++r) EXPECT_EQ(grid.text(0, r), QString::number(r));
    addRecord(3, frame(3, wiring3L));
    EXPECT_EQ(grid.rowCount(), 13 * 3 + 2);

    // Starting over: record 1 lowers the row count; the hidden rows keep their texts.
    const QStringList record3Title = row(27);
    addRecord(1, frame(1, wiring3L1N));
    EXPECT_EQ(grid.rowCount(), 15);
    addRecord(2, frame(2, wiring3L1N));
    EXPECT_EQ(grid.rowCount(), 28);
    // With 28 rows counted, row 27 is in view again and still shows record 3's title until that
    // record is laid out anew.
    EXPECT_EQ(row(27), record3Title);
}

// The three-wire layout writes its own cells and blanks none of the others, so what only the
// four-wire layout fills stays from the older record.
TEST_F(GridTest, ThreeWireOverFourWireKeepsTheOlderCells) {
    const Sim::Frame older = frame(1, wiring3L1N);
    addRecord(1, older);
    const QStringList phase2 = cells(3), neutral = cells(7), sequences = cells(11);
    addRecord(1, frame(5, wiring3L));
    EXPECT_EQ(grid.text(4, 1), "3L");
    EXPECT_EQ(cells(3), phase2);
    EXPECT_EQ(cells(7), neutral);
    EXPECT_EQ(cells(11), sequences);
    EXPECT_EQ(cells(9)[4], " ST/KVA:");
    EXPECT_NE(cells(2)[1], QString()) << "the new record's own readings are shown";
}

TEST_F(GridTest, UnknownWiringWritesOnlyTheTitleRow) {
    addRecord(1, frame(1, wiring3L1N));
    QStringList before;
    for (int r = 2; r <= 13; ++r) before << cells(r);
    Sim::Frame odd = frame(9, wiring3L1N);
    // A code that neither layout handles: the title row gets its record number, and rows 2 to 13
    // must stay as the older record left them.
    odd[offWiring] = 3;
    addRecord(1, odd);
    EXPECT_EQ(row(1).mid(1, 4), QStringList({"NO:1", " ", "MODE:", "3L-1N"}));
    QStringList after;
    for (int r = 2; r <= 13; ++r) after << cells(r);
    EXPECT_EQ(after, before);
}

TEST_F(GridTest, WrittenCellCountsPerLayout) {
    const struct {
        WiringCode wiring;
        int written;
    } cases[] = {{wiring3L1N, 85}, {wiring3L, 55}};
    for (const auto& c : cases) {
        // Without this the second case would also count the four-wire cells that a three-wire
        // block leaves standing.
        grid.clearingrid();
        grid.initgrid();
        Sim::Frame f = frame(1, c.wiring);
        // Both sequence bytes are set to fixed codes, so the count does not hang on what the
        // model's own readings would give.
        f[offVoltageSequence] = seqPositive;
        f[offCurrentSequence] = seqInverse;
        addRecord(1, f);
        // Counts cells that are not a single space, leaving out column 0 with its row numbers. The
        // four-wire title row adds 3: the record number, the mode label and the mode.
        int written = 0;
        for (int r = 1; r <= 13; ++r)
            for (int col = 1; col <= 10; ++col) written += grid.text(col, r) != " ";
        EXPECT_EQ(written, c.written) << int(c.wiring);
    }
}

TEST_F(GridTest, SignFlagOfOneOnly) {
    // The second pass lays its record over the first, so it also shows that the minus written for
    // flag 1 goes away with flag 2.
    for (std::uint8_t flag : {1, 2}) {
        Sim::Frame f = frame(1, wiring3L1N);
        f[offSignP1] = flag;
        addRecord(1, f);
        RecBuffer rec{};
        std::copy(f.begin(), f.end(), rec.begin());
        EXPECT_EQ(grid.text(2, 6), (flag == 1 ? "-" : "") + dispprocessDATA32(rec, keyP1));
    }
}

TEST_F(GridTest, ClearBlanksTheCountedRowsThenReturnsToTheEmptyForm) {
    for (int n = 1; n <= 3; ++n) addRecord(n, frame(n, wiring3L1N));
    ASSERT_EQ(grid.rowCount(), 41);
    grid.clearingrid();
    // Clearing writes spaces over all 11 columns of rows 0 to 40, header and row numbers included,
    // but leaves the row count at 41. Only initgrid() brings back the header and the 14 rows.
    EXPECT_EQ(grid.rowCount(), 41);
    for (int r = 0; r < 41; ++r) ASSERT_EQ(row(r), QStringList(11, " ")) << r;
    EXPECT_EQ(grid.text(0, 41), "41");  // beyond the row count: kept
    grid.initgrid();
    EXPECT_EQ(grid.rowCount(), 14);
    EXPECT_EQ(row(0)[1], "A");
    EXPECT_EQ(grid.text(0, 2), "2");
    EXPECT_EQ(grid.text(0, 3), " ");
}

TEST_F(GridTest, StorageReservedForADownloadHoldsItWhole) {
    for (int round = 0; round < 2; ++round) {  // on a new grid, then after Clear
        grid.reserveRecords(40);
        const std::size_t reserved = grid.memoryBytes();
        // Both layouts take turns because a three-wire block occupies 13 rows as well.
        for (int r = 1; r <= 40; ++r) addRecord(r, frame(r, r % 2 ? wiring3L1N : wiring3L));
        // An unchanged figure shows that no storage grew while the 40 records were laid out.
        EXPECT_EQ(grid.memoryBytes(), reserved) << "round " << round;
        // For 40 records the count is 13 * 40 + 2 = 522. Used as a row index, that is the numbered
        // row just past the last counted one, so the reserve has to cover it too.
        EXPECT_EQ(grid.text(0, RecordGrid::rowCountWithBlock(40)), "522") << "the last row number";
        grid.clearingrid();
        grid.initgrid();
    }
}

// What a view hears from the model: rows inserted and removed, rows changed.
TEST(GridModelTest, HeldChangesReachTheViewTogether) {
    ProgramState st;
    RecordGridModel model(st);
    QStringList heard;
    // Turns a signal's row range into text such as "insert 13-39", so that one list records both
    // the kind and the order of signals.
    auto span = [](const char* what, int first, int last) {
        return QStringLiteral("%1 %2-%3").arg(what).arg(first).arg(last);
    };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int f, int l) { heard << span("insert", f, l); });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int f, int l) { heard << span("remove", f, l); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom) {
                         heard << span("changed", top.row(), bottom.row());
                     });
    QObject::connect(&model, &RecordGridModel::changesWaiting, [&] { heard << "waiting"; });
    model.announceChanges();  // before initgrid: no rows, nothing to tell
    EXPECT_TRUE(heard.isEmpty());
    model.initgrid();
    const Sim::InstrumentModel records;

    model.holdChanges(true);
    layOutRecords(st, model, records, 3);
    EXPECT_EQ(heard, QStringList({"waiting", "waiting", "waiting"}));
    // The model hands the grid's row 0 to the view as its header, so it has one row fewer than the
    // grid: 14 - 1 = 13 here, and 41 - 1 = 40 once the changes are announced.
    EXPECT_EQ(model.rowCount(), 13) << "the view still has the rows it was told of";
    EXPECT_EQ(model.grid().rowCount(), 41);
    heard.clear();
    model.announceChanges();
    // The 27 new rows are inserted first, so that the changed range then names rows the view
    // already has.
    EXPECT_EQ(heard, QStringList({"insert 13-39", "changed 0-39"}));
    EXPECT_EQ(model.rowCount(), 40);
    // View row 26 and column 0 are row 27 and column 1 of the grid, the title of record 3. The
    // grid's column 0 comes through the vertical header instead.
    EXPECT_EQ(model.index(26, 0).data().toString(), "NO:3");
    EXPECT_EQ(model.headerData(39, Qt::Vertical, Qt::DisplayRole).toString(), "40");

    // Starting over lowers the row count; nothing new, nothing heard.
    heard.clear();
    layOutRecord(st, model, 1, records.recordFrame(1));
    model.announceChanges();
    // The second call finds nothing left to tell and adds no signal.
    model.announceChanges();
    EXPECT_EQ(heard, QStringList({"waiting", "remove 14-39", "changed 0-13"}));
    EXPECT_EQ(model.rowCount(), 14);

    heard.clear();
    model.holdChanges(false);
    layOutRecord(st, model, 2, records.recordFrame(2));
    // With holding off, laying out a record announces itself at once and sends no "waiting".
    // Record 2's title is grid row 14, hence view row 13 as the first changed row.
    EXPECT_EQ(heard, QStringList({"insert 14-26", "changed 13-26"}));
    EXPECT_EQ(model.rowCount(), 27);

    heard.clear();
    model.holdChanges(true);
    layOutRecord(st, model, 3, records.recordFrame(3));
    model.clearingrid();  // a reset tells the view everything
    model.announceChanges();
    // The reset drops the held change, so the later announcement stays silent. The count of 40 is
    // that of three records, as clearing keeps the rows.
    EXPECT_EQ(heard, QStringList({"waiting"}));
    EXPECT_EQ(model.rowCount(), 40);
}

}  // namespace
