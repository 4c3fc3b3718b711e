// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lays out simulated records in a grid the way a download does.

#include "records/RecordGrid.h"
#include "sim/InstrumentModel.h"

// Lays out `frame` as record `recordNo` in a grid or its model: RecData,
// RecordNo and RecordWiring as the stored-record reply leaves them, then the block.
template <typename Grid>
void layOutRecord(ProgramState& st, Grid& grid, int recordNo, const Sim::Frame& frame) {
    st.RecData.fill(0);
    std::copy(frame.begin(), frame.end(), st.RecData.begin());
    st.RecordNo = recordNo;
    st.RecordWiring = st.RecData[MeasFrame::offWiring];
    grid.ingrid(recordNo, 1);
}

// Records 1 to n of `model`, as a fault-free download gives them.
template <typename Grid>
void layOutRecords(ProgramState& st, Grid& grid, const Sim::InstrumentModel& model, int n) {
    for (int r = 1; r <= n; ++r) layOutRecord(st, grid, r, model.recordFrame(r));
}
