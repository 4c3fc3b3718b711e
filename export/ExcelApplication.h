// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The spreadsheet application as the export drives it: the members of the
// automation object, called in the order and with the arguments the export
// uses. A failing member throws AutomationError with the application's text.
//
//   app.WorkBooks().Add();              app.Visible(false);
//   app.WorkSheets("sheet1").Activate();
//   app.Columns(i).HorizontalAlignment(3);
//   app.Cells(r, c, text);              app.Cells(r, c).Value(text);
//   app.ActiveWorkBook().SaveAs(path);  app.Quit();
//   app.WorkBooks().Open(path);         app.Visible(true);

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

struct AutomationError : std::runtime_error {
    explicit AutomationError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// SaveAs found the name taken at the last moment: the workbook stays open and
// can be saved under another name.
struct NameTaken : AutomationError {
    using AutomationError::AutomationError;
};

class ExcelApplication {
  public:
    virtual ~ExcelApplication() = default;

    // The objects the members return, as thin handles back to the application.
    struct WorkBooksCollection {
        ExcelApplication& app;
        void Add() { app.workBooksAdd(); }
        void Open(const QString& path) { app.workBooksOpen(path); }
    };
    struct Sheet {
        ExcelApplication& app;
        QString name;
        void Activate() { app.sheetActivate(name); }
    };
    struct Column {
        ExcelApplication& app;
        int column;
        void HorizontalAlignment(int alignment) { app.columnAlignment(column, alignment); }
    };
    struct Cell {
        ExcelApplication& app;
        int row, column;
        void Value(const QString& text) { app.cellValue(row, column, text); }
    };
    struct WorkBook {
        ExcelApplication& app;
        void SaveAs(const QString& path) { app.saveAs(path); }
    };

    WorkBooksCollection WorkBooks() { return {*this}; }
    Sheet WorkSheets(const QString& name) { return {*this, name}; }
    Column Columns(int column) { return {*this, column}; }
    Cell Cells(int row, int column) { return {*this, row, column}; }
    void Cells(int row, int column, const QString& text) { cellPut(row, column, text); }
    WorkBook ActiveWorkBook() { return {*this}; }
    virtual void Visible(bool visible) = 0;
    virtual void Quit() = 0;

  protected:
    virtual void workBooksAdd() = 0;
    virtual void workBooksOpen(const QString& path) = 0;
    virtual void sheetActivate(const QString& name) = 0;
    virtual void columnAlignment(int column, int alignment) = 0;
    virtual void cellPut(int row, int column, const QString& text) = 0;  // Cells(r, c) := text
    virtual void cellValue(int row, int column,
                           const QString& text) = 0;  // Cells(r, c).Value := text
    virtual void saveAs(const QString& path) = 0;
};

// Makes a new application object, or nothing when none can be had.
using ExcelFactory = std::function<std::unique_ptr<ExcelApplication>()>;
