#!/usr/bin/env python3
"""End-to-end benchmark of whole search runs, against ugrep -z as a peer.

Each scenario times brindlemox and its peer over the same files, best of
--repeat runs each, and prints the ratio of the two wall times and the peak
resident memory of each (the process's own, from wait4). The corpora come
from bench/corpus.py and are encoded once and cached in build/bench-corpus/.

Scenarios:
  8x40-simple    8 files of 40 MB text, one group with one nested pattern
  8x40-heavy     the same files, four groups of three nested patterns each
  2000-small     2000 files of 10-50 KB text, the simple set
  250-heavy      one 250 MB file, the heavy set, against the same run
                 without patterns (and against ugrep -z for reference)
  250-decode     one 250 MB file without patterns, against `brindlemox d`
                 to /dev/null

The peer's query is the nearest ugrep has to the pattern set (ugrep prints
each matching line once, where brindlemox prints a line once per group that
it hits):
  simple: ugrep -z '[^A-Za-z]error[^A-Za-z]'   for the main pattern "*%error%*"
          with the nested pattern "error" (the master gate "*the*" passes
          every file of the corpus; ugrep has no gate)
  heavy:  ugrep -z -F --bool '(error return if)|(define MAX _)|(the of and)|
          (int char const)'   for the four groups' nested patterns (their
          main patterns "*", "*#define*", "*%the%*" and "*(*)*" left out);
          ugrep's --bool queries are slow, so the heavy scenarios also show
          ugrep -z -F -e error -e define -e the -e int, the lines that hold
          some group's first nested pattern (a superset of the hits)
Both programs write their output to a file.

    bench/search_run.py [--scenario NAME ...] [--binary PATH] [--repeat R] [--processors P]

--processors P runs every command on the first P processors only.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Answers to the prompts: the master pattern, then each group's main pattern
# and nested patterns, an empty answer ending a group's nested patterns.
SIMPLE = "\n".join(["*the*", "*%error%*", "error", "", ""]) + "\n"
HEAVY = "\n".join([
    "*the*",
    "*", "error", "return", "if",
    "*#define*", "define", "MAX", "_",
    "*%the%*", "the", "of", "and",
    "*(*)*", "int", "char", "const",
]) + "\n"
NO_PATTERNS = ""
UGREP_SIMPLE = ["ugrep", "-z", "[^A-Za-z]error[^A-Za-z]"]
UGREP_HEAVY = ["ugrep", "-z", "-F", "--bool",
               "(error return if)|(define MAX _)|(the of and)|(int char const)"]
UGREP_FIRST_NESTED = ["ugrep", "-z", "-F", "-e", "error", "-e", "define", "-e", "the", "-e", "int"]

CORPORA = {
    "8x40": ["--files", "8", "--megabytes", "40"],
    "2000-small": ["--files", "2000", "--kilobytes", "10-50"],
    # One file encodes on one processor only: level 1 keeps that to ~20 s.
    "1x250": ["--files", "1", "--megabytes", "250", "--level", "1"],
}


def corpus(name):
    folder = subprocess.run([sys.executable, str(ROOT / "bench" / "corpus.py")] + CORPORA[name],
                            check=True, text=True, stdout=subprocess.PIPE).stdout.strip()
    listing = pathlib.Path(folder) / "corpus.lst"
    return listing, listing.read_text().split()


def run_once(command, answers, cwd, processors):
    """Wall seconds and peak resident KiB of one run; output to a file."""
    with tempfile.TemporaryFile("w+") as stdin, open(os.path.join(cwd, "out"), "wb") as out:
        stdin.write(answers)
        stdin.seek(0)
        pin = (lambda: os.sched_setaffinity(0, processors)) if processors else None
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=stdin, stdout=out, stderr=subprocess.DEVNULL, cwd=cwd,
                                 preexec_fn=pin)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode not in (0, 13):
        raise SystemExit(f"{command[0]} failed with status {child.returncode}")
    return elapsed, usage.ru_maxrss


def best_of(repeat, command, answers, cwd, processors):
    runs = [run_once(command, answers, cwd, processors) for _ in range(repeat)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def report(name, ours, peer, peer_name):
    (t, rss), (pt, prss) = ours, peer
    print(f"{name:13s} brindlemox {t:7.2f} s {rss / 1024:7.0f} MiB | {peer_name:22s} {pt:7.2f} s "
          f"{prss / 1024:7.0f} MiB | time ratio {t / pt:.3f}, memory ratio {rss / max(prss, 1):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scenario", action="append",
                        choices=["8x40-simple", "8x40-heavy", "2000-small", "250-heavy", "250-decode"])
    parser.add_argument("--binary", default=str(ROOT / "build" / "app" / "brindlemox"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--processors", type=int, default=0)
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    scenarios = args.scenario or ["8x40-simple", "8x40-heavy", "2000-small", "250-heavy", "250-decode"]
    processors = set(sorted(os.sched_getaffinity(0))[:args.processors]) if args.processors else None
    print(f"on {len(processors or os.sched_getaffinity(0))} processors, best of {args.repeat}; "
          f"memory is the peak resident set")

    with tempfile.TemporaryDirectory() as work:
        def ours(listing, answers):
            return best_of(args.repeat, [args.binary, str(listing)], answers, work, processors)

        def peer(command, files):
            return best_of(args.repeat, command + files, "", work, processors)

        for scenario in scenarios:
            if scenario.startswith("8x40"):
                listing, files = corpus("8x40")
            elif scenario == "2000-small":
                listing, files = corpus("2000-small")
            else:
                listing, files = corpus("1x250")
            if scenario in ("8x40-simple", "2000-small"):
                report(scenario, ours(listing, SIMPLE), peer(UGREP_SIMPLE, files), "ugrep -z")
            elif scenario == "8x40-heavy":
                heavy = ours(listing, HEAVY)
                report(scenario, heavy, peer(UGREP_HEAVY, files), "ugrep -z --bool")
                report("", heavy, peer(UGREP_FIRST_NESTED, files), "ugrep -z -F -e ...")
            elif scenario == "250-heavy":
                heavy = ours(listing, HEAVY)
                report(scenario, heavy, ours(listing, NO_PATTERNS), "run without patterns")
                report("", heavy, peer(UGREP_HEAVY, files), "ugrep -z --bool")
                report("", heavy, peer(UGREP_FIRST_NESTED, files), "ugrep -z -F -e ...")
            else:
                decode = best_of(args.repeat, [args.binary, "d", files[0], "/dev/null"], "", work, processors)
                report(scenario, ours(listing, NO_PATTERNS), decode, "brindlemox d")
    return 0


if __name__ == "__main__":
    sys.exit(main())
