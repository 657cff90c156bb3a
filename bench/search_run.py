#!/usr/bin/env python3
"""End-to-end benchmark of whole search runs, against ugrep -z as a peer.

Each scenario times brindlemox and its peers over the same files, best of
--repeat rounds that run every command once each (interleaved, so that the
shared machine's busy spells weigh on all of them alike), and prints each
peer's wall time against ours, the peak resident memory of each (the
process's own, from wait4), and ours against the decode-alone
limit: the same files decoded by `brindlemox d FILE /dev/null`, side by side
on as many processors (`xargs -P N`), which no run over them can beat (for
the 2000 small files it is mostly the time to start 2000 processes). The
whole table is made on all processors and again on the first two (taskset -c
0-1); --processors P makes one table on the first P. The corpora come from
bench/corpus.py and are encoded once and cached (BRINDLEMOX_BENCH_CORPUS
names a shared cache).

Scenarios:
  8x40-simple    8 files of 40 MB text, one group with one nested pattern
  8x40-heavy     the same files, four groups of three nested patterns each
  2000-small     2000 files of 10-50 KB text, the simple set
  2000-terminal  the same, the answers typed on a pseudo-terminal (the
                 program's terminal: Esc is watched, the progress line drawn
                 on standard error) with standard output to a file, against
                 the run with the answers piped
  250-heavy      one 250 MB file, the heavy set, against the same run
                 without patterns (and against ugrep -z for reference)
  250-decode     one 250 MB file without patterns, against `brindlemox d`
                 to /dev/null

The peers' queries are the nearest they have to the pattern set (they print
each matching line once, where brindlemox prints a line once per group that
it hits); every ugrep and rg query takes -a, without which they stop reading
a file at a NUL byte:
  simple: ugrep -z -a '[^A-Za-z]error[^A-Za-z]'   for the main pattern "*%error%*"
          with the nested pattern "error" (the master gate "*the*" passes
          every file of the corpus; the peers have no gate)
  heavy:  rg -z -a -c -F -e error -e define -e the -e int, xz -dc | grep -F
          -c with the same patterns, and ugrep -z -a -F with them: the lines
          that hold some group's first nested pattern (a superset of the
          hits); ugrep -z -a -P with the four groups' exact form (every
          nested pattern by a lookahead, the main patterns, at most 960 bytes
          and no '<' or '>').
All of them write their output to a file. The peers come with
`scripts/setup ugrep ripgrep`.

    bench/search_run.py [--scenario NAME ...] [--binary PATH] [--baseline PATH] [--repeat R]
                        [--processors P]

--processors P makes one table, with every command on the first P
processors only. --baseline PATH adds a line per scenario with the same run
of another build, for figures before and after a change.
"""
import argparse
import fcntl
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import termios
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
UGREP_SIMPLE = ["ugrep", "-z", "-a", "[^A-Za-z]error[^A-Za-z]"]
FIRST_NESTED = ["-e", "error", "-e", "define", "-e", "the", "-e", "int"]
UGREP_FIRST_NESTED = ["ugrep", "-z", "-a", "-F"] + FIRST_NESTED
RG_FIRST_NESTED = ["rg", "-z", "-a", "-c", "-F"] + FIRST_NESTED
# A line is a hit of a group when it holds every nested pattern and matches
# the main pattern whole (case-insensitive), is at most 960 bytes long and
# holds neither '<' nor '>'.
UGREP_EXACT = ["ugrep", "-z", "-a", "-P",
               r"^(?=[^<>]{0,960}$)(?:(?=.*error)(?=.*return)(?=.*if)"
               r"|(?=.*define)(?=.*MAX)(?=.*_)(?i:(?=.*#define))"
               r"|(?=.*the)(?=.*of)(?=.*and)(?i:(?=(?:.*[^a-z])?the(?:[^a-z]|$)))"
               r"|(?=.*int)(?=.*char)(?=.*const)(?=.*\(.*\)))"]
SCENARIOS = ["8x40-simple", "8x40-heavy", "2000-small", "2000-terminal", "250-heavy", "250-decode"]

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


def finished(child, elapsed, usage, status):
    child.returncode = os.waitstatus_to_exitcode(status)
    # Ours ends with 13 when a file did not decode cleanly; grep -c and the
    # peers end with 1 when they found nothing.
    ours = os.path.basename(str(child.args[0])).startswith("brindlemox")
    if child.returncode not in ((0, 13) if ours else (0, 1)):
        raise SystemExit(f"{child.args[0]} failed with status {child.returncode}")
    return elapsed, usage.ru_maxrss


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
        return finished(child, time.perf_counter() - start, usage, status)


def run_on_terminal(command, answers, cwd, processors):
    """The same with a pseudo-terminal as the program's terminal, standard
    input and standard error; the answers are typed on it."""
    master, slave = os.openpty()

    def become_terminal_user():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)  # the new session's controlling terminal
        if processors:
            os.sched_setaffinity(0, processors)

    with open(os.path.join(cwd, "out"), "wb") as out:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=slave, stdout=out, stderr=slave, cwd=cwd, start_new_session=True,
                                 preexec_fn=become_terminal_user)
        os.close(slave)
        os.write(master, answers.encode())
        # The echo and the progress line are read away, as a terminal would.
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                break
            if select.select([master], [], [], 0.05)[0]:
                try:
                    os.read(master, 65536)
                except OSError:
                    pass
        elapsed = time.perf_counter() - start
    os.close(master)
    return finished(child, elapsed, usage, status)


def interleaved(repeat, runs):
    """Each run's best wall time and its peak memory over `repeat` rounds, a
    round running every one of them once: on a shared, noisy machine a busy
    spell then weighs on all of them alike instead of on one."""
    best = {}
    for _ in range(repeat):
        for name, run in runs.items():
            elapsed, rss = run()
            if name in best:
                elapsed, rss = min(elapsed, best[name][0]), max(rss, best[name][1])
            best[name] = (elapsed, rss)
    return best


def decode_alone_command(binary, files, count):
    """What no run over the files can beat: the files decoded side by side
    on `count` processors, each by `brindlemox d FILE /dev/null` (its answers
    are the file names)."""
    return ["xargs", "-P", str(count), "-I{}", binary, "d", "{}", "/dev/null"], "\n".join(files) + "\n"


def xz_grep(files, count):
    """xz -dc of every file, side by side, piped to one grep -F -c."""
    patterns = " ".join(FIRST_NESTED)
    listing = " ".join(files)
    return ["sh", "-c", f"printf '%s\\n' {listing} | xargs -P {count} -n 1 xz -dc | grep -a -c -F {patterns}"]


def report(name, ours, peer, peer_name, alone=None):
    (t, rss), (pt, prss) = ours, peer
    limit = f" | ours ÷ decode alone {t / alone:4.2f} ({alone:5.2f} s)" if alone else ""
    print(f"{name:13s} brindlemox {t:7.2f} s {rss / 1024:7.0f} MiB | {peer_name:22s} {pt:7.2f} s "
          f"{prss / 1024:7.0f} MiB | theirs ÷ ours {pt / t:.3f}, memory ratio {rss / max(prss, 1):.2f}{limit}",
          flush=True)


def table(args, scenarios, processors, work):
    count = len(processors or os.sched_getaffinity(0))
    print(f"on {count} processors, best of {args.repeat} interleaved rounds; memory is the peak resident set",
          flush=True)

    def ours(listing, answers, runner=run_once, binary=args.binary):
        return lambda: runner([binary, str(listing)], answers, work, processors)

    def peer(command, files):
        return lambda: run_once(command + files, "", work, processors)

    for scenario in scenarios:
        name = "8x40" if scenario.startswith("8x40") else "2000-small" if scenario.startswith("2000") else "1x250"
        listing, files = corpus(name)
        alone_command, alone_answers = decode_alone_command(args.binary, files, count)
        # The scenario's runs, timed round by round beside the decode-alone
        # limit and the baseline.
        runs = {"alone": lambda: run_once(alone_command, alone_answers, work, processors)}
        if scenario in ("8x40-simple", "2000-small"):
            answers, runner = SIMPLE, run_once
            runs["ours"] = ours(listing, SIMPLE)
            runs["ugrep -z -a"] = peer(UGREP_SIMPLE, files)
        elif scenario == "2000-terminal":
            answers, runner = SIMPLE, run_on_terminal
            runs["ours"] = ours(listing, SIMPLE, run_on_terminal)
            runs["answers piped"] = ours(listing, SIMPLE)
            runs["ugrep -z -a"] = peer(UGREP_SIMPLE, files)
        elif scenario in ("8x40-heavy", "250-heavy"):
            answers, runner = HEAVY, run_once
            runs["ours"] = ours(listing, HEAVY)
            if scenario == "250-heavy":
                runs["run without patterns"] = ours(listing, NO_PATTERNS)
            runs["rg -z -a -c -F -e ..."] = peer(RG_FIRST_NESTED, files)
            runs["xz -dc | grep -F -e ..."] = peer(xz_grep(files, count), [])
            runs["ugrep -z -a -F -e ..."] = peer(UGREP_FIRST_NESTED, files)
            runs["ugrep -z -a -P (exact)"] = peer(UGREP_EXACT, files)
        else:
            answers, runner = NO_PATTERNS, run_once
            runs["ours"] = ours(listing, NO_PATTERNS)
            runs["brindlemox d"] = peer([args.binary, "d", files[0], "/dev/null"], [])
        if args.baseline:
            runs["baseline binary"] = ours(listing, answers, runner, args.baseline)
        best = interleaved(args.repeat, runs)
        limit = best["alone"][0]
        label = scenario
        for peer_name in runs:
            if peer_name in ("alone", "ours"):
                continue
            report(label, best["ours"], best[peer_name], peer_name, limit if label else None)
            label = ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scenario", action="append", choices=SCENARIOS)
    parser.add_argument("--binary", default=str(ROOT / "build" / "app" / "brindlemox"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--processors", type=int, default=0)
    parser.add_argument("--baseline", help="another brindlemox binary (an earlier build) run beside each scenario")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    scenarios = args.scenario or SCENARIOS
    available = sorted(os.sched_getaffinity(0))
    if args.processors:
        tables = [set(available[:args.processors])]
    else:
        tables = [None, set(available[:2])]
    with tempfile.TemporaryDirectory() as work:
        for processors in tables:
            table(args, scenarios, processors, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
