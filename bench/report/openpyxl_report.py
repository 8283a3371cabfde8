"""The benchmark's report written with openpyxl: the same result set as bench_data.h, the same
four sheets, styles, widths, heights, merge, frozen panes and filters.

Usage: openpyxl_report.py OUTPUT.xlsx   (prints write_s=... peak_rss_kib=...)
"""

import datetime
import resource
import sys
import time
from urllib.parse import urlsplit

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

BROKEN_RECORDS = 100000
BROKEN_ADDRESSES = 20000
EXTERNAL_RECORDS = 50000
INTERNAL_RECORDS = 50000
INT, EXT = "Внутренняя", "Внешняя"
SITE = "https://example.com"


def page_of(index, per_page):
    return f"https://example.com/section/{index // per_page}/page"


def make_results():
    broken = []
    for i in range(BROKEN_RECORDS):
        address = i % BROKEN_ADDRESSES
        internal = address < BROKEN_ADDRESSES * 3 // 4
        link = (f"https://example.com/missing/{address}" if internal
                else f"https://dead{address % 500}.example.org/page/{address}")
        answered = address % 10 != 0
        broken.append(dict(site=SITE, page=page_of(i, 200), link=link,
                           type=INT if internal else EXT, status=404 if answered else None,
                           error="" if answered else "Ошибка соединения"))
    external = [dict(site=SITE, page=page_of(j, 100),
                     link=f"https://ext{j % 1000}.example.net/article/{j % 5000}", type=EXT,
                     status=200, error="") for j in range(EXTERNAL_RECORDS)]
    internal = [dict(site=SITE, page=page_of(k, 100),
                     link=f"https://example.com/article/{k % 10000}", type=INT, status=200,
                     error="") for k in range(INTERNAL_RECORDS)]
    return broken, external, internal


def text(value):
    return None if value == "" else value


def print_setup(ws, title_rows):
    """Landscape A4, one page wide, the header rows on each page, sheet name and page number below."""
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = 9
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.print_title_rows = title_rows
    ws.oddFooter.left.text = "&A"
    ws.oddFooter.right.text = "Страница &P из &N"


def save_excel(output_path, all_broken, all_external, all_internal):
    TITLE_FONT = Font(name="Segoe UI", size=13, bold=True, color="111827")
    HDR_FONT = Font(name="Segoe UI", size=11, bold=True, color="111827")
    BODY_FONT = Font(name="Segoe UI", size=10, color="111827")
    NO_FILL = PatternFill(fill_type=None)
    HDR_FILL = SUM_FILL = BROKEN_FILL = EXT_FILL = OK_FILL = NO_FILL
    BROKEN_FONT = EXT_FONT = OK_FONT = BODY_FONT
    thin = Side(style="thin", color="E5E7EB")
    border = Border(left=thin, right=thin, top=thin, bottom=thin)
    center = Alignment(horizontal="center", vertical="center", wrap_text=True)
    left = Alignment(horizontal="left", vertical="center", wrap_text=True)

    def apply_hdr(ws, n):
        for col in range(1, n + 1):
            c = ws.cell(row=1, column=col)
            c.fill, c.font, c.border, c.alignment = HDR_FILL, HDR_FONT, border, center

    def set_widths(ws, widths):
        for i, w in enumerate(widths):
            ws.column_dimensions[chr(ord("A") + i)].width = w

    wb = Workbook()
    ws = wb.active
    ws.title = "Сводка"
    set_widths(ws, [44, 20, 20, 20, 20])
    ws.merge_cells("A1:E1")
    ws["A1"] = "Тарвилон — Отчёт по ссылкам · " + datetime.datetime.now().strftime("%d.%m.%Y %H:%M")
    ws["A1"].font, ws["A1"].alignment = TITLE_FONT, center
    ws.row_dimensions[1].height = 32
    ws.row_dimensions[2].height = 24
    print_setup(ws, "1:2")
    for col, h in enumerate(["Сайт", "Битых ссылок", "Уник. битых URL", "Внешних ссылок",
                             "Уник. внешних URL"], 1):
        c = ws.cell(row=2, column=col, value=h)
        c.fill, c.font, c.border, c.alignment = HDR_FILL, HDR_FONT, border, center
    sites = {}
    for r in all_broken:
        s = sites.setdefault(r["site"], [0, set(), 0, set()])
        s[0] += 1
        s[1].add(r["link"])
    for r in all_external:
        s = sites.setdefault(r["site"], [0, set(), 0, set()])
        s[2] += 1
        s[3].add(r["link"])
    for row, site in enumerate(sorted(sites), 3):
        b, bl, e, el = sites[site]
        for col, v in enumerate([site, b, len(bl), e, len(el)], 1):
            c = ws.cell(row=row, column=col, value=v)
            c.fill, c.border, c.font = SUM_FILL, border, BODY_FONT
            c.alignment = left if col == 1 else center

    ws2 = wb.create_sheet("Все ссылки")
    for col, h in enumerate(["Домен", "Ссылка", "Ответ сервера", "Статус", "Тип", "Ошибка",
                             "Перенаправляет на", "Переходов"], 1):
        ws2.cell(row=1, column=col, value=h)
    apply_hdr(ws2, 8)
    seen = {}
    for r in all_broken:
        if r["link"] not in seen:
            response = str(r["status"]) if r["status"] is not None else r["error"]
            seen[r["link"]] = (urlsplit(r["site"]).netloc, r["link"], response, "Битая",
                               r["type"], 0, r["error"])
    for r in all_internal:
        if r["link"] not in seen:
            seen[r["link"]] = (urlsplit(r["site"]).netloc, r["link"], str(r["status"]),
                               "Рабочая", INT, 1, r["error"])
    for r in all_external:
        if r["link"] not in seen:
            seen[r["link"]] = (urlsplit(r["site"]).netloc, r["link"], str(r["status"]),
                               "Рабочая", EXT, 2, r["error"])
    for row, v in enumerate(sorted(seen.values(), key=lambda v: (v[5], v[0], v[1])), 2):
        fill, font = ((BROKEN_FILL, BROKEN_FONT) if v[3] == "Битая" else
                      (EXT_FILL, EXT_FONT) if v[4] == EXT else (OK_FILL, OK_FONT))
        # The bench's links are not redirected: the last two columns are empty.
        for col, value in enumerate(v[:5] + v[6:] + ("", ""), 1):
            c = ws2.cell(row=row, column=col, value=text(value))
            c.fill, c.border, c.font, c.alignment = fill, border, font, left
            c.data_type = "s"
    set_widths(ws2, [28, 66, 20, 14, 14, 28, 58, 12])
    ws2.freeze_panes = "A2"
    ws2.auto_filter.ref = f"A1:H{ws2.max_row}"
    print_setup(ws2, "1:1")

    def link_sheet(wb, title, rows, row_fill, row_font):
        ws = wb.create_sheet(title)
        for col, h in enumerate(["Сайт", "Страница, где найдена ссылка", "Ссылка", "Тип",
                                 "Статус", "Ошибка", "Текст ссылки", "Перенаправляет на",
                                 "Переходов"], 1):
            ws.cell(row=1, column=col, value=h)
        apply_hdr(ws, 9)
        for row, r in enumerate(rows, 2):
            status = "" if r["status"] is None else str(r["status"])
            for col, v in enumerate([r["site"], r["page"], r["link"], r["type"], status,
                                     r["error"], "", "", ""], 1):
                c = ws.cell(row=row, column=col, value=text(v))
                c.fill, c.border, c.font, c.alignment = row_fill, border, row_font, left
                c.data_type = "s"
        set_widths(ws, [28, 48, 58, 12, 10, 28, 36, 58, 12])
        ws.freeze_panes = "A2"
        ws.auto_filter.ref = f"A1:I{ws.max_row}"
        print_setup(ws, "1:1")

    link_sheet(wb, "Битые ссылки", all_broken, BROKEN_FILL, BROKEN_FONT)
    link_sheet(wb, "Внешние ссылки", all_external, EXT_FILL, EXT_FONT)
    wb.save(output_path)


def main():
    broken, external, internal = make_results()
    start = time.monotonic()
    save_excel(sys.argv[1], broken, external, internal)
    took = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"write_s={took:.3f} peak_rss_kib={peak}")


if __name__ == "__main__":
    main()
