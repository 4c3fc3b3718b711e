// SPDX-License-Identifier: GPL-3.0-or-later
// Save: the calls made to the spreadsheet application, the numbered file
// names, failures, and workbooks read back from disk.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "export/WorkbookExport.h"
#include "export/XlsxApplication.h"
#include "meas/LiveReadings.h"
#include "records/RecordGrid.h"
#include "sim/InstrumentModel.h"
#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingExcel.h"

namespace {

// When the live readings of the snapshots below came.
const QDateTime kReadAt(QDate(2024, 3, 5), QTime(14, 7, 9));

// A live view whose every value label shows `caption`.
WorkbookExport::Source liveShowing(const QString& caption) {
    return {
        .OnlineMode = 1, .caption = [caption](const char*) { return caption; }, .readAt = kReadAt};
}

class ExportTest : public ::testing::Test {
  protected:
    ExportTest() {
        exporter.showMessage = [this](const QString& text) { messages << text; };
        exporter.showError = [this](const QString& text) { errors << text; };
    }

    WorkbookExport::Source live(int wiring, bool stale = false) const {
        return {.OnlineMode = 1,
                .WiringMode = wiring,
                .caption = [](const char* label) { return QStringLiteral("<%1>").arg(label); },
                .readAt = kReadAt,
                .stale = stale};
    }
    WorkbookExport::Source records(const RecordGrid& grid) const {
        return {.OnlineMode = 0, .grid = &grid};
    }
    QStringList cellCalls() const {
        return recorded ? recorded->calls.filter(QRegularExpression("^Cells")) : QStringList();
    }
    QTemporaryDir dir;
    QString folder = dir.filePath("Korvane");
    RecordingExcel* recorded = nullptr;
    bool canCreate = true;
    WorkbookExport exporter{[this]() -> std::unique_ptr<ExcelApplication> {
                                if (!canCreate) return nullptr;
                                auto app = std::make_unique<RecordingExcel>();
                                recorded = app.get();
                                return app;
                            },
                            folder};
    QStringList messages, errors;
    Sim::InstrumentModel model;
};

TEST_F(ExportTest, LiveSnapshotCallsInOrder) {
    const QString path = exporter.SaveDateToExcel(live(0));
    EXPECT_EQ(path, QDir(folder).filePath("Data1.xlsx"));
    ASSERT_TRUE(recorded);
    QStringList head = {"WorkBooks.Add", "Visible=false", "WorkSheets(sheet1).Activate"};
    for (int i = 1; i <= 11; ++i)
        head << QStringLiteral("Columns(%1).HorizontalAlignment=3").arg(i);
    EXPECT_EQ(recorded->calls.mid(0, head.size()), head);
    EXPECT_EQ(recorded->calls.mid(recorded->calls.size() - 4),
              QStringList({"ActiveWorkBook.SaveAs(" + path + ")", "Quit",
                           "WorkBooks.Open(" + path + ")", "Visible=true"}));

    // The block's 85 cells, then the time of the reading below it.
    const QStringList cells = cellCalls().mid(0, 85);
    EXPECT_EQ(cellCalls().mid(85),
              QStringList({"Cells(14,1)=Reading time:", "Cells(14,2)=2024-03-05 14:07:09"}));
    EXPECT_EQ(
        cells.mid(0, 7),
        QStringList({"Cells(1,1)=NO:1", "Cells(1,3)=MODE:", "Cells(1,4)=3L-1N",
                     "Cells(2,1)=U1:", "Cells(3,1)=U2:", "Cells(4,1)=U3:", "Cells(2,2)=<DataU1>"}));
    EXPECT_TRUE(cells.contains("Cells(7,9)= In;:"));
    EXPECT_TRUE(cells.contains("Cells(7,10)=<DataIn>"));
    EXPECT_TRUE(cells.contains("Cells(9,2)=<DataPOWERTP>"));
    EXPECT_TRUE(cells.contains("Cells(12,4)=<DataVectorPhase6>"));
    EXPECT_EQ(cells.last(), "Cells(11,6)=<DatePhasedetect2>");  // column by column
    for (const LiveField& field : kLiveFields)
        EXPECT_EQ(cells.filter(QStringLiteral("=<%1>").arg(field.label)).size(), 1) << field.label;
    for (const QString& call : cells) {
        const QStringList rc = call.section('(', 1).section(')', 0, 0).split(',');
        EXPECT_NE(rc[0].toInt(), 5) << call.toStdString();
        EXPECT_LE(rc[0].toInt(), 12);
        EXPECT_LE(rc[1].toInt(), 10);
    }
    EXPECT_FALSE(cells.contains(QRegularExpression("^Cells\\(1,2\\)")));

    const QStringList fourWire = cellCalls();
    exporter.SaveDateToExcel(live(7));
    QStringList threeWire = cellCalls();
    EXPECT_EQ(threeWire[2], "Cells(1,4)=3L");
    threeWire[2] = fourWire[2];
    EXPECT_EQ(threeWire, fourWire);
}

// Values from before a loss or silence are saved as they are shown, marked stale; with no
// reading at all the live view is not saved: its start captions were never measured.
TEST_F(ExportTest, LiveSnapshotSaysWhenItsReadingCameAndNeverSavesNoReading) {
    exporter.SaveDateToExcel(live(0, true));
    EXPECT_EQ(cellCalls().mid(85),
              QStringList({"Cells(14,1)=Reading time:", "Cells(14,2)=2024-03-05 14:07:09",
                           "Cells(14,3)=stale since 14:07:09"}));
    EXPECT_EQ(cellCalls().size(), 88);
    recorded = nullptr;

    const QString other = dir.filePath("other");
    exporter.setFolder(other);
    WorkbookExport::Source none = live(0);
    none.readAt = QDateTime();
    EXPECT_EQ(WorkbookExport::refusal(none), "No reading yet: the instrument has not answered.");
    EXPECT_TRUE(exporter.SaveDateToExcel(none).isEmpty());
    EXPECT_TRUE(exporter.exportTo(dir.filePath("named.xlsx"), none).isEmpty());
    EXPECT_EQ(errors, QStringList(2, "No reading yet: the instrument has not answered."));
    EXPECT_FALSE(recorded) << "no application was asked for anything";
    EXPECT_FALSE(QFileInfo::exists(other)) << "not even the folder is made";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("named.xlsx")));

    none.OnlineMode = 0;  // the records grid needs no reading of the live view
    EXPECT_EQ(WorkbookExport::refusal(none), "");
}

TEST_F(ExportTest, RecordsCopyOfTheGrid) {
    ProgramState st;
    RecordGrid grid(st);
    exporter.SaveDateToExcel(records(grid));  // never laid out: nothing to copy
    EXPECT_TRUE(cellCalls().isEmpty());
    EXPECT_EQ(recorded->calls.size(), 3 + 11 + 4);

    grid.initgrid();
    exporter.SaveDateToExcel(records(grid));
    QStringList cells = cellCalls();
    ASSERT_EQ(cells.size(), 14 * 10);
    EXPECT_EQ(cells.mid(0, 10),
              QStringList({"Cells(1,1).Value=A", "Cells(1,2).Value=B", "Cells(1,3).Value=C",
                           "Cells(1,4).Value=D", "Cells(1,5).Value=E", "Cells(1,6).Value=F",
                           "Cells(1,7).Value=G", "Cells(1,8).Value=H", "Cells(1,9).Value=I",
                           "Cells(1,10).Value=J"}));
    EXPECT_EQ(cells[10], "Cells(2,1).Value= ");
    EXPECT_EQ(cells.last(), "Cells(14,10).Value= ");

    layOutRecords(st, grid, model, 3);
    std::vector<std::pair<int, int>> progress;
    exporter.progress = [&](int done, int total) { progress.emplace_back(done, total); };
    exporter.SaveDateToExcel(records(grid));
    cells = cellCalls();
    ASSERT_EQ(cells.size(), (13 * 3 + 2) * 10);
    EXPECT_EQ(cells[10], "Cells(2,1).Value=NO:1");
    EXPECT_EQ(cells[12], "Cells(2,3).Value=MODE:");
    EXPECT_EQ(cells.last(), QStringLiteral("Cells(41,10).Value=%1").arg(grid.text(10, 40)));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(41, 41));
}

TEST_F(ExportTest, NumberedNamesFillGapsFirst) {
    const struct {
        std::vector<int> existing;
        const char* expected;
    } cases[] = {{{}, "Data1.xlsx"},
                 {{1, 2, 3}, "Data4.xlsx"},
                 {{1, 3}, "Data2.xlsx"},
                 {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "Data10.xlsx"}};
    for (const auto& c : cases) {
        QTemporaryDir scratch;
        for (int n : c.existing)
            QFile(scratch.filePath(QStringLiteral("Data%1.xlsx").arg(n)))
                .open(QIODevice::WriteOnly);
        EXPECT_EQ(QFileInfo(nextWorkbookPath(scratch.path())).fileName(), c.expected);
    }
}

TEST_F(ExportTest, ApplicationThatCannotBeCreated) {
    canCreate = false;
    EXPECT_TRUE(exporter.SaveDateToExcel(live(0)).isEmpty());
    EXPECT_EQ(messages, QStringList{"无法创建Xls文件，请确认是否安装EXCEL"});
    EXPECT_FALSE(exporter.ExcelApp);
    EXPECT_TRUE(QDir(folder).exists()) << "the folder is made first";
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    canCreate = true;
    EXPECT_EQ(QFileInfo(exporter.SaveDateToExcel(live(0))).fileName(), "Data1.xlsx");
}

TEST_F(ExportTest, AFolderThatCannotTakeTheWorkbookIsToldBeforeTheSheetIsFilled) {
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    exporter.setFolder(dir.filePath("plain"));
    EXPECT_TRUE(exporter.SaveDateToExcel(live(0)).isEmpty());
    EXPECT_EQ(errors, QStringList{"Cannot save " + dir.filePath("plain") +
                                  "/Data1.xlsx: " + dir.filePath("plain") + " is not a folder."});
    EXPECT_FALSE(recorded) << "no application was asked for anything";
}

TEST_F(ExportTest, ErrorAtAStepEndsTheExportThere) {
    exporter.SaveDateToExcel(live(0));
    RecordingExcel* first = recorded;
    exporter = WorkbookExport(
        [this]() -> std::unique_ptr<ExcelApplication> {
            auto app = std::make_unique<RecordingExcel>();
            app->failAt = "WorkSheets";
            recorded = app.get();
            return app;
        },
        folder);
    exporter.showError = [this](const QString& text) { errors << text; };
    EXPECT_TRUE(exporter.SaveDateToExcel(live(0)).isEmpty());
    EXPECT_EQ(errors, QStringList{"failed: WorkSheets(sheet1).Activate"});
    EXPECT_EQ(recorded->calls, QStringList({"WorkBooks.Add", "Visible=false"}));
    EXPECT_EQ(exporter.ExcelApp.get(), recorded) << "the failed application stays referenced";
    EXPECT_NE(first, recorded);
}

// The real application: workbooks written to disk and read back.
class XlsxTest : public ::testing::Test {
  protected:
    XlsxTest() {
        exporter.showError = [this](const QString& text) { errors << text; };
    }
    // (row, column) -> text and alignment, read by openpyxl.
    QJsonObject readBack(const QString& path) {
        QProcess python;
        python.start("/usr/bin/python3",
                     {QStringLiteral(KORVANE_SOURCE_DIR "/tests/export/read_xlsx.py"), path});
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
    static QMap<QString, QString> cellsOf(const QJsonObject& book) {
        QMap<QString, QString> cells;
        for (const QJsonValue& cell : book["cells"].toArray()) {
            const QJsonArray c = cell.toArray();
            cells[QStringLiteral("%1,%2").arg(c[0].toInt()).arg(c[1].toInt())] = c[2].toString();
        }
        return cells;
    }

    QTemporaryDir dir;
    QStringList opened, errors;
    WorkbookExport exporter{
        [this] {
            return std::make_unique<XlsxApplication>([this](const QString& p) { opened << p; });
        },
        dir.filePath("Korvane")};
};

TEST_F(XlsxTest, LiveSnapshotReadsBackExactly) {
    RecBuffer rec{};
    const Sim::Frame frame = Sim::InstrumentModel().liveFrame(MeasFrame::wiring3L1N, 3);
    std::copy(frame.begin(), frame.end(), rec.begin());
    const auto captions = liveCaptions(rec);
    auto caption = [&](const char* label) {
        for (size_t i = 0; i < kLiveFields.size(); ++i)
            if (qstrcmp(kLiveFields[i].label, label) == 0) return captions[i];
        return QString();
    };
    const QString path = exporter.SaveDateToExcel(
        {.OnlineMode = 1, .caption = caption, .readAt = kReadAt, .stale = true});
    ASSERT_FALSE(path.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(opened, QStringList{path}) << "shown to the operator once saved";
    const QJsonObject book = readBack(path);
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray({"sheet1"}));
    const auto cells = cellsOf(book);
    EXPECT_EQ(cells.size(), 85 + 3);
    EXPECT_EQ(cells["1,1"], "NO:1");
    EXPECT_EQ(cells["2,2"], captions[0]);
    EXPECT_TRUE(cells["2,2"].startsWith("  ")) << "leading spaces kept";
    EXPECT_EQ(cells["7,9"], " In;:");
    EXPECT_EQ(cells["11,6"], captions[40]);
    EXPECT_EQ(cells["14,1"], "Reading time:");
    EXPECT_EQ(cells["14,2"], "2024-03-05 14:07:09");
    EXPECT_EQ(cells["14,3"], "stale since 14:07:09");
    for (const QJsonValue& cell : book["cells"].toArray())
        EXPECT_EQ(cell.toArray()[3].toString(), "center");
    EXPECT_TRUE(
        QDir(dir.filePath("Korvane")).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file left behind";
}

TEST_F(XlsxTest, RecordsGridReadsBackExactly) {
    ProgramState st;
    RecordGrid grid(st);
    grid.initgrid();
    layOutRecords(st, grid, Sim::InstrumentModel(), 2);
    const QString path = exporter.SaveDateToExcel({.OnlineMode = 0, .grid = &grid});
    ASSERT_FALSE(path.isEmpty()) << errors.join('\n').toStdString();
    const auto cells = cellsOf(readBack(path));
    int compared = 0;
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 1; c <= 10; ++c) {
            const QString text = grid.text(c, r);
            if (text.isEmpty()) continue;  // an empty text leaves the cell empty
            EXPECT_EQ(cells.value(QStringLiteral("%1,%2").arg(r + 1).arg(c)), text)
                << r << "," << c;
            ++compared;
        }
    }
    EXPECT_EQ(cells.size(), compared);
    EXPECT_EQ(cells["2,1"], "NO:1");
}

TEST_F(XlsxTest, TextsAndAlignmentsAsWritten) {
    XlsxApplication app;
    app.WorkBooks().Add();
    app.WorkSheets("sheet1").Activate();
    for (const auto [column, alignment] : {std::pair{1, 3}, {2, 4}, {3, 3}, {5, 2}})
        app.Columns(column).HorizontalAlignment(alignment);
    app.Cells(1, 1, "erased");
    app.Cells(1, 1, "");  // an empty text takes back what the cell was given
    app.Cells(2, 2, "");
    app.Cells(2, 2, "  kept");
    app.Cells(3, 3).Value(" ");
    app.Cells(3, 4, "general");
    app.Cells(3, 5).Value("left");
    app.Cells(4, 1, "");  // a row with only empty texts
    app.Cells(5, 1).Value("after");
    // Rows go out as the writing moves on: a row fewer than 64 behind the furthest is still open.
    app.Cells(70, 1, "far");
    EXPECT_THROW(app.Cells(6, 1, "too late"), AutomationError);
    app.Cells(7, 2, "in time");
    const QString path = dir.filePath("texts.xlsx");
    app.ActiveWorkBook().SaveAs(path);

    QMap<QString, QString> alignments;
    for (const QJsonValue& cell : readBack(path)["cells"].toArray()) {
        const QJsonArray c = cell.toArray();
        alignments
            [QStringLiteral("%1,%2=%3").arg(c[0].toInt()).arg(c[1].toInt()).arg(c[2].toString())] =
                c[3].toString();
    }
    const QMap<QString, QString> expected{{"2,2=  kept", "right"}, {"3,3= ", "center"},
                                          {"3,4=general", ""},     {"3,5=left", "left"},
                                          {"5,1=after", "center"}, {"7,2=in time", "right"},
                                          {"70,1=far", "center"}};
    EXPECT_EQ(alignments, expected);
}

TEST_F(XlsxTest, UnwritableFolderReportsAndWritesNothing) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    WorkbookExport blocked([] { return std::make_unique<XlsxApplication>(); },
                           dir.filePath("blocker/Korvane"));
    blocked.showError = [this](const QString& text) { errors << text; };
    EXPECT_TRUE(blocked.SaveDateToExcel(liveShowing(" x")).isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("blocker")) << errors[0].toStdString();
    EXPECT_FALSE(exporter.SaveDateToExcel(liveShowing(" x")).isEmpty()) << "the next export works";
}

TEST_F(XlsxTest, NeverOverwritesAFileAndNeverLosesTheWorkbook) {
    QDir().mkpath(dir.filePath("Korvane"));
    const QString taken = dir.filePath("Korvane/Data1.xlsx");
    QFile file(taken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // As if another program took the name between the choice and the save.
    EXPECT_EQ(exporter.exportTo(taken, liveShowing("")), dir.filePath("Korvane/Data1-2.xlsx"));
    EXPECT_EQ(errors, QStringList());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    EXPECT_EQ(QDir(dir.filePath("Korvane")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(XlsxTest, ASaveWhoseNameIsTakenWhileTheSheetIsFilledTakesTheNextNumber) {
    ProgramState st;
    RecordGrid grid(st);
    grid.initgrid();
    layOutRecords(st, grid, Sim::InstrumentModel(), 2);
    const QString folder = dir.filePath("Korvane");
    // A second window saves Data1.xlsx while this one fills its sheet.
    exporter.progress = [&](int, int) {
        QFile other(folder + "/Data1.xlsx");
        if (!other.exists() && other.open(QIODevice::WriteOnly)) other.write("the other save");
    };
    const QString path = exporter.SaveDateToExcel({.OnlineMode = 0, .grid = &grid});
    EXPECT_EQ(path, folder + "/Data2.xlsx") << errors.join('\n').toStdString();
    EXPECT_EQ(opened, QStringList{path}) << "the workbook shown is the one saved";
    EXPECT_EQ(cellsOf(readBack(path))["2,1"], "NO:1");
    QFile other(folder + "/Data1.xlsx");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "the other save");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary left";
}

TEST_F(XlsxTest, ADanglingLinkIsSkippedNotFollowed) {
    const QString folder = dir.filePath("Korvane");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(dir.filePath("gone.xlsx"), folder + "/Data1.xlsx"));
    const QString path = exporter.SaveDateToExcel(liveShowing(" x"));
    EXPECT_EQ(path, folder + "/Data2.xlsx") << errors.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.xlsx")));
    EXPECT_TRUE(QFileInfo(folder + "/Data1.xlsx").isSymLink());
}

}  // namespace
