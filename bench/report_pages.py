#!/usr/bin/env python3
"""How fast the report of a big run opens: a real search run with 10^6 hits
(by default), brindlemox-report over its log, then the index and the first
hit page loaded in headless Chromium (scripts/setup chromium), each several
times. Prints the run's and the report's own time and, per page, the load time the page
itself measures (navigation start to load end) and the browser's whole run. --baseline
names the brindlemox-report of another build, whose report of the same log is timed and
loaded beside this one's.

    bench/report_pages.py [--hits N] [--repeat R] [--keep] [--baseline REPORT]
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--allow-file-access-from-files", "--virtual-time-budget=60000"]
if os.geteuid() == 0:
    FLAGS.append("--no-sandbox")

PROBE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<pre id="result"></pre><iframe id="page" src="%s"></iframe>
<script>
window.addEventListener("load", () => {
  const frame = document.getElementById("page").contentWindow;
  const timing = frame.performance.getEntriesByType("navigation")[0];
  document.getElementById("result").textContent =
      JSON.stringify({load: timing.loadEventEnd - timing.startTime,
                      rows: frame.document.querySelectorAll("tr, li").length});
});
</script></body></html>"""


def load(work, page, run):
    probe = work / f"probe-{run}.html"
    probe.write_text(PROBE % page)
    profile = tempfile.mkdtemp(dir=work)
    started = time.perf_counter()
    dom = subprocess.run(["chromium", *FLAGS, f"--user-data-dir={profile}", "--dump-dom",
                          probe.as_uri()], capture_output=True, text=True, check=True).stdout
    whole = time.perf_counter() - started
    shutil.rmtree(profile)
    found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
    return json.loads(found.group(1).replace("&quot;", '"')), whole


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hits", type=int, default=10**6)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--baseline", help="another build's brindlemox-report, to compare with")
    args = parser.parse_args()
    reports = [("report", BUILD / "report/brindlemox-report")]
    if args.baseline:
        reports.append(("baseline", pathlib.Path(args.baseline)))
    subprocess.run([ROOT / "scripts/setup", "chromium"], check=True)
    subprocess.run([ROOT / "scripts/build"], check=True,
                   env={**os.environ, "TARGETS": "brindlemox brindlemox-report"})
    work = pathlib.Path(tempfile.mkdtemp())
    try:
        text = "".join(f"line {i} where we take the {i % 97}th turn\n" for i in range(args.hits))
        (work / "text.txt").write_text(text)
        subprocess.run([BUILD / "app/brindlemox", "e", "text.txt", "text.lzma"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        (work / "list.lst").write_text("text.lzma\n")
        (work / "answers.in").write_text("\n*take*\n\n\n")
        started = time.perf_counter()
        with open(work / "run.log", "wb") as log, open(work / "answers.in", "rb") as answers:
            subprocess.run([BUILD / "app/brindlemox", "list.lst"], cwd=work, stdin=answers, stdout=log,
                           check=True)
        print(f"brindlemox run with {args.hits:,} hits: {time.perf_counter() - started:.2f} s")
        for label, program in reports:
            started = time.perf_counter()
            subprocess.run([program, "run.log", "--answers", "answers.in", "-o", label], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
            print(f"{label}: brindlemox-report over {args.hits:,} hits: {time.perf_counter() - started:.2f} s")
        for page in ["index.html", "hits/page-0001.html"]:
            for label, _ in reports:
                size = (work / label / page).stat().st_size
                runs = [load(work, f"{label}/{page}", r) for r in range(args.repeat)]
                loads = sorted(result["load"] for result, _ in runs)
                wholes = sorted(whole for _, whole in runs)
                print(f"{label}/{page} ({size / 1024:.0f} KiB, {runs[0][0]['rows']} rows and hits): load "
                      f"{loads[0]:.0f} to {loads[-1]:.0f} ms, whole browser run {wholes[0]:.2f} to "
                      f"{wholes[-1]:.2f} s ({args.repeat} runs)")
    finally:
        if args.keep:
            print("Folder:", work)
        else:
            shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
