"""The page in headless Chromium, opened from file:// as a user opens it.

  browser_test.py cases CHROMIUM PAGE NATIVE_BIN CASES WORKDIR
      Runs every case of the table through window.stagraCook in the page and compares each float
      bit for bit with the native `stagra cook --csv` of the same arguments (compare_with_csv),
      a NaN with any NaN, and checks that bad specs are refused with clear errors.
  browser_test.py screenshot CHROMIUM PAGE WORKDIR
      Takes a screenshot of the page and fails unless the controls, the bars and the plot have
      drawn something across it.
"""
import html
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))


def chromium(executable, workdir, url, *options):
    """Runs Chromium headless on `url` with a fresh profile; the sandbox is left on unless the
    test runs as root, where Chromium refuses to start with it."""
    command = [executable, "--headless=new", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + os.path.join(workdir, "profile"),
               # The module compiles asynchronously; virtual time lets the page finish first.
               "--virtual-time-budget=60000", *options, url]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    if shutil.which(executable) is None:
        sys.exit(f"Chromium is missing: no {executable} to open the page with; install it "
                 "(Debian: apt-get install chromium)")
    run = subprocess.run(command, capture_output=True, text=True, timeout=240)
    if run.returncode != 0:
        sys.exit(f"chromium failed, exit status {run.returncode}:\n{run.stderr}")
    return run.stdout


def special(value):
    """A number as JSON holds it: NaN and the infinities as text, which the runner turns back."""
    if value != value:
        return "NaN"
    if value in (float("inf"), float("-inf")):
        return "Infinity" if value > 0 else "-Infinity"
    return value


def spec_of(arguments):
    """The stagraCook spec of `stagra cook` arguments. Inline numbers are read as the command
    reads them, as doubles (then rounded to floats by the page as by the host); parameter values
    that are no number are item names."""
    spec, inputs = {}, {}
    words = iter(arguments)
    for word in words:
        value = next(words)
        if word == "--cooks":
            spec["cooks"] = int(value)
        elif word == "--par":
            name, text = value.split("=", 1)
            try:
                spec[name] = special(float(text))
            except ValueError:
                spec[name] = text
        elif word == "--input":
            index, text = value.split("=", 1)
            inputs[index] = [[special(float(sample)) for sample in channel.split(",")]
                             for channel in text.split(";")]
        else:
            sys.exit(f"the case table holds an option the test does not know: {word}")
    if inputs:
        spec["inputs"] = inputs
    return spec


def run_cases(executable, page, native, table, workdir):
    for program in ("stagra", "StagraCHOP.so", "compare_with_csv"):
        if not os.path.exists(os.path.join(native, program)):
            sys.exit(f"the native reference {os.path.join(native, program)} is missing: the wasm "
                     "preset builds it (target native_reference)")
    cases = []
    with open(table) as lines:
        for line in lines:
            if line.strip() and not line.startswith("#"):
                name, *arguments = line.split()
                cases.append((name, arguments))
    with open(page) as source:
        page_text = source.read()
    with open(os.path.join(HERE, "case_runner.js")) as source:
        runner = source.read()
    table_json = json.dumps([{"name": name, "spec": spec_of(arguments)} for name, arguments in cases])
    test_page = os.path.join(workdir, "cases.html")
    with open(test_page, "w") as out:
        out.write(page_text.replace("</body>",
                                    '<script type="application/json" id="stagra-cases">' +
                                    table_json.replace("<", "\\u003c") + "</script>\n<script>" +
                                    runner + "</script>\n</body>"))
    dom = chromium(executable, workdir, "file://" + test_page, "--dump-dom")
    found = re.search(r'<pre id="stagra-results">(.*?)</pre>', dom, re.S)
    if not found:
        sys.exit("the page wrote no results: the module did not load, or the runner failed\n" +
                 dom[-2000:])
    results = json.loads(html.unescape(found.group(1)))

    passed, failed = 0, 0
    def report(ok, name, why=""):
        nonlocal passed, failed
        passed += ok
        failed += not ok
        print(("ok      " if ok else "FAILED  ") + name + (": " + why if why else ""))

    for name, arguments in cases:
        csv = os.path.join(workdir, name + ".csv")
        with open(csv, "w") as out:
            stagra = subprocess.run([os.path.join(native, "stagra"), "cook", "--csv", "--plugin",
                                     os.path.join(native, "StagraCHOP.so"), *arguments],
                                    stdout=out, stderr=subprocess.PIPE, text=True)
        result = results.get(name, {"error": "no result"})
        if stagra.returncode != 0:
            report(False, name, "the native stagra failed: " + stagra.stderr.strip())
        elif "output" not in result:
            report(False, name, "stagraCook threw: " + result["error"])
        else:
            host = os.path.join(workdir, name + ".page")
            with open(host, "w") as out:
                out.write(result["output"])
            compare = subprocess.run([os.path.join(native, "compare_with_csv"), csv, host],
                                     capture_output=True, text=True)
            report(compare.returncode == 0, name, compare.stderr.strip())
    for name, result in results.items():
        if name.startswith("refused_"):
            report("refused" in result, name, result.get("error", ""))
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


def png_pixels(path):
    """The RGB(A) rows of an 8-bit, non-interlaced PNG, as Chromium writes screenshots."""
    with open(path, "rb") as source:
        data = source.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, "an unexpected PNG format"
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(chunks)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - size] if x >= size else 0
            b = previous[x]
            c = previous[x - size] if x >= size else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, size, rows


def screenshot(executable, page, workdir):
    shot = os.path.join(workdir, "page.png")
    chromium(executable, workdir, "file://" + os.path.abspath(page), "--window-size=1100,900",
             "--screenshot=" + shot)
    width, height, size, rows = png_pixels(shot)
    # The page's left third holds the controls, the right two thirds the bars and the plot: in
    # each band, something other than its background (its most common colour) must be drawn.
    failed = 0
    for name, (left, right, top, bottom) in {
        "controls": (0, width // 3, height // 8, height * 3 // 4),
        "bars": (width // 3, width, height // 8, height * 3 // 8),
        "plot": (width // 3, width, height * 3 // 8, height * 3 // 4),
    }.items():
        colours = Counter(rows[y][x * size:x * size + 3] for y in range(top, bottom)
                          for x in range(left, right))
        share = 1 - colours.most_common(1)[0][1] / ((right - left) * (bottom - top))
        ok = share > 0.02
        failed += not ok
        print(f"{'ok    ' if ok else 'FAILED'}  {name}: {share:.1%} of its area drawn")
    # Colour tells a page that drew its plots from one that only laid out its text.
    colourful = sum(1 for row in rows[::4] for x in range(0, width, 4)
                    if max(row[x * size:x * size + 3]) - min(row[x * size:x * size + 3]) > 60)
    ok = colourful > 200
    failed += not ok
    print(f"{'ok    ' if ok else 'FAILED'}  colour: {colourful} coloured points sampled")
    print(f"{4 - failed} passed, {failed} failed")
    return 1 if failed else 0


def main():
    mode, *arguments = sys.argv[1:]
    workdir = arguments[-1]
    os.makedirs(workdir, exist_ok=True)
    page = arguments[1]
    if not os.path.exists(page):
        sys.exit(f"the page {page} is missing: the wasm preset builds it with emscripten "
                 "(Debian: apt-get install emscripten)")
    if mode == "cases":
        return run_cases(*arguments)
    if mode == "screenshot":
        return screenshot(*arguments)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
