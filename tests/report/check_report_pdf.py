"""Prints the fixture's wrapping workbook through LibreOffice and checks that rows hold their
wrapped lines: no two words overprint each other, and each long text stands whole in its
column, below the row above it and above the row after it. Prints the workbook of a
5,000-character site too: "Сводка" shows it from its beginning, host and all, in its site row
and in its "Адрес сайта" row.

Usage: check_report_pdf.py PATH_TO_REPORT_FIXTURE
Exits 77 (skipped) where soffice or pdftotext is missing: `tools/setup.sh report-pdf` installs
them.
"""

import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
# The occurrence sheet "Битые ссылки", the third page of the PDF (each sheet fits on one).
PAGE = 3
# Word boxes overlapping by more than this, both ways, overprint; a wrapped cell's own lines
# touch by less than a point.
OVERLAP = 2.0


def words_of(pdf):
    out = subprocess.run(["pdftotext", "-bbox", "-f", str(PAGE), "-l", str(PAGE), pdf, "-"],
                         check=True, capture_output=True, text=True).stdout
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>'
    return [(float(a), float(b), float(c), float(d), html.unescape(t))
            for a, b, c, d, t in re.findall(pattern, out)]


def find(words, text):
    hits = [w for w in words if w[4] == text]
    if len(hits) != 1:
        sys.exit(f"FAIL: {text!r} found {len(hits)} times")
    return hits[0]


def text_between(words, left, right, top, bottom):
    """The words whose boxes lie in the column from `left` to `right` and between `top` and
    `bottom`, in reading order, joined without spaces (the texts checked have none)."""
    inside = [w for w in words
              if w[0] >= left - 1 and w[2] <= right + 1 and w[1] >= top - 1 and w[3] <= bottom + 1]
    return "".join(w[4] for w in sorted(inside, key=lambda w: (round(w[1]), w[0])))


def main():
    fixture = sys.argv[1]
    soffice = shutil.which("soffice")
    if not soffice or not shutil.which("pdftotext"):
        print("skipped: soffice or pdftotext is not installed (tools/setup.sh report-pdf)")
        return SKIPPED
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, TZ="UTC")
        subprocess.run([fixture, folder], check=True, env=env)
        # A profile of its own, so that another office running on the machine is no obstacle.
        subprocess.run([soffice, f"-env:UserInstallation=file://{folder}/profile", "--headless",
                        "--convert-to", "pdf", "--outdir", folder,
                        os.path.join(folder, "wrapping.xlsx"),
                        os.path.join(folder, "long_site.xlsx")],
                       check=True, capture_output=True, timeout=300)
        words = words_of(os.path.join(folder, "wrapping.pdf"))
        long_site_text = subprocess.run(["pdftotext", os.path.join(folder, "long_site.pdf"), "-"],
                                        check=True, capture_output=True, text=True).stdout

    for i, a in enumerate(words):
        for b in words[i + 1:]:
            across = min(a[2], b[2]) - max(a[0], b[0])
            down = min(a[3], b[3]) - max(a[1], b[1])
            if across > OVERLAP and down > OVERLAP:
                failures.append(f"{a[4]!r} and {b[4]!r} overprint each other")

    header = find(words, "Ссылка")
    after_long = find(words, "https://example.com/AFTER-LONG")
    after_lines = find(words, "https://example.com/AFTER-LINES")
    last = find(words, "https://example.com/LAST-ROW")
    page_left = find(words, "https://example.com/after-long")[0]
    link_left = after_long[0]
    type_left = min(w[0] for w in words if w[4] == "Внутренняя")

    long_link = "https://example.com/catalog"
    while len(long_link) < 330:
        long_link += f"/section-{len(long_link)}?item=value"
    long_link = long_link[:330]
    expected = [
        ("the 330-character link", link_left, type_left, header[3], after_long[1], long_link),
        ("the Cyrillic page", page_left, link_left, after_long[3], after_lines[1],
         "https://example.com/" + "страница/" * 12),
        ("the page of capitals", page_left, link_left, after_lines[3], last[1],
         "https://example.com/" + "W" * 200),
    ]
    for name, left, right, top, bottom, text in expected:
        shown = text_between(words, left, right, top, bottom)
        if shown != text:
            failures.append(f"{name} is not whole between the rows around it: {shown!r}")
    lines = [w for w in words if w[4].startswith("Строка") or w[4] in ("один", "два", "три",
                                                                       "четыре")]
    if not all(after_long[3] < w[1] and w[3] < after_lines[1] for w in lines):
        failures.append("the 4-line error leaves its row")

    # Only the long site begins so; a row too short for a text shows its middle instead.
    site_start = "https://long-host.example/section-26/"
    starts = [line for line in long_site_text.splitlines() if line.startswith(site_start)]
    if len(starts) != 2:
        failures.append(f"the 5,000-character site shows its beginning {len(starts)} times, "
                        "not in its site row and its \"Адрес сайта\" row")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"ok: {len(words)} words, none overprinting; every long text whole in its row")
    return 0


if __name__ == "__main__":
    sys.exit(main())
