// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordsView.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "DesignedWidgets.h"
#include "records/RecordGridModel.h"

namespace {

// Shows the records in a table whose cells and headers are all painted by one routine. The
// delegate paints the body and a header subclass paints the top row and the row numbers; both pass
// the view's font and background to StringGrid1DrawCell(). The constructor fixes the sizes and
// turns editing and selection off. Column widths are set by initgrid() and set again after each
// model reset.
constexpr int kRowHeight = 24;
const QColor kCellText(0, 0, 255);
constexpr int kRowNumberWidth = 35;
constexpr int kColumnWidths[] = {90, 90, 110, 90, 80, 110, 90, 90, 90, 90};  // grid columns 1 to 10

// Qt tries the families in order, so the later names serve systems that lack the earlier ones.
QFont makeGridFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8("宋体"), "SimSun", "AR PL UMing CN", "AR PL UMing TW",
                      "Noto Serif CJK SC"});
    font.setPointSize(15);
    return font;
}

// The grid's own background under its blue texts, whatever the theme's base colour.
QBrush cellBackground(const QWidget* view) {
    return readableAgainst(view->palette().base().color(), kCellText, Qt::white);
}

// Ignores the state flags in the option, which is why no selection, hover or focus is ever drawn.
// The cast is there because Qt wants a non-const parent; the view itself is only read.
class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(const RecordsView* view)
        : QStyledItemDelegate(const_cast<RecordsView*>(view)), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        RecordsView::StringGrid1DrawCell(painter, option.rect, index.data().toString(),
                                         view_->gridFont(), cellBackground(view_));
    }

  private:
    const RecordsView* view_;
};

// The header row and the row numbers are grid cells too.
class CellHeader : public QHeaderView {
  public:
    CellHeader(Qt::Orientation orientation, const RecordsView* view)
        : QHeaderView(orientation, const_cast<RecordsView*>(view)), view_(view) {}

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        const QString text =
            model()->headerData(section, orientation(), Qt::DisplayRole).toString();
        RecordsView::StringGrid1DrawCell(painter, rect, text, view_->gridFont(),
                                         cellBackground(view_));
        // The lines come after the cell, whose fill would cover them. Only the right and bottom
        // edges are drawn, so neighbouring sections do not double a line.
        painter->save();
        painter->setPen(view_->palette().mid().color());
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }

  private:
    const RecordsView* view_;
};

}  // namespace

RecordsView::RecordsView(QWidget* parent) : QTableView(parent), gridFont_(makeGridFont()) {
    // The headers are replaced before anything is set on them; settings made on the default
    // headers would be lost with them.
    setHorizontalHeader(new CellHeader(Qt::Horizontal, this));
    setVerticalHeader(new CellHeader(Qt::Vertical, this));
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(NoEditTriggers);
    // Tab goes on to the next control: the operator never moves between cells.
    setTabKeyNavigation(false);
    setSelectionMode(NoSelection);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    // Uniform fixed rows keep a grid of 850,000 rows as quick as a small one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setFixedWidth(kRowNumberWidth);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
}

void RecordsView::setGridModel(RecordGridModel* model) {
    // The model is set before the connection below, so the header handles a reset first and the
    // widths are applied after it.
    setModel(model);
    // A reset (Clear) gives the header default sections again.
    connect(model, &QAbstractItemModel::modelReset, this, &RecordsView::applyColumnWidths);
}

void RecordsView::initgrid() {
    // The ten widths add up to 930 and the row numbers take 35, more than the 850 given here, so
    // the last columns are reached by scrolling.
    setGeometry(10, 180, 850, 440);
    applyColumnWidths();
}

void RecordsView::applyColumnWidths() {
    // A header ignores widths for columns it does not have, so the model must be set before this
    // has an effect.
    for (int c = 0; c < int(std::size(kColumnWidths)); ++c) setColumnWidth(c, kColumnWidths[c]);
}

void RecordsView::StringGrid1DrawCell(QPainter* painter, const QRect& rect, const QString& text,
                                      const QFont& font, const QBrush& background) {
    painter->save();
    painter->fillRect(rect, background);
    // Centred text wider than its cell would otherwise run into the cells on both sides.
    painter->setClipRect(rect);
    painter->setFont(font);
    painter->setPen(kCellText);
    painter->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
}
