// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// StringGrid1: the records grid on the window. Every cell, the header row and
// the row-number column included, is painted by StringGrid1DrawCell: centred
// on one line, clipped to its cell, in the grid font, with no selection
// highlight or focus rectangle.

#include <QFont>
#include <QTableView>

class RecordGridModel;

class RecordsView : public QTableView {
    Q_OBJECT
  public:
    explicit RecordsView(QWidget* parent = nullptr);

    void setGridModel(RecordGridModel* model);
    // Places the view and sets its column widths, as the empty grid has them.
    void initgrid();

    static void StringGrid1DrawCell(QPainter* painter, const QRect& rect, const QString& text,
                                    const QFont& font, const QBrush& background);
    const QFont& gridFont() const { return gridFont_; }

  private:
    void applyColumnWidths();

    QFont gridFont_;
};
