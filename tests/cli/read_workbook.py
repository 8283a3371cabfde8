"""Prints what openpyxl reads from a workbook: one line per row, "sheet<TAB>A<TAB>B...".

Usage: read_workbook.py FILE.xlsx. Fails (exit status 1) when openpyxl cannot open the file.
"""

import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        print("\t".join([ws.title] + ["" if v is None else str(v) for v in row]))
