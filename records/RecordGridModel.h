#pragma once

// The records grid as a table model. Grid row 0 and column 0 (the header row
// and the row numbers) are the model's header data, so that a view keeps them
// in place while the rest scrolls; grid cell (c, r) is model cell (r-1, c-1).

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

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const ProgramState& st_;
    RecordGrid grid_;
};
