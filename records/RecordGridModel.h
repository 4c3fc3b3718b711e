// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records grid as a table model. Grid row 0 and column 0 (the header row
// and the row numbers) are the model's header data, so that a view keeps them
// in place while the rest scrolls; grid cell (c, r) is model cell (r-1, c-1).
//
// The grid changes at once; views hear of its new rows and texts either at
// once too, or, while changes are held, only when announceChanges() runs, so
// that a view repaints at the pace its owner sets rather than once per record.

#include <QAbstractTableModel>

#include "RecordGrid.h"

class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit RecordGridModel(const ProgramState& st, QObject* parent = nullptr);

    const RecordGrid& grid() const { return grid_; }

    void initgrid();
    void ingrid(std::int32_t Readsavesum, std::int32_t daty);
    void clearingrid();
    // Room for `total` records, taken before a download rather than in steps during it.
    void reserveRecords(int total) { grid_.reserveRecords(total); }

    void holdChanges(bool held) { held_ = held; }
    // Tells the views of the rows and texts that changed since they last heard.
    void announceChanges();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // ingrid changed the grid while changes are held.
    void changesWaiting();

  private:
    int gridRows() const;
    void forgetChanges();

    RecordGrid grid_;
    bool held_ = false;
    int shownRows_ = 0;                        // the row count the views were last told
    int changedFirst_ = 0, changedLast_ = -1;  // model rows changed since then
};
