#!/usr/bin/env python3
"""The report's time against the run it reports: a search run over 300 files
of 4 MiB text (bench/corpus.py, cached), then brindlemox-report over its log,
with and without the decode check. The check decodes every listed file again
on every processor when the run had decode errors (here: the same list with
one damaged file added); after a run that ended "Done successfully" it has
nothing to find but the lines of the hits, so it decodes the files with hits.
The report should take no longer than the run. --baseline names the
brindlemox-report of another build, run interleaved with this one's over
the same logs; --corpus an already built corpus folder (its corpus.lst).

    bench/report_run.py [--files N] [--megabytes M | --corpus DIR] [--repeat R] [--baseline REPORT]
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
# Master pattern, two groups with nested patterns: hits in most files.
ANSWERS = "\n".join(["*the*", "*%error%*", "error", "", "*#define*", "define", "MAX", "", ""]) + "\n"


def timed(command, cwd, stdin=None, stdout=subprocess.DEVNULL):
    started = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - started
    if done.returncode not in (0, 13):
        raise SystemExit(f"{command[0]} ended with status {done.returncode}: {done.stderr.decode()}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--megabytes", type=int, default=4)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--corpus", help="a corpus folder of bench/corpus.py to take instead")
    parser.add_argument("--baseline", help="another build's brindlemox-report, to compare with")
    args = parser.parse_args()
    subprocess.run([ROOT / "scripts/build"], check=True,
                   env={**os.environ, "TARGETS": "brindlemox brindlemox-report"})
    if args.corpus:
        corpus = args.corpus
    else:
        # Level 1 keeps the corpus's encoding short; decoding costs about the same.
        corpus = subprocess.run([sys.executable, str(ROOT / "bench/corpus.py"), "--files", str(args.files),
                                 "--megabytes", str(args.megabytes), "--level", "1"],
                                check=True, text=True, stdout=subprocess.PIPE).stdout.strip()
    listing = pathlib.Path(corpus) / "corpus.lst"
    reports = [("report", BUILD / "report/brindlemox-report")]
    if args.baseline:
        reports.append(("baseline", pathlib.Path(args.baseline)))
    work = pathlib.Path(tempfile.mkdtemp())
    try:
        (work / "answers.in").write_text(ANSWERS)
        entries = listing.read_text().split()
        damaged = bytearray(pathlib.Path(entries[0]).read_bytes())
        damaged[len(damaged) // 2] ^= 0x10
        (work / "damaged.lzma").write_bytes(damaged)
        (work / "damaged.lst").write_text("".join(f"{entry}\n" for entry in entries + [str(work / "damaged.lzma")]))
        size = f"{args.files} files of {args.megabytes} MiB text" if not args.corpus else f"{len(entries)} files of {corpus}"
        print(f"{size}, {os.cpu_count()} processors (best of {args.repeat}):")
        for name, lst in [("clean list", listing), ("with a damaged file", work / "damaged.lst")]:
            runs = []
            checked = {label: [] for label, _ in reports}
            unchecked = {label: [] for label, _ in reports}
            for _ in range(args.repeat):
                with open(work / "answers.in", "rb") as answers, open(work / "run.log", "wb") as log:
                    runs.append(timed([BUILD / "app/brindlemox", str(lst)], work, answers, log))
                for label, program in reports:
                    checked[label].append(timed([program, "run.log", "-a", "answers.in", "-o", "report"], work))
                    unchecked[label].append(timed([program, "run.log", "-a", "answers.in", "-o", "report",
                                                   "--no-check"], work))
            hits = sum(1 for line in open(work / "run.log", "rb") if line[3:4] == b"," and line[11:12] == b" ")
            figures = ", ".join(f"{label} {min(checked[label]):.2f} s (--no-check {min(unchecked[label]):.2f} s)"
                                for label, _ in reports)
            print(f"  {name} ({hits:,} hits): run {min(runs):.2f} s, {figures}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
