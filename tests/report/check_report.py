"""Reads back the workbooks written by report_fixture with openpyxl and checks what a reader sees.

Usage: check_report.py PATH_TO_REPORT_FIXTURE [unittest arguments]
"""

import datetime
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.dom.minidom
import zipfile

import openpyxl
from openpyxl.cell.cell import MergedCell
from openpyxl.utils.escape import unescape

FIXTURE = None
FOLDER = None
_books = {}

SHEETS = ["Сводка", "Все ссылки", "Битые ссылки", "Внешние ссылки"]
SUMMARY_HEADERS = ["Сайт", "Битых ссылок", "Уник. битых URL", "Внешних ссылок", "Уник. внешних URL"]
ALL_LINKS_HEADERS = ["Домен", "Ссылка", "Ответ сервера", "Статус", "Тип", "Ошибка",
                     "Перенаправляет на", "Переходов"]
LINK_HEADERS = ["Сайт", "Страница, где найдена ссылка", "Ссылка", "Тип", "Статус", "Ошибка",
                "Текст ссылки", "Перенаправляет на", "Переходов"]
# The columns after a record's own: a link not redirected, and one without text either.
NOT_REDIRECTED = ["", ""]
NO_TEXT = [""] + NOT_REDIRECTED
TITLE = "Тарвилон — Отчёт по ссылкам · 05.03.2024 14:07"
WORKBOOKS = ["full", "empty", "several_sites", "internal_only", "external_only", "passwords",
             "long_texts", "escapes", "not_utf8", "now", "wrapping", "hyperlinks", "redirects",
             "run_stopped", "run_limited", "run_failed", "long_site", "reasons"]

INT, EXT = "Внутренняя", "Внешняя"
S = "https://example.com"


def book(name):
    if name not in _books:
        _books[name] = openpyxl.load_workbook(os.path.join(FOLDER, name + ".xlsx"))
    return _books[name]


def values(ws, first_row):
    """Rows from `first_row` on, empty cells as ""."""
    return [["" if c.value is None else c.value for c in row]
            for row in ws.iter_rows(min_row=first_row, max_row=ws.max_row,
                                    max_col=ws.max_column)]


def data_rows(ws, first_row):
    return values(ws, first_row) if ws.max_row >= first_row else []


FACT_LABELS = ["Адрес сайта", "Начало проверки", "Окончание проверки", "Длительность", "Просмотрено страниц",
               "Итог"]


def summary_sites(ws):
    """The site rows of "Сводка": from row 3 to the blank row before the run's facts."""
    rows = data_rows(ws, 3)
    return rows[:rows.index([""] * 5)] if [""] * 5 in rows else rows


def fact_rows_from(ws):
    """The first row of the run's facts, after the site rows and a blank one."""
    return 3 + len(summary_sites(ws)) + 1


class SheetLayoutTest(unittest.TestCase):
    LAYOUT = {
        "Сводка": dict(widths=[44, 20, 20, 20, 20], heights={1: 32, 2: 24}, freeze=None,
                       filter=None, merged=["A1:E1"]),
        # The columns of the classic sheets keep their widths; those after them are new.
        "Все ссылки": dict(widths=[28, 66, 20, 14, 14, 28, 58, 12], heights={1: 26}, freeze="A2",
                           merged=[]),
        "Битые ссылки": dict(widths=[28, 48, 58, 12, 10, 28, 36, 58, 12], heights={1: 26},
                             freeze="A2", merged=[]),
        "Внешние ссылки": dict(widths=[28, 48, 58, 12, 10, 28, 36, 58, 12], heights={1: 26},
                               freeze="A2", merged=[]),
    }
    # Each list's filter spans its header and every data row, so its buttons act on the rows,
    # and every column, the new ones too.
    FILTERS = {
        "full": {"Сводка": None, "Все ссылки": "A1:H11", "Битые ссылки": "A1:I8",
                 "Внешние ссылки": "A1:I4"},
        "empty": {"Сводка": None, "Все ссылки": "A1:H1", "Битые ссылки": "A1:I1",
                  "Внешние ссылки": "A1:I1"},
        "internal_only": {"Сводка": None, "Все ссылки": "A1:H3", "Битые ссылки": "A1:I1",
                          "Внешние ссылки": "A1:I1"},
    }

    def test_sheets_in_order_and_summary_active(self):
        for name in WORKBOOKS:
            with self.subTest(name):
                wb = book(name)
                self.assertEqual(wb.sheetnames, SHEETS)
                self.assertEqual(wb.active.title, "Сводка")

    def test_headers(self):
        for name in ["full", "empty"]:
            with self.subTest(name):
                wb = book(name)
                self.assertEqual(values(wb["Сводка"], 2)[0], SUMMARY_HEADERS)
                self.assertEqual(values(wb["Все ссылки"], 1)[0], ALL_LINKS_HEADERS)
                self.assertEqual(values(wb["Битые ссылки"], 1)[0], LINK_HEADERS)
                self.assertEqual(values(wb["Внешние ссылки"], 1)[0], LINK_HEADERS)

    def test_widths_heights_merge_freeze_filter(self):
        for name in ["full", "empty"]:
            for sheet, want in self.LAYOUT.items():
                with self.subTest(workbook=name, sheet=sheet):
                    ws = book(name)[sheet]
                    widths = [ws.column_dimensions[chr(ord("A") + i)].width
                              for i in range(len(want["widths"]))]
                    self.assertEqual(widths, want["widths"])
                    heights = {r: d.height for r, d in ws.row_dimensions.items()
                               if d.height is not None}
                    self.assertEqual(heights, want["heights"])
                    self.assertEqual(ws.freeze_panes, want["freeze"])
                    self.assertEqual(ws.auto_filter.ref, self.FILTERS[name][sheet])
                    merged = list(want["merged"])
                    if sheet == "Сводка":  # each fact's value spans B to E
                        first = fact_rows_from(ws)
                        merged += [f"B{r}:E{r}" for r in range(first, first + len(FACT_LABELS))]
                    self.assertEqual([str(r) for r in ws.merged_cells.ranges], merged)

    def test_filter_covers_every_data_row(self):
        for name, sheets in self.FILTERS.items():
            for sheet, ref in sheets.items():
                with self.subTest(workbook=name, sheet=sheet):
                    ws = book(name)[sheet]
                    self.assertEqual(ws.auto_filter.ref, ref)
                    if ref:
                        self.assertEqual(ref.split(":")[1][1:], str(ws.max_row))

    def test_print_setup(self):
        """Landscape A4, one page wide and as many long as needed, the header rows on every page,
        the sheet's name and the page number in the footer."""
        for name in ["full", "empty"]:
            for sheet in SHEETS:
                with self.subTest(workbook=name, sheet=sheet):
                    ws = book(name)[sheet]
                    setup = ws.page_setup
                    self.assertEqual(setup.orientation, "landscape")
                    self.assertEqual(str(setup.paperSize), "9")
                    self.assertTrue(ws.sheet_properties.pageSetUpPr.fitToPage)
                    self.assertIn(setup.fitToWidth, (None, 1))  # 1 is the file format's default
                    self.assertEqual(setup.fitToHeight, 0)
                    self.assertEqual(ws.print_title_rows, "$1:$2" if sheet == "Сводка" else "$1:$1")
                    self.assertEqual(ws.oddFooter.left.text, "&A")
                    self.assertEqual(ws.oddFooter.right.text, "Страница &P из &N")

    def test_empty_lists_leave_header_rows_only(self):
        wb = book("empty")
        # The summary has no site row: the blank row, then what the run was.
        self.assertEqual(summary_sites(wb["Сводка"]), [])
        self.assertEqual(wb["Сводка"].max_row, 3 + len(FACT_LABELS))
        for sheet in SHEETS[1:]:
            self.assertEqual(wb[sheet].max_row, 1, sheet)


class SummaryTest(unittest.TestCase):
    CASES = {
        "full": [[S, 7, 5, 3, 2]],
        # Code-point order of the sites; a list a site is missing from counts 0.
        "several_sites": [["http://a.example", 1, 1, 0, 0], ["https://b.example", 1, 1, 0, 0],
                          ["https://c.example:8443", 0, 0, 2, 1]],
        "internal_only": [],
        "external_only": [[S, 0, 0, 1, 1]],
        "empty": [],
    }

    def test_rows(self):
        for name, rows in self.CASES.items():
            with self.subTest(name):
                ws = book(name)["Сводка"]
                self.assertEqual(summary_sites(ws), rows)

    def test_title(self):
        self.assertEqual(book("full")["Сводка"]["A1"].value, TITLE)

    def test_title_shows_the_time_of_building(self):
        title = book("now")["Сводка"]["A1"].value
        stamp = re.fullmatch(r"Тарвилон — Отчёт по ссылкам · (\d\d\.\d\d\.\d{4} \d\d:\d\d)", title)
        self.assertIsNotNone(stamp, title)
        built = datetime.datetime.strptime(stamp.group(1), "%d.%m.%Y %H:%M")
        written = datetime.datetime.fromtimestamp(os.path.getmtime(os.path.join(FOLDER, "now.xlsx")))
        self.assertLess(abs((written - built).total_seconds()), 120)


class AllLinksTest(unittest.TestCase):
    D = "example.com"
    CASES = {
        # Broken first (one row per address, broken wins over working), then internal, then
        # external; within a group "http:" before "https:" and "Z" before "a".
        "full": [
            [D, "http://down.example.org/x", "Таймаут", "Битая", EXT, "Таймаут"],
            [D, "https://example.com/b", "500", "Битая", INT, ""],
            [D, "https://example.com/eq", "=1+1", "Битая", INT, "=1+1"],
            [D, "https://example.com/missing", "404", "Битая", INT, ""],
            [D, "https://gone.example.net/", "", "Битая", EXT, ""],
            [D, "http://example.com/plain", "200", "Рабочая", INT, ""],
            [D, "https://example.com/Zeta", "200", "Рабочая", INT, ""],
            [D, "https://example.com/alpha", "200", "Рабочая", INT, ""],
            [D, "http://ext.example.org/", "204", "Рабочая", EXT, ""],
            [D, "https://ext.example.org/", "200", "Рабочая", EXT, ""],
        ],
        # The domain of the record's site, also for external links; domain sorts before address.
        "several_sites": [
            ["a.example", "https://z.example/x", "404", "Битая", EXT, ""],
            ["b.example", "https://b.example/gone", "410", "Битая", INT, ""],
            ["a.example", "http://a.example/z", "200", "Рабочая", INT, ""],
            ["b.example", "http://a-first.example/", "200", "Рабочая", INT, ""],
            ["c.example:8443", "https://x.example/", "200", "Рабочая", EXT, ""],
        ],
        "internal_only": [
            [D, "https://example.com/one", "200", "Рабочая", INT, ""],
            [D, "https://example.com/two", "301", "Рабочая", INT, ""],
        ],
        # A status broken for a reason shows the reason beside it, as "Битые ссылки" does.
        "reasons": [
            [D, "https://busy.example/", "429", "Битая", EXT,
             "Ограничение частоты запросов: сервер просит подождать 30 с"],
            [D, "https://down.example/", "Ошибка соединения: соединение отклонено", "Битая", EXT,
             "Ошибка соединения: соединение отклонено"],
            [D, "https://example.com/gone", "404", "Битая", INT, ""],
            [D, "https://wall.example/", "403", "Битая", EXT,
             "Сайт блокирует автоматические проверки: откройте ссылку в браузере"],
            [D, "https://example.com/ok", "200", "Рабочая", INT, ""],
        ],
        "empty": [],
    }

    def test_rows(self):
        for name, rows in self.CASES.items():
            with self.subTest(name):
                self.assertEqual(data_rows(book(name)["Все ссылки"], 2),
                                 [row + NOT_REDIRECTED for row in rows])


class OccurrenceSheetsTest(unittest.TestCase):
    A, B, C = S + "/a", S + "/b", S + "/c"
    CASES = {
        ("full", "Битые ссылки"): [
            [S, S, S + "/missing", INT, "404", ""],
            [S, A, S + "/missing", INT, "404", ""],
            [S, B, B, INT, "500", ""],
            [S, B, S + "/missing", INT, "404", ""],
            [S, A, "http://down.example.org/x", EXT, "", "Таймаут"],
            [S, A, "https://gone.example.net/", EXT, "", ""],
            [S, C, S + "/eq", INT, "", "=1+1"],
        ],
        ("full", "Внешние ссылки"): [
            [S, S, "https://ext.example.org/", EXT, "200", ""],
            [S, A, "http://ext.example.org/", EXT, "204", ""],
            [S, A, "https://ext.example.org/", EXT, "200", ""],
        ],
        ("internal_only", "Битые ссылки"): [],
        ("internal_only", "Внешние ссылки"): [],
        ("external_only", "Битые ссылки"): [],
        ("reasons", "Битые ссылки"): [
            [S, S, "https://wall.example/", EXT, "403",
             "Сайт блокирует автоматические проверки: откройте ссылку в браузере"],
            [S, S, "https://busy.example/", EXT, "429",
             "Ограничение частоты запросов: сервер просит подождать 30 с"],
            [S, S, "https://down.example/", EXT, "", "Ошибка соединения: соединение отклонено"],
            [S, S, S + "/gone", INT, "404", ""],
        ],
    }

    def test_rows_in_list_order(self):
        for (name, sheet), rows in self.CASES.items():
            with self.subTest(workbook=name, sheet=sheet):
                self.assertEqual(data_rows(book(name)[sheet], 2), [row + NO_TEXT for row in rows])


class RedirectsAndTextsTest(unittest.TestCase):
    """Where each link's check was redirected to and after how many hops, on every sheet that
    lists links; beside each occurrence the text its anchor shows, as written (markup
    characters, a formula look and quotes are text)."""
    D = "example.com"
    MOVED = S + "/new/place"
    PARTNER, DOWN = "https://partner.example/", "https://down.partner.example/"

    def test_all_links(self):
        self.assertEqual(data_rows(book("redirects")["Все ссылки"], 2), [
            # A redirect that ends in a 404: the 404, where it ended and after how many hops.
            [self.D, S + "/old", "404", "Битая", INT, "", self.MOVED, "2"],
            [self.D, S + "/plain-missing", "404", "Битая", INT, "", "", ""],
            [self.D, self.PARTNER, "Ошибка соединения", "Битая", EXT, "Ошибка соединения",
             self.DOWN, "1"],
            [self.D, S + "/moved", "200", "Рабочая", INT, "", S + "/moved/", "1"],
            [self.D, S + "/news", "200", "Рабочая", INT, "", "", ""],
            [self.D, "http://ext.example.org/a", "200", "Рабочая", EXT, "",
             "https://ext.example.org/a", "1"],
            [self.D, "https://ext.example.org/b", "200", "Рабочая", EXT, "", "", ""],
        ])

    def test_occurrences(self):
        news, about = S + "/news", S + "/about"
        self.assertEqual(data_rows(book("redirects")["Битые ссылки"], 2), [
            [S, news, S + "/old", INT, "404", "", "Новости <b>&amp; события</b>", self.MOVED,
             "2"],
            [S, news, self.PARTNER, EXT, "", "Ошибка соединения", "Партнёр «Ромашка» & Co",
             self.DOWN, "1"],
            [S, news, S + "/plain-missing", INT, "404", "", "", "", ""],
            # The broken page's own record: no anchor, and it was read where it stands.
            [S, S + "/old", S + "/old", INT, "404", "", "", "", ""],
            [S, about, S + "/old", INT, "404", "", "старый адрес", self.MOVED, "2"],
        ])
        self.assertEqual(data_rows(book("redirects")["Внешние ссылки"], 2), [
            [S, news, "http://ext.example.org/a", EXT, "200", "", "=1+1",
             "https://ext.example.org/a", "1"],
            [S, about, "https://ext.example.org/b", EXT, "200", "", '"в кавычках"', "", ""],
        ])

    def test_targets_are_links(self):
        wb = book("redirects")
        self.assertEqual(wb["Битые ссылки"]["H2"].hyperlink.target, self.MOVED)
        self.assertEqual(wb["Битые ссылки"]["H3"].hyperlink.target, self.DOWN)
        self.assertIsNone(wb["Битые ссылки"]["H4"].hyperlink)
        self.assertIsNone(wb["Битые ссылки"]["G2"].hyperlink)  # a text, not an address
        self.assertEqual(wb["Все ссылки"]["G2"].hyperlink.target, self.MOVED)
        self.assertEqual(wb["Внешние ссылки"]["H2"].hyperlink.target,
                         "https://ext.example.org/a")

    def test_layout(self):
        for sheet, last in [("Все ссылки", "H"), ("Битые ссылки", "I"), ("Внешние ссылки", "I")]:
            with self.subTest(sheet):
                ws = book("redirects")[sheet]
                self.assertEqual(values(ws, 1)[0],
                                 ALL_LINKS_HEADERS if sheet == "Все ссылки" else LINK_HEADERS)
                self.assertEqual(ws.auto_filter.ref, "A1:%s%d" % (last, ws.max_row))
                self.assertEqual(heights(ws), {1: 26})


class CellKindsTest(unittest.TestCase):
    def test_numbers_only_for_summary_counts(self):
        for name in WORKBOOKS:
            for ws in book(name):
                for row in ws.iter_rows():
                    for c in row:
                        if c.value is None:
                            continue
                        sites_end = fact_rows_from(ws) - 1 if ws.title == "Сводка" else 0
                        pages = (ws.title == "Сводка" and c.column == 2
                                 and ws.cell(c.row, 1).value == "Просмотрено страниц")
                        count = (3 <= c.row < sites_end and 2 <= c.column <= 5) or pages
                        with self.subTest(workbook=name, sheet=ws.title, cell=c.coordinate):
                            self.assertIsInstance(c.value, int if count else str)
                            self.assertEqual(c.data_type, "n" if count else "s")

    def test_no_formula_anywhere(self):
        for name in WORKBOOKS:
            with zipfile.ZipFile(os.path.join(FOLDER, name + ".xlsx")) as z:
                for member in z.namelist():
                    if member.startswith("xl/worksheets/"):
                        self.assertNotIn(b"<f>", z.read(member), (name, member))
                        self.assertNotIn(b"<f ", z.read(member), (name, member))


BLACK = "FF111827"
GREY = "FFE5E7EB"
TITLE_FONT = ("Segoe UI", 13, True, BLACK)
HDR_FONT = ("Segoe UI", 11, True, BLACK)
BODY_FONT = ("Segoe UI", 10, False, BLACK)


class StylesTest(unittest.TestCase):
    def expected(self, ws, cell):
        """(font, bordered, horizontal) that the cell must have."""
        if ws.title == "Сводка":
            if cell.row == 1:
                return TITLE_FONT, False, "center"
            if cell.row == 2:
                return HDR_FONT, True, "center"
            if cell.row >= fact_rows_from(ws):  # a fact's label, and its value
                return (HDR_FONT if cell.column == 1 else BODY_FONT), True, "left"
            return BODY_FONT, True, "left" if cell.column == 1 else "center"
        if cell.row == 1:
            return HDR_FONT, True, "center"
        return BODY_FONT, True, "left"

    def test_every_cell(self):
        for name in ["full", "several_sites", "redirects"]:
            for ws in book(name):
                for row in ws.iter_rows():
                    for c in row:
                        if isinstance(c, MergedCell):
                            continue  # openpyxl gives the covered part of A1:E1 no style
                        if ws.title == "Сводка" and c.row == fact_rows_from(ws) - 1:
                            continue  # the blank row before the facts is not written
                        font, bordered, horizontal = self.expected(ws, c)
                        with self.subTest(workbook=name, sheet=ws.title, cell=c.coordinate):
                            self.assertEqual((c.font.name, c.font.sz, bool(c.font.b),
                                              c.font.color.rgb), font)
                            sides = [c.border.left, c.border.right, c.border.top,
                                     c.border.bottom]
                            if bordered:
                                self.assertEqual([(s.style, s.color.rgb) for s in sides],
                                                 [("thin", GREY)] * 4)
                            else:
                                self.assertEqual([s.style for s in sides], [None] * 4)
                            self.assertIsNone(c.border.diagonal.style)
                            self.assertEqual((c.alignment.horizontal, c.alignment.vertical,
                                              c.alignment.wrap_text),
                                             (horizontal, "center", True))
                            self.assertIn(c.fill.fill_type, (None, "none"))

    def test_empty_cells_keep_their_style(self):
        ws = book("full")["Битые ссылки"]
        # F2 (no error) and E6 (no status) are blank, yet framed like their neighbours.
        for coordinate in ["F2", "E6", "F7"]:
            c = ws[coordinate]
            self.assertIsNone(c.value, coordinate)
            self.assertEqual(c.border.left.style, "thin", coordinate)
            self.assertEqual(c.font.name, "Segoe UI", coordinate)


def utf16_units(text):
    return len(text.encode("utf-16-le")) // 2


class TextLimitTest(unittest.TestCase):
    def test_long_texts_cut_to_the_cell_limit(self):
        errors = [row[5] for row in data_rows(book("long_texts")["Битые ссылки"], 2)]
        self.assertEqual(errors[0], "я" * 32767)
        self.assertEqual(errors[1], "a" + "😀" * 16383)
        self.assertEqual(utf16_units(errors[1]), 32767)
        self.assertEqual(errors[2], "ж" * 32767)
        responses = [row[2] for row in data_rows(book("long_texts")["Все ссылки"], 2)]
        self.assertEqual(responses, errors)


class EscapeTest(unittest.TestCase):
    """What a reader shows: the cell text with its _xHHHH_ escapes decoded, as the spreadsheet
    decodes them (openpyxl reads cell texts as stored and leaves the decoding to unescape)."""

    H = "https://h.example/"

    def shown(self, sheet, first_row):
        return [[unescape(v) for v in row] for row in data_rows(book("escapes")[sheet], first_row)]

    def test_sheets_are_well_formed_xml(self):
        with zipfile.ZipFile(os.path.join(FOLDER, "escapes.xlsx")) as z:
            for member in z.namelist():
                if member.endswith(".xml"):
                    with self.subTest(member):
                        xml.dom.minidom.parseString(z.read(member))  # expat: strict XML 1.0

    def test_texts_read_back_as_written(self):
        h = self.H
        e2 = "_x0041_" * 2520 + "_"  # 13 stored characters each: cut before the limit
        e3 = "a" * 32764 + "_x0"  # the cell limit falls inside "_x0041_"
        e4 = "a" * 32760 + "\ufffe"  # its escape fits exactly; "b" would not
        self.assertEqual(self.shown("Битые ссылки", 2), [row + NO_TEXT for row in [
            [h[:-1], h, h + "x\ufffey\uffff", INT, "", "a\uffff"],
            [h[:-1], h, h + "_x0041_", INT, "", "_x0041_x0042_"],
            [h[:-1], h, h + "e1", INT, "", "_x0041\ufffe _xFFFE_ _x0041\x01 __x00e9_"],
            [h[:-1], h, h + "e2", INT, "", e2],
            [h[:-1], h, h + "e3", INT, "", e3],
            [h[:-1], h, h + "e4", INT, "", e4],
        ]])
        self.assertEqual(self.shown("Внешние ссылки", 2), [
            [h[:-1], h, "https://o.example/_x0041_\ufffe", EXT, "200", ""] + NO_TEXT])
        self.assertEqual([row[1] for row in self.shown("Все ссылки", 2)], [
            h + "_x0041_", h + "e1", h + "e2", h + "e3", h + "e4", h + "x\ufffey\uffff",
            "https://o.example/_x0041_\ufffe"])


class NotUtf8Test(unittest.TestCase):
    """Bytes that are not UTF-8 in the records: every maximal ill-formed run reads as U+FFFD,
    and the file is one that strict readers open."""

    def test_sheets_are_utf8_xml(self):
        with zipfile.ZipFile(os.path.join(FOLDER, "not_utf8.xlsx")) as z:
            for member in z.namelist():
                if member.endswith(".xml"):
                    with self.subTest(member):
                        z.read(member).decode("utf-8")
                        xml.dom.minidom.parseString(z.read(member))

    def test_texts_read_back_repaired(self):
        wb = book("not_utf8")
        site = "https://h.example/\ufffd"
        link = "https://h.example/\ufffd\ufffd?q=\ufffd"
        error = "a\ufffd\ufffdb\ufffd\ufffd\ufffdc\ufffd\ufffd\ufffd\ufffdd"
        self.assertEqual(summary_sites(wb["Сводка"]), [[site, 1, 1, 1, 1]])
        self.assertEqual(data_rows(wb["Битые ссылки"], 2),
                         [[site, site, link, INT, "", error] + NO_TEXT])
        self.assertEqual(data_rows(wb["Внешние ссылки"], 2),
                         [[site, site, "https://o.example/\ufffd", EXT, "200", ""] + NO_TEXT])
        self.assertEqual(data_rows(wb["Все ссылки"], 2), [
            ["h.example", link, error, "Битая", INT, error] + NOT_REDIRECTED,
            ["h.example", "https://o.example/\ufffd", "200", "Рабочая", EXT, ""] + NOT_REDIRECTED])


class PasswordTest(unittest.TestCase):
    TAG = re.compile(r"\*\*\*~[0-9a-f]{8}@")

    def shown(self, rows):
        """The rows with each password's tag written as TAG."""
        return [[self.TAG.sub("***~TAG@", c) if isinstance(c, str) else c for c in row]
                for row in rows]

    def test_passwords_masked(self):
        wb = book("passwords")
        site = "https://user:***~TAG@example.com"
        self.assertEqual(self.shown(summary_sites(wb["Сводка"])), [[site, 1, 1, 0, 0]])
        moved = "https://carol:***~TAG@else.example/y"
        self.assertEqual(self.shown(data_rows(wb["Все ссылки"], 2)), [
            ["user:***~TAG@example.com", "https://bob:***~TAG@other.example/x?q=1", "404",
             "Битая", EXT, "", moved, "1"],
            ["user:***~TAG@example.com", "https://anna@example.com/no-password", "200",
             "Рабочая", INT, ""] + NOT_REDIRECTED,
        ])
        self.assertEqual(self.shown(data_rows(wb["Битые ссылки"], 2)), [
            [site, site + "/p", "https://bob:***~TAG@other.example/x?q=1", EXT, "404", "", "",
             moved, "1"]])

    def test_no_password_in_the_file(self):
        with zipfile.ZipFile(os.path.join(FOLDER, "passwords.xlsx")) as z:
            for member in z.namelist():
                data = z.read(member)
                self.assertNotIn(b"secret", data, member)
                self.assertNotIn(b"hunter2", data, member)
                self.assertNotIn(b"swordfish", data, member)


def heights(ws):
    return {r: d.height for r, d in ws.row_dimensions.items() if d.height is not None}


class RowHeightTest(unittest.TestCase):
    LINE, PADDING = 13.5, 2.5

    def lines(self, n):
        return n * self.LINE + self.PADDING

    def test_rows_are_as_tall_as_their_wrapped_lines(self):
        """A 330-character link (at least 5 lines at 58 units), a page of 141 Cyrillic-laden
        characters beside a 4-line error, 200 capitals (7 lines at 48 units): their rows get
        heights; the short rows after them keep the default."""
        ws = book("wrapping")["Битые ссылки"]
        got = heights(ws)
        self.assertEqual(got.pop(1), 26)
        self.assertEqual(sorted(got), [2, 4, 6])
        self.assertGreaterEqual(got[2], self.lines(5))
        self.assertGreaterEqual(got[4], self.lines(4))
        self.assertGreaterEqual(got[6], self.lines(7))
        all_links = heights(book("wrapping")["Все ссылки"])
        # There the long link sorts last, after the upper-case markers; the 4-line error shows
        # as the server's answer of CYRILLIC-PAGE.
        self.assertEqual(sorted(all_links), [1, 5, 7])
        self.assertGreaterEqual(all_links[5], self.lines(4))
        self.assertGreaterEqual(all_links[7], self.lines(5))

    def test_a_site_taller_than_the_tallest_row_shows_its_host(self):
        """A 5,000-character start address would need more than the 409 points a row may have,
        and a reader centres a capped row's text, hiding the host. In the site row of "Сводка"
        and in its "Адрес сайта" row it shows from its beginning, cut with "…" where the row
        still holds it."""
        ws = book("long_site")["Сводка"]
        full = book("long_site")["Битые ссылки"]["A2"].value  # the site column keeps it whole
        self.assertEqual(len(full), 5000)
        got = heights(ws)
        facts = fact_rows_from(ws)
        self.assertEqual(ws.cell(facts, 1).value, "Адрес сайта")
        for coordinate, row in (("A3", 3), ("B%d" % facts, facts)):
            with self.subTest(coordinate):
                value = ws[coordinate].value
                self.assertTrue(value.endswith("…"), value[-20:])
                self.assertEqual(value[:-1], full[:len(value) - 1])
                self.assertTrue(value.startswith("https://long-host.example/"))
                self.assertGreater(len(value), 1000)
                self.assertGreater(got[row], self.lines(25))
                self.assertLess(got[row], 409)

    def test_short_rows_keep_the_default_height(self):
        for name in ["full", "several_sites", "internal_only", "external_only"]:
            for sheet in SHEETS:
                with self.subTest(workbook=name, sheet=sheet):
                    got = heights(book(name)[sheet])
                    self.assertEqual(got, {1: 32, 2: 24} if sheet == "Сводка" else {1: 26})

    def test_heights_are_custom_in_the_file(self):
        """Excel keeps a row's height only when the row says it is custom; rows without one
        carry no height at all."""
        with zipfile.ZipFile(os.path.join(FOLDER, "wrapping.xlsx")) as z:
            sheet = z.read("xl/worksheets/sheet3.xml").decode()
        rows = dict(re.findall(r'<row r="(\d+)"([^>]*)>', sheet))
        for r in ["2", "4", "6"]:
            self.assertRegex(rows[r], r'ht="[\d.]+" customHeight="1"', r)
        for r in ["3", "5", "7"]:
            self.assertNotIn("ht=", rows[r], r)
            self.assertNotIn("customHeight", rows[r], r)

    def test_cells_that_wrap_are_plain_text(self):
        """LibreOffice cannot wrap a hyperlink cell: an address too long for one line is text,
        the short ones beside it are links."""
        ws = book("wrapping")["Битые ссылки"]
        self.assertIsNone(ws["C2"].hyperlink)
        self.assertIsNone(ws["B4"].hyperlink)
        self.assertIsNone(ws["B6"].hyperlink)
        self.assertEqual(ws["C3"].hyperlink.target, "https://example.com/AFTER-LONG")
        self.assertEqual(ws["B2"].hyperlink.target, "https://example.com/short")


class HyperlinkTest(unittest.TestCase):
    def test_addresses_lead_where_they_show(self):
        """Column C of "Битые ссылки" with the target each cell gets, or None for text; the
        shown text is the address as the report shows it, whatever its target."""
        ws = book("hyperlinks")["Битые ссылки"]
        want = [
            ("https://bob:***~TAG@other.example/x?q=1", "https://other.example/x?q=1"),
            ("https://trusted.example@evil.example/", "https://evil.example/"),
            ("ftp://files.example/a", None),
            ("javascript:alert(1)", None),
            ("HTTP://Upper.example/Case", "http://Upper.example/Case"),
            ('https://example.com/a b"<>%zz%41/путь',
             "https://example.com/a%20b%22%3C%3E%25zz%41/%D0%BF%D1%83%D1%82%D1%8C"),
            ("http://[::1]:8080/v6", None),
            ("https://example.com/" + "long/" * 20, None),
        ]
        got = []
        for row in range(2, ws.max_row + 1):
            c = ws.cell(row, 3)
            shown = re.sub(r"\*\*\*~[0-9a-f]{8}", "***~TAG", c.value)
            got.append((shown, c.hyperlink.target if c.hyperlink else None))
        self.assertEqual(got, want)

    def test_page_and_link_columns_link(self):
        wb = book("hyperlinks")
        ws = wb["Битые ссылки"]
        for row in range(2, ws.max_row + 1):
            with self.subTest(row=row):
                self.assertEqual(ws.cell(row, 2).hyperlink.target, "http://example.com/p")
                # The site, the same start address in every row, is linked in the summary.
                for col in [1, 4, 5, 6]:
                    self.assertIsNone(ws.cell(row, col).hyperlink)
        self.assertEqual(wb["Сводка"]["A3"].hyperlink.target, "https://example.com")
        links = wb["Все ссылки"]
        for row in range(2, links.max_row + 1):
            with self.subTest(sheet="Все ссылки", row=row):
                self.assertIsNone(links.cell(row, 1).hyperlink)  # a host part, no address
                link = links.cell(row, 2)
                shown = link.value.lower()
                if shown.startswith(("http://", "https://")) and "[" not in shown \
                        and "long/" not in shown:
                    self.assertIsNotNone(link.hyperlink, link.value)
                else:
                    self.assertIsNone(link.hyperlink, link.value)

    def test_the_look_stays_that_of_text(self):
        ws = book("hyperlinks")["Битые ссылки"]
        for coordinate in ["B2", "C2"]:
            c = ws[coordinate]
            self.assertEqual((c.font.name, c.font.sz, c.font.color.rgb, c.font.u),
                             ("Segoe UI", 10, BLACK, None), coordinate)

    def test_no_password_and_no_other_scheme_in_the_links(self):
        for name in ["hyperlinks", "passwords"]:
            with zipfile.ZipFile(os.path.join(FOLDER, name + ".xlsx")) as z:
                for member in z.namelist():
                    if member.endswith(".rels"):
                        data = z.read(member).decode()
                        for bad in ["secret", "hunter2", "swordfish", "***", "javascript:", "ftp:", "@"]:
                            self.assertNotIn(bad, data, (name, member))


class RunFactsTest(unittest.TestCase):
    """The rows below the sites in "Сводка": what the run was. The fixture's run went from
    14:07:00 to 14:09:05."""
    TIMES = [["Адрес сайта", "https://site.example/"],
             ["Начало проверки", "05.03.2024 14:07:00"], ["Окончание проверки", "05.03.2024 14:09:05"],
             ["Длительность", "2 мин 05 с"]]
    CASES = {
        "full": (3, "Завершена: проверены все найденные страницы"),
        # A run without broken links says so: its report is the proof.
        "empty": (3, "Завершена: проверены все найденные страницы; битых ссылок не найдено"),
        "internal_only": (3, "Завершена: проверены все найденные страницы; битых ссылок не найдено"),
        "run_stopped": (2, "Остановлена пользователем: проверена только часть сайта; битых ссылок "
                           "не найдено"),
        "run_limited": (500, "Остановлена на пределе страниц (500): остальные страницы сайта "
                             "не проверены; битых ссылок не найдено"),
        "run_failed": (1, "Не удалась: сайт недоступен: Ошибка соединения: хост не найден"),
    }

    def test_rows_after_the_sites(self):
        for name, (pages, ending) in self.CASES.items():
            with self.subTest(name):
                ws = book(name)["Сводка"]
                first = fact_rows_from(ws)
                self.assertEqual(values(ws, first - 1)[0], [""] * 5)
                self.assertEqual([row[:2] for row in values(ws, first)],
                                 self.TIMES + [["Просмотрено страниц", pages], ["Итог", ending]])
                self.assertEqual(ws.max_row, first + 5)

    def test_failed_run_without_records_still_tells(self):
        ws = book("run_failed")["Сводка"]
        self.assertEqual(summary_sites(ws), [])
        self.assertEqual(ws.cell(fact_rows_from(ws), 2).value, "https://site.example/")
        self.assertEqual(ws.cell(fact_rows_from(ws) + 5, 2).value,
                         self.CASES["run_failed"][1])


if __name__ == "__main__":
    FIXTURE = sys.argv.pop(1)
    # A Windows fixture runs under Wine (the runner and its arguments, separated by "|"),
    # where this machine's folders are on drive Z:.
    RUNNER = [a for a in os.environ.get("TARVILON_FIXTURE_RUNNER", "").split("|") if a]
    with tempfile.TemporaryDirectory() as folder:
        FOLDER = folder
        os.environ["TZ"] = "UTC"
        subprocess.run(RUNNER + [FIXTURE, "Z:" + folder if RUNNER else folder], check=True,
                       env=os.environ)
        unittest.main(verbosity=2)
