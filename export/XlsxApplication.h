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

#include <QByteArray>
#include <map>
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
    void requireWorkbook() const;
    void discardWorkbook();

    Opener opener_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::map<int, lxw_format*> formatsByAlignment_;
    std::unique_ptr<PartFile> finished_;  // saved but not yet under its name
    std::map<int, lxw_format*> columnFormats_;
    std::map<int, std::vector<std::pair<int, QByteArray>>> pendingRows_;
    int furthestRow_ = 0;
    int storedThrough_ = 0;
    QString openPath_;
    bool visible_ = false;
};
