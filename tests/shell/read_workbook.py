#!/usr/bin/env python3
"""Reads a workbook the way a spreadsheet does (openpyxl) and prints what a
test needs to see of it as JSON: sheet names, the frozen cell, column widths,
and every cell's type, value, number format and boldness."""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
print(json.dumps({
    "sheets": book.sheetnames,
    "freeze": sheet.freeze_panes,
    "widths": [sheet.column_dimensions[get_column_letter(c)].width
               for c in range(1, sheet.max_column + 1)],
    "rows": [[{"type": cell.data_type, "value": cell.value, "format": cell.number_format,
               "bold": bool(cell.font.b)} for cell in row]
             for row in sheet.iter_rows()],
}, ensure_ascii=False))
