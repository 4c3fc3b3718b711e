// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Save: a new numbered workbook holding either the live readings panel or the
// records grid, written through the spreadsheet application and then shown.

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "ExcelApplication.h"
#include "NewFile.h"

class RecordGrid;

namespace ExportText {
inline const QString kCannotCreate = QStringLiteral("无法创建Xls文件，请确认是否安装EXCEL");
// Live readings are saved only once the instrument has answered: before that, the panel
// holds its start captions, which would read as the measurement of a dead circuit.
inline constexpr const char* kNoReadingYetSource =
    QT_TRANSLATE_NOOP("ExportText", "No reading yet: the instrument has not answered.");
inline const QString kNoReadingYet = QString::fromLatin1(kNoReadingYetSource);
// The same in the window's language.
QString noReadingYet();
// Nor between a wiring choice and its first reply: the panel then holds a reading of the
// wiring before, which under the new wiring's title reads as a dead phase.
QString noReadingOf(int wiring);
// Not shown in the window: cells below the live snapshot in the workbook, beside its English
// titles: when its reading came, and whether it was stale by then.
inline const QString kReadingTime = QStringLiteral("Reading time:");
inline const QString kStaleSince = QStringLiteral("stale since %1");
}  // namespace ExportText

// Default export folder: "c:\Korvane" on Windows, ~/Korvane elsewhere.
QString defaultExportFolder();
// STEM-YYYYMMDD-HHMMSS followed by `suffix`, in the default export folder, for a file made `at`.
QString stampedExportPath(const QString& stem, const QString& suffix, const QDateTime& at);
// DataN.xlsx in `folder` with the smallest N from 1 whose name is free.
QString nextWorkbookPath(const QString& folder);

class WorkbookExport {
  public:
    // What is on the window when Save is pressed.
    struct Source {
        std::int32_t OnlineMode = 1;
        std::int32_t WiringMode = 0;
        std::function<QString(const char* label)> caption{};  // a value label's caption
        const RecordGrid* grid = nullptr;
        // Live view: when the reading on the panel came (invalid before the first), and
        // whether the panel shows it as stale (the link lost or silent since).
        QDateTime readAt{};
        bool stale = false;
        // Live view: a wiring chosen that has not answered yet (-1: none). WiringMode is the
        // wiring the reading was measured in.
        std::int32_t awaitedWiring = -1;
    };

    explicit WorkbookExport(ExcelFactory factory, QString folder = defaultExportFolder());

    // The application of the last export that could create one.
    std::unique_ptr<ExcelApplication> ExcelApp;
    std::int32_t SheetRow = 1;
    std::int32_t SheetCol = 1;

    // The message box for an application that cannot be created.
    std::function<void(const QString& text)> showMessage;
    // The error box for an error the application reports.
    std::function<void(const QString& text)> showError;
    // Rows of the records copy done so far, of `total`.
    std::function<void(int done, int total)> progress;

    // Why `source` may not be saved (live readings before any came, or before the chosen
    // wiring answered); empty when it may.
    static QString refusal(const Source& source);

    // Returns the path of the saved workbook, empty when the export failed or was refused;
    // a refusal is told through showError.
    QString SaveDateToExcel(const Source& source);
    // The same steps into `path` (which must not exist yet) without the folder and name rule;
    // returns where the workbook landed: `nextName` gives the name when `path` was taken meanwhile.
    QString exportTo(const QString& path, const Source& source,
                     const NextName& nextName = nextFreeName);

    // Another folder or application for the export the window owns; only tests change them.
    void setFolder(const QString& folder) { folder_ = folder; }
    void setFactory(ExcelFactory factory) { factory_ = std::move(factory); }

  private:
    void SaveData0(const Source& source);
    void stampReading(const Source& source, int row);
    void copyRecords(const RecordGrid& grid);

    ExcelFactory factory_;
    QString folder_;
};
