#include "XlsxApplication.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include "NewFile.h"

namespace {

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

void XlsxApplication::openWithDesktop(const QString& path) {
#if defined(Q_OS_WIN)
    QProcess::startDetached(QStringLiteral("cmd"),
                            {"/c", "start", "", QDir::toNativeSeparators(path)});
#elif defined(Q_OS_MACOS)
    QProcess::startDetached(QStringLiteral("open"), {path});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
#endif
}

void XlsxApplication::discardWorkbook() {
    if (workbook_) {
        // Closing writes the file; it goes to a temporary path that is removed here.
        workbook_close(workbook_);
        workbook_ = nullptr;
    }
    sheet_ = nullptr;
    if (!tempPath_.isEmpty()) QFile::remove(tempPath_);
    tempPath_.clear();
    formatsByAlignment_.clear();
    columnFormats_.clear();
    pendingRows_.clear();
    furthestRow_ = storedThrough_ = 0;
}

void XlsxApplication::workBooksAdd() {
    discardWorkbook();
    QTemporaryFile temp(QDir(QDir::tempPath()).filePath(QStringLiteral("korvane-XXXXXX.xlsx")));
    if (!temp.open())
        throw AutomationError(
            QStringLiteral("Cannot make a new workbook: %1").arg(temp.errorString()));
    temp.setAutoRemove(false);
    tempPath_ = temp.fileName();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(QFile::encodeName(tempPath_).constData(), &options);
    if (!workbook_) throw AutomationError(QStringLiteral("Cannot make a new workbook."));
    sheet_ = workbook_add_worksheet(workbook_, "sheet1");
}

void XlsxApplication::requireWorkbook() const {
    if (!workbook_) throw AutomationError(QStringLiteral("There is no open workbook."));
}

void XlsxApplication::sheetActivate(const QString& name) {
    requireWorkbook();
    if (name.compare(QLatin1String("sheet1"), Qt::CaseInsensitive) != 0)
        throw AutomationError(QStringLiteral("The workbook has no sheet named \"%1\".").arg(name));
    worksheet_activate(sheet_);
}

void XlsxApplication::columnAlignment(int column, int alignment) {
    requireWorkbook();
    if (column < 1 || column > kColumns)
        throw AutomationError(QStringLiteral("No column %1.").arg(column));
    lxw_format* format = formatWithAlignment(alignment);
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
        throw AutomationError(QStringLiteral("No cell (%1, %2).").arg(row).arg(column));
    if (row <= storedThrough_)
        throw AutomationError(QStringLiteral("Row %1 was already written out.").arg(row));
    if (text.isEmpty()) {
        // Nothing to write, but a text this cell was given before must go.
        const auto pending = pendingRows_.find(row);
        if (pending != pendingRows_.end())
            std::erase_if(pending->second,
                          [column](const auto& cell) { return cell.first == column; });
        return;
    }
    pendingRows_[row].emplace_back(column, text.toUtf8());
    if (row > furthestRow_) {
        furthestRow_ = row;
        flushRowsThrough(furthestRow_ - kReorderRows);
    }
}

void XlsxApplication::flushRowsThrough(int last) {
    auto row = pendingRows_.begin();
    for (; row != pendingRows_.end() && row->first <= last; ++row) {
        for (const auto& [column, text] : row->second) {
            const auto found = columnFormats_.find(column);
            lxw_format* format = found == columnFormats_.end() ? nullptr : found->second;
            check(worksheet_write_string(sheet_, row->first - 1, column - 1, text.constData(),
                                         format),
                  "Cells");
        }
        storedThrough_ = row->first;
    }
    pendingRows_.erase(pendingRows_.begin(), row);
    if (last > storedThrough_) storedThrough_ = last;
}

void XlsxApplication::saveAs(const QString& path) {
    requireWorkbook();
    flushRowsThrough(furthestRow_);
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    sheet_ = nullptr;
    const lxw_error closed = workbook_close(workbook);
    try {
        check(closed, "SaveAs");
        QFile finished(tempPath_);
        if (!finished.open(QIODevice::ReadOnly))
            throw AutomationError(QStringLiteral("Cannot read the workbook just written: %1")
                                      .arg(finished.errorString()));
        const QString error = writeNewFile(path, [&finished](QFileDevice& out) {
            while (!finished.atEnd()) {
                const QByteArray chunk = finished.read(1 << 20);
                if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
            }
            return true;
        });
        if (!error.isEmpty()) throw AutomationError(error);
    } catch (...) {
        discardWorkbook();
        throw;
    }
    discardWorkbook();
}

void XlsxApplication::Quit() {
    discardWorkbook();
}

void XlsxApplication::workBooksOpen(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw AutomationError(QStringLiteral("Cannot open %1: no such file.").arg(path));
    openPath_ = path;
    if (visible_ && opener_) opener_(openPath_);
}

void XlsxApplication::Visible(bool visible) {
    const bool shown = visible && !visible_;
    visible_ = visible;
    if (shown && !openPath_.isEmpty() && opener_) opener_(openPath_);
}
