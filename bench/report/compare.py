"""Runs the report benchmark in C++ (report_bench) and in openpyxl side by side and prints the
wall time and peak memory of each.

Usage: /usr/bin/python3 compare.py PATH_TO_REPORT_BENCH [OUTPUT_FOLDER]
Exits 1 when the C++ writer is not at least 15 times faster or peaks at 100 MB or more.
"""

import os
import subprocess
import sys
import tempfile
import time

MIN_SPEEDUP = 15
MAX_PEAK_MIB = 100


def run(command):
    """(wall seconds, peak RSS in MiB, the child's own line) of one child process."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed")
    return wall, usage.ru_maxrss / 1024, output.strip()


def main():
    bench = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as scratch:
        folder = sys.argv[2] if len(sys.argv) > 2 else scratch
        cpp = run([bench, os.path.join(folder, "report_cpp.xlsx")])
        py = run([sys.executable, os.path.join(here, "openpyxl_report.py"),
                  os.path.join(folder, "report_openpyxl.xlsx")])
    print("200,000 records (100,000 broken over 20,000 addresses, 50,000 external, 50,000 internal)")
    print(f"{'writer':<12}{'wall s':>10}{'peak MiB':>12}   own measure")
    for name, (wall, peak, own) in (("tarvilon", cpp), ("openpyxl", py)):
        print(f"{name:<12}{wall:>10.2f}{peak:>12.1f}   {own}")
    speedup = py[0] / cpp[0]
    print(f"speed-up {speedup:.1f}x (target >= {MIN_SPEEDUP}x), "
          f"tarvilon peak {cpp[1]:.1f} MiB (target < {MAX_PEAK_MIB} MiB)")
    ok = speedup >= MIN_SPEEDUP and cpp[1] < MAX_PEAK_MIB
    print("targets met" if ok else "TARGETS MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
