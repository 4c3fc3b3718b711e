// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordGridModel.h"

#include <algorithm>

// Presents the stored grid to Qt views, answering each read straight from it, so that no text is
// kept here. A block write goes into the grid first and widens one range of changed rows;
// announceChanges() then turns the difference in row count and that range into signals. While
// changes are held the range goes on growing. rowCount() gives shownRows_, the count last
// announced, rather than the grid's own.
RecordGridModel::RecordGridModel(const ProgramState& st, QObject* parent)
    : QAbstractTableModel(parent), grid_(st) {}

int RecordGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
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

int RecordGridModel::gridRows() const {
    return std::max(0, grid_.rowCount() - 1);  // none before initgrid
}

// Used inside a model reset, after which views reread everything: the row count passes as told and
// the range is emptied, first above last.
void RecordGridModel::forgetChanges() {
    shownRows_ = gridRows();
    changedFirst_ = 0;
    changedLast_ = -1;
}

void RecordGridModel::initgrid() {
    beginResetModel();
    grid_.initgrid();
    forgetChanges();
    endResetModel();
}

void RecordGridModel::clearingrid() {
    beginResetModel();
    grid_.clearingrid();
    forgetChanges();
    endResetModel();
}

void RecordGridModel::ingrid(std::int32_t Readsavesum, std::int32_t daty) {
    grid_.ingrid(Readsavesum, daty);
    // The block's rows and the row numbers written below it.
    const int first = grid_.GridRow - 1;
    const int last = first + RecordGrid::kBlockRows + 1;
    const bool none = changedFirst_ > changedLast_;
    changedFirst_ = none ? first : std::min(changedFirst_, first);
    changedLast_ = none ? last : std::max(changedLast_, last);
    if (held_)
        emit changesWaiting();
    else
        announceChanges();
}

void RecordGridModel::announceChanges() {
    // The block sets the row count, up or down.
    const int rows = gridRows();
    // Row counts are settled before texts, since dataChanged may name only rows the views know of.
    if (rows > shownRows_) {
        beginInsertRows({}, shownRows_, rows - 1);
        shownRows_ = rows;
        endInsertRows();
    } else if (rows < shownRows_) {
        beginRemoveRows({}, rows, shownRows_ - 1);
        shownRows_ = rows;
        endRemoveRows();
    }
    // A block's range can reach past the last row: with 14 rows shown, 0 to 14 is announced as 0
    // to 13.
    const int last = std::min(changedLast_, shownRows_ - 1);
    if (changedFirst_ <= last) {
        emit dataChanged(index(changedFirst_, 0), index(last, columnCount() - 1),
                         {Qt::DisplayRole});
        emit headerDataChanged(Qt::Vertical, changedFirst_, last);
    }
    changedFirst_ = 0;
    changedLast_ = -1;
}
