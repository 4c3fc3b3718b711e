#include "RecordGridModel.h"

RecordGridModel::RecordGridModel(const ProgramState& st, QObject* parent)
    : QAbstractTableModel(parent), st_(st), grid_(st) {}

int RecordGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.rowCount() - 1;
}

int RecordGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.colCount() - 1;
}

QVariant RecordGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return grid_.text(index.column() + 1, index.row() + 1);
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    return orientation == Qt::Horizontal ? grid_.text(section + 1, 0) : grid_.text(0, section + 1);
}

void RecordGridModel::initgrid() {
    beginResetModel();
    grid_.initgrid();
    endResetModel();
}

void RecordGridModel::clearingrid() {
    beginResetModel();
    grid_.clearingrid();
    endResetModel();
}

void RecordGridModel::ingrid(std::int32_t Readsavesum, std::int32_t daty) {
    // The block sets the row count, up or down; the view hears of it first.
    const int before = rowCount();
    const int after = RecordGrid::rowCountWithBlock(st_.RecordNo) - 1;
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        grid_.ingrid(Readsavesum, daty);
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        grid_.ingrid(Readsavesum, daty);
        endRemoveRows();
    } else {
        grid_.ingrid(Readsavesum, daty);
    }
    const int first = grid_.GridRow - 1;
    const int last = std::min(first + RecordGrid::kBlockRows + 1, after - 1);
    if (first <= last) {
        emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
        emit headerDataChanged(Qt::Vertical, first, last);
    }
}
