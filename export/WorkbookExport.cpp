// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkbookExport.h"

#include <cerrno>

#include "FileNameCodec.h"
#include "NewFile.h"
#include "meas/BlockLayout.h"
#include "protocol/MeasFrame.h"
#include "records/RecordGrid.h"

namespace {

constexpr int kAlignedColumns = 11;
// Centred in the application's alignment codes, as alignmentFor in XlsxApplication.cpp maps them.
constexpr int kAlignCentre = 3;
constexpr int kProgressRows = 4096;
constexpr int kMaxNameAttempts = 1000;

// In the window's language; English in korvane-cli, which loads no translation.
struct ExportTr {
    // The context must match the one given to QT_TRANSLATE_NOOP in the header, or tr() would not
    // find a translation of kNoReadingYetSource.
    Q_DECLARE_TR_FUNCTIONS(ExportText)
};

}  // namespace

QString ExportText::noReadingYet() {
    return ExportTr::tr(kNoReadingYetSource);
}

QString ExportText::noReadingOf(int wiring) {
    return ExportTr::tr(
               "No reading of %1 yet: the instrument has not answered since %1 was "
               "chosen.")
        .arg(QString::fromLatin1(MeasFrame::wiringName(wiring)));
}

QString defaultExportFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\Korvane");
#else
    return FileName::decode(qgetenv("HOME")) + QStringLiteral("/Korvane");
#endif
}

QString stampedExportPath(const QString& stem, const QString& suffix, const QDateTime& at) {
    // One arg call fills all four places in a single pass, so a "%1" inside the folder or stem is
    // not taken for a place marker.
    return QStringLiteral("%1/%2-%3%4")
        .arg(defaultExportFolder(), stem, at.toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
}

QString nextWorkbookPath(const QString& folder) {
    for (int n = 1;; ++n) {
        // A dangling link holds its name too: it is skipped, never followed.
        const QString path = folder + QStringLiteral("/Data%1.xlsx").arg(n);
        if (!nameTaken(path)) return path;
    }
}

WorkbookExport::WorkbookExport(ExcelFactory factory, QString folder)
    : factory_(std::move(factory)), folder_(std::move(folder)) {}

QString WorkbookExport::refusal(const Source& source) {
    // Only the live view can be refused; a records grid passes whatever readAt and awaitedWiring
    // hold.
    if (source.OnlineMode != 1) return {};
    if (!source.readAt.isValid()) return ExportText::noReadingYet();
    if (source.awaitedWiring >= 0) return ExportText::noReadingOf(source.awaitedWiring);
    return {};
}

QString WorkbookExport::SaveDateToExcel(const Source& source) {
    // Refused before anything is made, the folder included.
    if (const QString why = refusal(source); !why.isEmpty()) {
        if (showError) showError(why);
        return {};
    }
    const bool folderMade = makeFolder(folder_);
    // Taken at once: the name search below makes calls of its own that may overwrite errno.
    const int folderError = errno;
    const QString path = nextWorkbookPath(folder_);
    // Told before the sheet is filled, not after; a folder that cannot be made says why.
    if (const QString problem = folderMade ? checkNewFile(path) : newFileError(path, folderError);
        !problem.isEmpty()) {
        if (showError) showError(problem);
        return {};
    }
    // The taken name is ignored and the folder searched again from Data1, so a retry gets the
    // smallest number free by then.
    return exportTo(path, source, [this](const QString&) { return nextWorkbookPath(folder_); });
}

QString WorkbookExport::exportTo(const QString& path, const Source& source,
                                 const NextName& nextName) {
    // Checked again because callers may come here directly, without SaveDateToExcel.
    if (const QString why = refusal(source); !why.isEmpty()) {
        if (showError) showError(why);
        return {};
    }
    std::unique_ptr<ExcelApplication> app = factory_ ? factory_() : nullptr;
    if (!app) {
        if (showMessage) showMessage(ExportText::kCannotCreate);
        return {};
    }
    // Replaces the application of the export before, which is destroyed here; when the factory
    // gives none, the earlier one stays.
    ExcelApp = std::move(app);
    QString saved = path;
    try {
        ExcelApp->WorkBooks().Add();
        ExcelApp->Visible(false);
        ExcelApp->WorkSheets(QStringLiteral("sheet1")).Activate();
        // Set before any cell is written: XlsxApplication looks up a column's format as it writes
        // a row out, so rows already out would miss a later alignment.
        for (int i = 1; i <= kAlignedColumns; ++i)
            ExcelApp->Columns(i).HorizontalAlignment(kAlignCentre);
        SheetRow = 1;
        SheetCol = 1;
        if (source.OnlineMode == 1)
            SaveData0(source);
        else if (source.grid)
            copyRecords(*source.grid);
        // After NameTaken, XlsxApplication keeps the finished file, so a further attempt only
        // moves it to the new name. The last allowed attempt rethrows instead of looping on.
        for (int attempt = 1;; ++attempt) {
            try {
                ExcelApp->ActiveWorkBook().SaveAs(saved);
                break;
            } catch (const NameTaken&) {
                // Another save took the name at the same moment: the next one.
                if (attempt == kMaxNameAttempts) throw;
                saved = nextName(saved);
            }
        }
        ExcelApp->Quit();
        // Still hidden here, so XlsxApplication only remembers the path; Visible(true) then hands
        // it to the opener, once.
        ExcelApp->WorkBooks().Open(saved);
        ExcelApp->Visible(true);
    } catch (const AutomationError& error) {
        if (showError) showError(error.text());
        return {};
    }
    return saved;
}

void WorkbookExport::SaveData0(const Source& source) {
    using BlockLayout::Cell;
    ExcelApplication& app = *ExcelApp;
    for (const int c : BlockLayout::kTitleColumns)
        app.Cells(SheetRow, SheetCol + c, BlockLayout::titleText(c, 1, source.WiringMode));
    // The records grid's block with the live captions in it, column by column; the snapshot
    // has the four-wire arrangement whatever the wiring.
    const BlockLayout::Rows& rows = *BlockLayout::rowsFor(MeasFrame::wiring3L1N);
    const int titleRow = SheetRow;
    for (const BlockLayout::Section& section : BlockLayout::kSections) {
        // Advances add up, each counted from the first row of the section before. With titleRow 1
        // and a first advance of 2, SheetRow becomes 3, and r = 1 puts rows[3] into sheet row 4.
        SheetRow += section.advance;
        SheetCol = 1;
        // Going down each column returns to earlier rows. XlsxApplication holds back only the
        // latest kReorderRows rows, so a section has to fit within them.
        for (int c = 0; c < BlockLayout::kColumns; ++c) {
            for (int r = 0; r < section.rows; ++r) {
                const Cell& cell = rows[SheetRow + r - titleRow][c];
                if (cell.kind == Cell::Label)
                    app.Cells(
                        SheetRow + r, SheetCol + c,
                        QString::fromLatin1(cell.snapshotText ? cell.snapshotText : cell.text));
                else if (cell.kind == Cell::Value)
                    app.Cells(SheetRow + r, SheetCol + c,
                              source.caption(kLiveFields[cell.reading].label));
            }
        }
    }
    // One empty row below the block's last row, as between its sections.
    stampReading(source, titleRow + BlockLayout::kRows + 1);
}

// `row` counts from 1. With the title in row 1 the block ends at row kRows, row kRows + 1 stays
// empty and the stamp lands in kRows + 2.
void WorkbookExport::stampReading(const Source& source, int row) {
    ExcelApplication& app = *ExcelApp;
    app.Cells(row, 1, ExportText::kReadingTime);
    app.Cells(row, 2, source.readAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (source.stale)
        app.Cells(row, 3,
                  ExportText::kStaleSince.arg(source.readAt.toString(QStringLiteral("HH:mm:ss"))));
}

void WorkbookExport::copyRecords(const RecordGrid& grid) {
    const int rows = grid.rowCount();
    // A grid of one row or none copies nothing, not even row 0; the workbook is still saved.
    if (rows <= 1) return;
    // Row by row, since XlsxApplication refuses a row it has already written out.
    for (int r = 0; r < rows; ++r) {
        // Grid column 0 is left out, so column numbers match the sheet's while rows shift by one:
        // text(1, 0) goes to cell (1, 1). Note that text takes the column first.
        for (int c = 1; c < grid.colCount(); ++c) ExcelApp->Cells(r + 1, c).Value(grid.text(c, r));
        // For 5000 rows this reports 1, 4097 and 5000; the second condition makes sure the last
        // report equals the total.
        if (progress && (r % kProgressRows == 0 || r == rows - 1)) progress(r + 1, rows);
    }
}
