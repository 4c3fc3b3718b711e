# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints a workbook's sheets and cells as JSON: how the tests read exports back."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames, "cells": []}
for sheet in book.worksheets:
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                out["cells"].append([cell.row, cell.column, cell.value, cell.alignment.horizontal])
json.dump(out, sys.stdout, ensure_ascii=False)
