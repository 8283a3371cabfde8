"""Prints what openpyxl reads from workbooks, one line each, tab-separated: "workbook<TAB>FILE",
then sheet by sheet "sheet<TAB>filter<TAB>REF" (empty without a filter), "sheet<TAB>merged<TAB>REF" for each merged
range, then "sheet<TAB>row<TAB>A<TAB>B..." for each row, empty cells as "", then
"sheet<TAB>link<TAB>CELL<TAB>TARGET" for each hyperlink cell.

Usage: read_sheets.py FILE.xlsx... Fails (exit status 1) when openpyxl cannot open a file.
One run for many files: starting Python and openpyxl takes longer than reading a small one.
"""

import sys

import openpyxl

for path in sys.argv[1:]:
    print("\t".join(["workbook", path]))
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        print("\t".join([ws.title, "filter", ws.auto_filter.ref or ""]))
        for merged in sorted(str(r) for r in ws.merged_cells.ranges):
            print("\t".join([ws.title, "merged", merged]))
        links = []
        for row in ws.iter_rows():
            print("\t".join([ws.title, "row"] + ["" if c.value is None else str(c.value)
                                                for c in row]))
            links += [(c.coordinate, c.hyperlink.target) for c in row if c.hyperlink]
        for cell, target in links:
            print("\t".join([ws.title, "link", cell, target or ""]))
