"""A list longer than a sheet: writes report_fixture's overflow workbook and reads it back.

The small sheets go through openpyxl. The two sheets of a million rows each would take openpyxl
minutes, so they are streamed through expat, which reads the same XML the spreadsheet reads.

Usage: check_overflow.py PATH_TO_REPORT_FIXTURE [unittest arguments]
"""

import collections
import os
import subprocess
import sys
import tempfile
import unittest
import xml.parsers.expat
import zipfile

import openpyxl

FIXTURE = None
FOLDER = None
MAX_ROWS = 1048576
RECORDS = MAX_ROWS  # broken records in the fixture, each on its own address


def note(left_out):
    return f"Не показано строк: {left_out} — лист вмещает не более 1048576 строк"


def path():
    return os.path.join(FOLDER, "overflow.xlsx")


def sheet_member(name):
    """The zip member of the sheet called `name`, as the workbook's relationships say."""
    with zipfile.ZipFile(path()) as z:
        sheets = {}
        rels = {}
        def workbook_start(tag, attrs):
            if tag == "sheet":
                sheets[attrs["name"]] = attrs["r:id"]
        def rels_start(tag, attrs):
            if tag == "Relationship":
                rels[attrs["Id"]] = attrs["Target"]
        for member, handler in [("xl/workbook.xml", workbook_start),
                                ("xl/_rels/workbook.xml.rels", rels_start)]:
            parser = xml.parsers.expat.ParserCreate()
            parser.StartElementHandler = handler
            parser.Parse(z.read(member), True)
        return "xl/" + rels[sheets[name]]


def stream_sheet(name):
    """(row count, rows numbered 1.. without gaps, last 3 rows as texts, filter and merge refs)"""
    state = {"rows": 0, "in_order": True, "row": None, "in_cell": False}
    last = collections.deque(maxlen=3)
    refs = {}

    def start(tag, attrs):
        if tag == "row":
            state["rows"] += 1
            state["in_order"] &= attrs.get("r") == str(state["rows"])
            state["row"] = []
        elif tag == "c":
            state["row"].append("")
            state["in_cell"] = True
        elif tag in ("autoFilter", "mergeCell"):
            refs.setdefault(tag, []).append(attrs["ref"])

    def end(tag):
        if tag == "c":
            state["in_cell"] = False
        elif tag == "row":
            last.append(state["row"])

    def text(data):
        if state["in_cell"]:
            state["row"][-1] += data

    parser = xml.parsers.expat.ParserCreate()
    parser.buffer_text = True
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    with zipfile.ZipFile(path()) as z, z.open(sheet_member(name)) as f:
        parser.ParseFile(f)
    return state["rows"], state["in_order"], list(last), refs


class OverflowTest(unittest.TestCase):
    def test_summary_counts_every_record(self):
        wb = openpyxl.load_workbook(path(), read_only=True)
        self.assertEqual(wb.sheetnames, ["Сводка", "Все ссылки", "Битые ссылки", "Внешние ссылки"])
        rows = list(wb["Сводка"].iter_rows(min_row=3, values_only=True))
        # The site row, then after a blank row what the run was.
        self.assertEqual(rows[:2], [("http://e.x", RECORDS, RECORDS, 3, 2), (None,) * 5])
        self.assertEqual(rows[-2][0], "Просмотрено страниц")
        externals = list(wb["Внешние ссылки"].iter_rows(min_row=2, values_only=True))
        self.assertEqual([r[2] for r in externals], ["~ext1", "~ext2", "~ext1"])

    def test_broken_sheet_ends_in_a_note(self):
        # 1,048,575 rows below the header: one of them is the note, so 2 records are left out.
        rows, in_order, last, refs = stream_sheet("Битые ссылки")
        self.assertEqual(rows, MAX_ROWS)
        self.assertTrue(in_order)
        self.assertEqual([r[2] for r in last[:2]], ["1048572", "1048573"])
        # Six columns, then the link's text and where its check was redirected: A to I.
        self.assertEqual(last[2], [note(2)] + [""] * 8)
        self.assertEqual(refs, {"autoFilter": ["A1:I1048575"], "mergeCell": ["A1048576:I1048576"]})

    def test_all_links_sheet_ends_in_a_note(self):
        # Addresses sort as text, so "999998", "999999" and the two external ones are left out.
        rows, in_order, last, refs = stream_sheet("Все ссылки")
        self.assertEqual(rows, MAX_ROWS)
        self.assertTrue(in_order)
        self.assertEqual([r[1] for r in last[:2]], ["999996", "999997"])
        # Five columns, the error, then where its check was redirected: A to H.
        self.assertEqual(last[2], [note(4)] + [""] * 7)
        self.assertEqual(refs, {"autoFilter": ["A1:H1048575"], "mergeCell": ["A1048576:H1048576"]})


if __name__ == "__main__":
    FIXTURE = sys.argv.pop(1)
    with tempfile.TemporaryDirectory() as folder:
        FOLDER = folder
        subprocess.run([FIXTURE, folder, "overflow"], check=True)
        unittest.main(verbosity=2)
