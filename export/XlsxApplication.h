// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The spreadsheet application of this platform: builds the workbook with
// libxlsxwriter and, once it is saved, reopened and made visible, hands the
// file to the desktop's spreadsheet program.
//
// Rows are streamed to the file as they complete, so a sheet of 850,000 rows
// costs little memory; a row may be written out of order as long as it is no
// more than kReorderRows behind the furthest row written.
//
// Columns with the same alignment share one library format: the library
// finds a cell's style quickly only for the first of several equal formats.
// An empty text is not written: a cell of a new workbook is empty already.

#include <QStringEncoder>
#include <map>
#include <string>
#include <vector>

#include "ExcelApplication.h"
#include "NewFile.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class XlsxApplication : public ExcelApplication {
  public:
    static constexpr int kReorderRows = 64;
    static constexpr int kColumns = 16384;

    using Opener = std::function<void(const QString& path)>;
    // `opener` shows a saved workbook to the operator; empty: nobody is shown anything.
    explicit XlsxApplication(Opener opener = {});
    ~XlsxApplication() override;

    void Visible(bool visible) override;
    void Quit() override;

    // False when no spreadsheet program could be started to show it.
    static bool openWithDesktop(const QString& path);

  protected:
    void workBooksAdd() override;
    void workBooksOpen(const QString& path) override;
    void sheetActivate(const QString& name) override;
    void columnAlignment(int column, int alignment) override;
    void cellPut(int row, int column, const QString& text) override;
    void cellValue(int row, int column, const QString& text) override;
    void saveAs(const QString& path) override;

  private:
    void write(int row, int column, const QString& text);
    lxw_format* formatWithAlignment(int alignment);
    void flushRowsThrough(int row);
    lxw_format* columnFormat(int column) const;
    void requireWorkbook() const;
    void discardWorkbook();

    Opener opener_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::map<int, lxw_format*> formatsByAlignment_;
    std::unique_ptr<PartFile> finished_;      // saved but not yet under its name
    std::vector<lxw_format*> columnFormats_;  // by column number; none: no format
    // The cells of a row not yet handed to the library, as UTF-8 texts each
    // ended by a zero byte. Row r waits in slot r % (kReorderRows + 1); the
    // slots keep their storage, so a cell costs no allocation.
    struct PendingRow {
        std::string texts;
        std::vector<std::pair<int, std::size_t>> cells;  // column, start of its text
    };
    std::vector<PendingRow> pendingRows_;
    QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    int furthestRow_ = 0;
    int storedThrough_ = 0;
    QString openPath_;
    bool visible_ = false;
};
