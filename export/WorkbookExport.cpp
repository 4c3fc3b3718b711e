#include "WorkbookExport.h"

#include <array>

#include "NewFile.h"
#include "protocol/MeasFrame.h"
#include "records/RecordGrid.h"

namespace {

// One cell of the live snapshot: a fixed text, or the caption of a value label.
struct SnapshotCell {
    const char* text = nullptr;
    const char* label = nullptr;
};
constexpr SnapshotCell T(const char* text) {
    return {text, nullptr};
}
constexpr SnapshotCell V(const char* label) {
    return {nullptr, label};
}

struct SnapshotSection {
    int advance;  // rows down from the previous section's first row
    int rows;
    int columns;
    std::array<std::array<SnapshotCell, 10>, 4> cells;
};

// The snapshot has the four-wire arrangement whatever the wiring; " In;:" is
// what the workbook has always said beside the neutral current.
const SnapshotSection kSnapshot[] = {
    {1,
     3,
     10,
     {{{T("U1:"), V("DataU1"), T("I1:"), V("DataI1"), T("U1U2:"), V("DataPhase1"), T("I1I2:"),
        V("DataPhase4"), T("U1I1:"), V("DataPhase7")},
       {T("U2:"), V("DataU2"), T("I2:"), V("DataI2"), T("U2U3:"), V("DataPhase2"), T("I2I3:"),
        V("DataPhase5"), T("U2I2:"), V("DataPhase8")},
       {T("U3:"), V("DataU3"), T("I3:"), V("DataI3"), T("U3U1:"), V("DataPhase3"), T("I3I1:"),
        V("DataPhase6"), T("U3I3:"), V("DataPhase9")}}}},
    {4,
     4,
     10,
     {{{T(" P1/KW:"), V("DataPOWERP1"), T(" Q1/Kvar:"), V("DataPOWERQ1"), T(" S1/KVA:"),
        V("DataPOWERS1"), T(" PF1:"), V("DataPOWERPF1"), T(" FREQ:"), V("DataFreq")},
       {T(" P2/KW:"), V("DataPOWERP2"), T(" Q2/Kvar:"), V("DataPOWERQ2"), T(" S2/KVA:"),
        V("DataPOWERS2"), T(" PF2:"), V("DataPOWERPF2"), T(" In;:"), V("DataIn")},
       {T(" P3/KW:"), V("DataPOWERP3"), T(" Q3/Kvar:"), V("DataPOWERQ3"), T(" S3/KVA:"),
        V("DataPOWERS3"), T(" PF3:"), V("DataPOWERPF3")},
       {T(" PT/KW:"), V("DataPOWERTP"), T(" QT/Kvar:"), V("DataPOWERTQ"), T(" ST/KVA:"),
        V("DataPOWERTS"), T(" PFT:"), V("DataPOWERTPF")}}}},
    {4,
     3,
     6,
     {{{T("U1:"), V("DataVectorPhase1"), T("I1:"), V("DataVectorPhase4"), T("U1U2U3:"),
        V("DatePhasedetect1")},
       {T("U2:"), V("DataVectorPhase2"), T("I2:"), V("DataVectorPhase5"), T("I1I2I3:"),
        V("DatePhasedetect2")},
       {T("U3:"), V("DataVectorPhase3"), T("I3:"), V("DataVectorPhase6")}}}},
};

constexpr int kAlignedColumns = 11;
constexpr int kAlignCentre = 3;
constexpr int kProgressRows = 4096;
constexpr int kMaxNameAttempts = 1000;

}  // namespace

QString defaultExportFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\Korvane");
#else
    return FileName::decode(qgetenv("HOME")) + QStringLiteral("/Korvane");
#endif
}

QString stampedExportPath(const QString& stem, const QString& suffix, const QDateTime& at) {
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

QString WorkbookExport::SaveDateToExcel(const Source& source) {
    // A folder that cannot be made shows in the check below.
    makeFolder(folder_);
    const QString path = nextWorkbookPath(folder_);
    // Told before the sheet is filled, not after.
    if (const QString problem = checkNewFile(path); !problem.isEmpty()) {
        if (showError) showError(problem);
        return {};
    }
    return exportTo(path, source, [this](const QString&) { return nextWorkbookPath(folder_); });
}

QString WorkbookExport::exportTo(const QString& path, const Source& source,
                                 const NextName& nextName) {
    std::unique_ptr<ExcelApplication> app = factory_ ? factory_() : nullptr;
    if (!app) {
        if (showMessage) showMessage(ExportText::kCannotCreate);
        return {};
    }
    ExcelApp = std::move(app);
    QString saved = path;
    try {
        ExcelApp->WorkBooks().Add();
        ExcelApp->Visible(false);
        ExcelApp->WorkSheets(QStringLiteral("sheet1")).Activate();
        for (int i = 1; i <= kAlignedColumns; ++i)
            ExcelApp->Columns(i).HorizontalAlignment(kAlignCentre);
        SheetRow = 1;
        SheetCol = 1;
        if (source.OnlineMode == 1)
            SaveData0(source);
        else if (source.grid)
            copyRecords(*source.grid);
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
        ExcelApp->WorkBooks().Open(saved);
        ExcelApp->Visible(true);
    } catch (const AutomationError& error) {
        if (showError) showError(error.text());
        return {};
    }
    return saved;
}

void WorkbookExport::SaveData0(const Source& source) {
    ExcelApplication& app = *ExcelApp;
    app.Cells(SheetRow, SheetCol, QStringLiteral("NO:%1").arg(1));
    app.Cells(SheetRow, SheetCol + 2, QStringLiteral("MODE:"));
    app.Cells(SheetRow, SheetCol + 3,
              QString::fromLatin1(MeasFrame::wiringName(source.WiringMode)));
    for (const SnapshotSection& section : kSnapshot) {
        SheetRow += section.advance;
        SheetCol = 1;
        for (int c = 0; c < section.columns; ++c) {
            for (int r = 0; r < section.rows; ++r) {
                const SnapshotCell& cell = section.cells[r][c];
                if (cell.text)
                    app.Cells(SheetRow + r, SheetCol + c, QString::fromLatin1(cell.text));
                else if (cell.label)
                    app.Cells(SheetRow + r, SheetCol + c, source.caption(cell.label));
            }
        }
    }
}

void WorkbookExport::copyRecords(const RecordGrid& grid) {
    const int rows = grid.rowCount();
    if (rows <= 1) return;
    for (int r = 0; r < rows; ++r) {
        for (int c = 1; c < grid.colCount(); ++c) ExcelApp->Cells(r + 1, c).Value(grid.text(c, r));
        if (progress && (r % kProgressRows == 0 || r == rows - 1)) progress(r + 1, rows);
    }
}
