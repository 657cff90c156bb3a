#!/usr/bin/env python3
"""End-to-end benchmark of a search run over the benchmark corpus.

Times a search run with a fixed pattern set, a run with no patterns (decode
only), and for comparison `xz --format=lzma -dc FILE | grep` for an
equivalent query and `xz --format=lzma -dc FILE > /dev/null`, over the same
files one after the other. Prints the ratios, the search phase's share of the
run, its throughput and the run's peak resident memory.

    bench/search_run.py [--files N] [--megabytes M] [--binary PATH] [--repeat R]
"""
import argparse
import os
import pathlib
import re
import resource
import shlex
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Master gate, then a group with one nested pattern, a group with two, and a
# whole-line wildcard group.
PATTERNS = "\n".join([
    "*the*",
    "*%error%*", "error", "",
    "*", "return", "NULL", "",
    "*#define*", "MAX", "",
    "",
]) + "\n"
GREP_QUERY = ["grep", "-c", "-i", "-e", "error", "-e", "return.*NULL", "-e", "#define.*MAX"]


def child_peak_rss_kib(before):
    now = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return now if now > before else before


def timed(command, stdin_text=None, cwd=None, shell=False, one_processor=False):
    pin = (lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})) if one_processor else None
    start = time.perf_counter()
    result = subprocess.run(command, input=stdin_text, cwd=cwd, shell=shell, text=True,
                            errors="replace", stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            preexec_fn=pin)
    return time.perf_counter() - start, result


def best_of(repeat, run):
    best = None
    for _ in range(repeat):
        elapsed, result = run()
        if best is None or elapsed < best[0]:
            best = (elapsed, result)
    return best


def summary_value(out, label):
    match = re.search(re.escape(label) + r" ([\d,]+) clocks", out)
    return int(match.group(1).replace(",", "")) if match else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--files", type=int, default=16)
    parser.add_argument("--megabytes", type=int, default=24)
    parser.add_argument("--binary", default=str(ROOT / "build" / "app" / "brindlemox"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    corpus = subprocess.run([sys.executable, str(ROOT / "bench" / "corpus.py"), "--files",
                             str(args.files), "--megabytes", str(args.megabytes)],
                            check=True, text=True, stdout=subprocess.PIPE).stdout.strip()
    listing = pathlib.Path(corpus) / "corpus.lst"
    files = listing.read_text().split()
    text_bytes = sum(os.path.getsize(f.replace(".lzma", ".txt")) for f in files)

    with tempfile.TemporaryDirectory() as work:
        rss_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        search_time, search = best_of(args.repeat, lambda: timed(
            [args.binary, str(listing)], PATTERNS, cwd=work))
        peak_rss = child_peak_rss_kib(rss_before)
        decode_time, decode = best_of(args.repeat, lambda: timed(
            [args.binary, str(listing)], "", cwd=work))
        one_search_time, one_search = best_of(args.repeat, lambda: timed(
            [args.binary, str(listing)], PATTERNS, cwd=work, one_processor=True))
        one_decode_time, one_decode = best_of(args.repeat, lambda: timed(
            [args.binary, str(listing)], "", cwd=work, one_processor=True))
    if search.returncode != 0 or decode.returncode != 0:
        print("the search run failed:", search.returncode, decode.returncode)
        return 1
    search_clocks = summary_value(search.stdout, "Total Rough Search time:")
    one_search_clocks = summary_value(one_search.stdout, "Total Rough Search time:")
    one_decode_clocks = summary_value(one_decode.stdout, "Total Rough Upload and Decode time:")
    processors = len(os.sched_getaffinity(0))
    hits = search.stdout.count("\n") - decode.stdout.count("\n")

    quoted = " ".join(shlex.quote(word) for word in GREP_QUERY)
    grep_time, _ = best_of(args.repeat, lambda: timed(
        " ; ".join(f"xz --format=lzma -dc {shlex.quote(f)} | {quoted} >/dev/null" for f in files), shell=True))
    processors_now = len(os.sched_getaffinity(0))
    # The ceiling for decoding on every processor: as many independent
    # `brindlemox d` processes at once, each on its own file.
    listed = " ".join(shlex.quote(f) for f in files)
    parallel_d_time, _ = best_of(args.repeat, lambda: timed(
        f"printf '%s\\n' {listed} | xargs -P {processors_now} -I{{}} "
        f"{shlex.quote(args.binary)} d {{}} /dev/null", shell=True))
    xz_time, _ = best_of(args.repeat, lambda: timed(
        " ; ".join(f"xz --format=lzma -dc {shlex.quote(f)} > /dev/null" for f in files), shell=True))

    mb = text_bytes / 1e6
    print(f"corpus: {len(files)} files, {mb:.0f} MB of text, from {corpus}")
    print(f"search run:               {search_time:7.2f} s  ({mb / search_time:6.1f} MB/s), "
          f"about {hits} lines of hit output")
    print(f"run without patterns:     {decode_time:7.2f} s  ({mb / decode_time:6.1f} MB/s)")
    print(f"xz -dc | grep, per file:  {grep_time:7.2f} s  ({mb / grep_time:6.1f} MB/s)")
    print(f"xz -dc > /dev/null:       {xz_time:7.2f} s  ({mb / xz_time:6.1f} MB/s)")
    print(f"ratio search run / (xz | grep):        {search_time / grep_time:.3f}")
    print(f"ratio run without patterns / xz -dc:   {decode_time / xz_time:.3f}")
    share = search_clocks / 1000 / search_time
    print(f"search phase: {search_clocks} ms, {100 * share:.1f}% of the run, "
          f"{mb / max(search_clocks / 1000, 1e-3):.0f} MB/s of text over the whole phase")
    print(f"peak resident memory of the search run: {peak_rss / 1024:.0f} MiB")
    print(f"-- on one processor (decoding in turn, as without decode-ahead)")
    print(f"search run:               {one_search_time:7.2f} s  ({mb / one_search_time:6.1f} MB/s)")
    print(f"run without patterns:     {one_decode_time:7.2f} s  ({mb / one_decode_time:6.1f} MB/s)")
    print(f"ratio run without patterns / xz -dc:   {one_decode_time / xz_time:.3f}")
    print(f"search phase: {one_search_clocks} ms, {100 * one_search_clocks / 1000 / one_search_time:.1f}%"
          f" of the run")
    one_core = mb / (one_decode_clocks / 1000)
    parallel = min(processors, len(files))
    print(f"-- decode-ahead on {processors} processors, {len(files)} files")
    print(f"wall time, all processors / one: {search_time:.2f} s / {one_search_time:.2f} s"
          f" = {search_time / one_search_time:.3f}")
    print(f"one-core decode speed {one_core:.0f} MB/s; run without patterns reaches "
          f"{mb / decode_time / (parallel * one_core):.3f} of {parallel} x that")
    print(f"{processors_now} independent 'brindlemox d' at once: {parallel_d_time:.2f} s "
          f"({mb / parallel_d_time / (parallel * one_core):.3f} of {parallel} x one core); "
          f"run without patterns / that = {decode_time / parallel_d_time:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
