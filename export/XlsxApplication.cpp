// SPDX-License-Identifier: GPL-3.0-or-later
#include "XlsxApplication.h"

#include <xlsxwriter.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "DesktopOpen.h"
#include "NewFile.h"

namespace {

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct WorkbookText {
    Q_DECLARE_TR_FUNCTIONS(XlsxApplication)
};

// The application's alignment codes: 1 general, 2 left, 3 centre, 4 right,
// 5 fill, 6 justify, 7 centre across the selection.
lxw_format_alignments alignmentFor(int code) {
    switch (code) {
        case 2:
            return LXW_ALIGN_LEFT;
        case 3:
            return LXW_ALIGN_CENTER;
        case 4:
            return LXW_ALIGN_RIGHT;
        case 5:
            return LXW_ALIGN_FILL;
        case 6:
            return LXW_ALIGN_JUSTIFY;
        case 7:
            return LXW_ALIGN_CENTER_ACROSS;
        default:
            return LXW_ALIGN_NONE;
    }
}

// Never made: the workbook is written to a temporary file beside its name.
constexpr const char* kUnsaved = "unsaved.xlsx";

void check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR)
        throw AutomationError(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(lxw_strerror(error))));
}

}  // namespace

XlsxApplication::XlsxApplication(Opener opener) : opener_(std::move(opener)) {}

XlsxApplication::~XlsxApplication() {
    discardWorkbook();
}

bool XlsxApplication::openWithDesktop(const QString& path) {
    return ::openWithDesktop(path,
                             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

void XlsxApplication::discardWorkbook() {
    // Freed, not closed: closing would write the file.
    if (workbook_) lxw_workbook_free(workbook_);
    workbook_ = nullptr;
    sheet_ = nullptr;
    finished_.reset();
    formatsByAlignment_.clear();
    columnFormats_.clear();
    pendingRows_.assign(kReorderRows + 1, {});
    furthestRow_ = storedThrough_ = 0;
}

void XlsxApplication::workBooksAdd() {
    discardWorkbook();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The file is made only when the workbook is saved, beside its name (saveAs).
    errno = 0;
    workbook_ = workbook_new_opt(kUnsaved, &options);
    if (workbook_) sheet_ = workbook_add_worksheet(workbook_, "sheet1");
    if (!sheet_) {
        // The rows wait in a temporary file, which may be what failed.
        const int error = errno;
        discardWorkbook();
        throw AutomationError(WorkbookText::tr("Cannot make a new workbook: %1")
                                  .arg(error ? QString::fromLocal8Bit(std::strerror(error))
                                             : WorkbookText::tr("out of memory")));
    }
}

void XlsxApplication::requireWorkbook() const {
    if (!workbook_) throw AutomationError(WorkbookText::tr("There is no open workbook."));
}

void XlsxApplication::sheetActivate(const QString& name) {
    requireWorkbook();
    if (name.compare(QLatin1String("sheet1"), Qt::CaseInsensitive) != 0)
        throw AutomationError(
            WorkbookText::tr("The workbook has no sheet named \"%1\".").arg(name));
    worksheet_activate(sheet_);
}

void XlsxApplication::columnAlignment(int column, int alignment) {
    requireWorkbook();
    if (column < 1 || column > kColumns)
        throw AutomationError(WorkbookText::tr("No column %1.").arg(column));
    lxw_format* format = formatWithAlignment(alignment);
    if (std::size_t(column) >= columnFormats_.size()) columnFormats_.resize(column + 1, nullptr);
    columnFormats_[column] = format;
    check(worksheet_set_column(sheet_, column - 1, column - 1, LXW_DEF_COL_WIDTH, format),
          "Columns");
}

lxw_format* XlsxApplication::formatWithAlignment(int alignment) {
    const lxw_format_alignments align = alignmentFor(alignment);
    auto [found, isNew] = formatsByAlignment_.try_emplace(align, nullptr);
    if (isNew) {
        found->second = workbook_add_format(workbook_);
        format_set_align(found->second, align);
    }
    return found->second;
}

void XlsxApplication::cellPut(int row, int column, const QString& text) {
    write(row, column, text);
}

void XlsxApplication::cellValue(int row, int column, const QString& text) {
    write(row, column, text);
}

void XlsxApplication::write(int row, int column, const QString& text) {
    requireWorkbook();
    if (row < 1 || row > int(LXW_ROW_MAX) || column < 1 || column > kColumns)
        throw AutomationError(WorkbookText::tr("No cell (%1, %2).").arg(row).arg(column));
    if (row <= storedThrough_)
        throw AutomationError(WorkbookText::tr("Row %1 was already written out.").arg(row));
    if (text.isEmpty()) {
        // Nothing to write, but a text this cell was given before must go.
        if (row <= furthestRow_)
            std::erase_if(pendingRows_[row % pendingRows_.size()].cells,
                          [column](const auto& cell) { return cell.first == column; });
        return;
    }
    if (row > furthestRow_) {
        flushRowsThrough(row - kReorderRows);
        furthestRow_ = row;
    }
    PendingRow& pending = pendingRows_[row % pendingRows_.size()];
    const std::size_t start = pending.texts.size();
    pending.texts.resize(start + std::size_t(utf8_.requiredSpace(text.size())) + 1);
    char* end = utf8_.appendToBuffer(pending.texts.data() + start, text);
    *end++ = '\0';
    pending.texts.resize(std::size_t(end - pending.texts.data()));
    pending.cells.emplace_back(column, start);
}

lxw_format* XlsxApplication::columnFormat(int column) const {
    return std::size_t(column) < columnFormats_.size() ? columnFormats_[column] : nullptr;
}

void XlsxApplication::flushRowsThrough(int last) {
    // Rows up to furthestRow_ - kReorderRows are out already, so this passes
    // over no more than kReorderRows slots.
    for (int row = storedThrough_ + 1; row <= std::min(last, furthestRow_); ++row) {
        PendingRow& pending = pendingRows_[row % pendingRows_.size()];
        for (const auto& [column, start] : pending.cells)
            check(worksheet_write_string(sheet_, row - 1, column - 1, pending.texts.data() + start,
                                         columnFormat(column)),
                  "Cells");
        pending.texts.clear();
        pending.cells.clear();
        storedThrough_ = row;
    }
    if (last > storedThrough_) storedThrough_ = last;
}

void XlsxApplication::saveAs(const QString& path) {
    if (!finished_) {
        requireWorkbook();
        flushRowsThrough(furthestRow_);
        auto part = std::make_unique<PartFile>(path);
        FILE* rows = sheet_->optimize_tmpfile;
        int error = part->isOpen() ? 0 : part->error();
        // Rows that could not be stored would be missing from the file without a word.
        if (!error && rows && (std::fflush(rows) != 0 || std::ferror(rows)))
            error = errno ? errno : EIO;
        if (error) {
            discardWorkbook();
            throw AutomationError(newFileError(path, error));
        }
        // The library opens its file only now, when the workbook is closed, so
        // it can still be pointed at the temporary file beside the name.
        std::free(workbook_->filename);
        workbook_->filename = lxw_strdup(part->path().constData());
        lxw_workbook* workbook = std::exchange(workbook_, nullptr);
        sheet_ = nullptr;
        errno = 0;
        const lxw_error closed = workbook_close(workbook);
        error = errno;
        if (closed != LXW_NO_ERROR) {
            discardWorkbook();
            throw AutomationError(
                error ? newFileError(path, error)
                      : QStringLiteral("SaveAs: %1").arg(QLatin1String(lxw_strerror(closed))));
        }
        finished_ = std::move(part);
    }
    const int moved = finished_->moveTo(path);
    // Kept for another name: a second save took this one at the same moment.
    if (moved == EEXIST) throw NameTaken(newFileError(path, moved));
    discardWorkbook();
    if (moved != 0) throw AutomationError(newFileError(path, moved));
}

void XlsxApplication::Quit() {
    discardWorkbook();
}

void XlsxApplication::workBooksOpen(const QString& path) {
    if (!nameTaken(path))
        throw AutomationError(WorkbookText::tr("Cannot open %1: no such file.").arg(path));
    openPath_ = path;
    if (visible_ && opener_) opener_(openPath_);
}

void XlsxApplication::Visible(bool visible) {
    const bool shown = visible && !visible_;
    visible_ = visible;
    if (shown && !openPath_.isEmpty() && opener_) opener_(openPath_);
}
