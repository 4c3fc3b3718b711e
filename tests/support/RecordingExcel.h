// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A spreadsheet application that records the calls made to it, and can fail
// at a chosen member like a real one would.

#include <QStringList>

#include "export/ExcelApplication.h"

class RecordingExcel : public ExcelApplication {
  public:
    QStringList calls;
    QString failAt;  // a call whose text starts with this throws

    void Visible(bool visible) override {
        record(QStringLiteral("Visible=%1").arg(visible ? "true" : "false"));
    }
    void Quit() override { record("Quit"); }

  protected:
    void workBooksAdd() override { record("WorkBooks.Add"); }
    void workBooksOpen(const QString& path) override { record("WorkBooks.Open(" + path + ")"); }
    void sheetActivate(const QString& name) override {
        record("WorkSheets(" + name + ").Activate");
    }
    void columnAlignment(int column, int alignment) override {
        record(QStringLiteral("Columns(%1).HorizontalAlignment=%2").arg(column).arg(alignment));
    }
    void cellPut(int row, int column, const QString& text) override {
        record(QStringLiteral("Cells(%1,%2)=%3").arg(row).arg(column).arg(text));
    }
    void cellValue(int row, int column, const QString& text) override {
        record(QStringLiteral("Cells(%1,%2).Value=%3").arg(row).arg(column).arg(text));
    }
    void saveAs(const QString& path) override { record("ActiveWorkBook.SaveAs(" + path + ")"); }

  private:
    void record(const QString& call) {
        if (!failAt.isEmpty() && call.startsWith(failAt)) throw AutomationError("failed: " + call);
        calls << call;
    }
};
