#!/usr/bin/env python3
"""brindlemox-cluster against one run: overhead and merge throughput.

1. Overhead: one search run of `brindlemox` over the benchmark corpus
   (bench/corpus.py) against `brindlemox-cluster run --engine slurm` over
   the same list on the local one-node Slurm cluster (scripts/slurm-local,
   started and stopped here; root), with 1 shard and with --shards K, on
   the same processors. The difference is split + submit + wait + merge.
2. Merge throughput: `brindlemox-cluster merge` over synthetic shard
   results whose HitFiles hold --hit-megabytes of hits in all (console logs
   of the same size beside them), in MB of HitFiles per second.

    bench/cluster_run.py [--files N] [--megabytes M] [--shards K] [--repeat R]
                         [--hit-megabytes H] [--merge-only]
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
BRINDLEMOX = BUILD / "app" / "brindlemox"
CLUSTER = pathlib.Path(os.environ.get("BRINDLEMOX_CLUSTER", BUILD / "cluster" / "brindlemox-cluster"))

PATTERNS = "\n".join([
    "*the*",
    "*%error%*", "error", "",
    "*", "return", "NULL", "",
    "*#define*", "MAX", "",
    "",
]) + "\n"


def timed(command, **kwargs):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)
    return time.perf_counter() - start, result


def best_of(repeat, run):
    times = []
    for _ in range(repeat):
        elapsed, result = run()
        if result.returncode not in (0, 13):
            sys.exit(f"failed ({result.returncode}): {result.args}\n{result.stderr.decode(errors='replace')}")
        times.append(elapsed)
    return min(times), times


def overhead(args):
    corpus = subprocess.run([sys.executable, str(ROOT / "bench" / "corpus.py"), "--files", str(args.files),
                             "--megabytes", str(args.megabytes)],
                            check=True, text=True, stdout=subprocess.PIPE).stdout.strip()
    listing = pathlib.Path(corpus) / "corpus.lst"
    files = listing.read_text().split()
    mb = sum(os.path.getsize(f.replace(".lzma", ".txt")) for f in files) / 1e6
    start = subprocess.run([str(ROOT / "scripts" / "slurm-local"), "start"], check=True, text=True,
                           stdout=subprocess.PIPE).stdout.strip().splitlines()[-1]
    env = dict(os.environ, SLURM_CONF=start)
    try:
        with tempfile.TemporaryDirectory() as work:
            answers = pathlib.Path(work) / "answers"
            answers.write_text(PATTERNS)
            one, one_all = best_of(args.repeat, lambda: timed([str(BRINDLEMOX), str(listing)], input=PATTERNS.encode(),
                                                           cwd=work))
            print(f"corpus: {len(files)} files, {mb:.0f} MB of text; one run: {one:.2f} s "
                  f"(runs: {', '.join(f'{t:.2f}' for t in one_all)})")
            # The fixed cost, on a list of one small file: split, submit,
            # Slurm's start of the task, the wait and the merge.
            small = pathlib.Path(work) / "small.txt"
            small.write_bytes(pathlib.Path(files[0].replace(".lzma", ".txt")).read_bytes()[:100000])
            subprocess.run([str(BRINDLEMOX), "e", str(small), str(small) + ".lzma"], check=True,
                           stdout=subprocess.DEVNULL)
            tiny = pathlib.Path(work) / "tiny.lst"
            tiny.write_text(f"{small}.lzma\n")
            tiny_one, _ = best_of(args.repeat, lambda: timed([str(BRINDLEMOX), str(tiny)], input=PATTERNS.encode(),
                                                          cwd=work))
            tiny_cluster, tiny_all = best_of(args.repeat, lambda: timed(
                [str(CLUSTER), "run", "--engine", "slurm", "--shards", "1", "--answers", str(answers),
                 "--out", str(pathlib.Path(work) / "tiny"), "--overwrite", str(tiny)], cwd=work, env=env))
            print(f"fixed cost (a list of one 100 kB file): one run {tiny_one:.3f} s, cluster run {tiny_cluster:.3f} s"
                  f" (runs: {', '.join(f'{t:.2f}' for t in tiny_all)})")
            for shards in (1, args.shards):
                out = pathlib.Path(work) / f"cluster-{shards}"
                run = lambda: timed([str(CLUSTER), "run", "--engine", "slurm", "--shards", str(shards),
                                     "--answers", str(answers), "--out", str(out), "--overwrite", str(listing)],
                                    cwd=work, env=env)
                best, all_times = best_of(args.repeat, run)
                merge, _ = best_of(args.repeat, lambda: timed([str(CLUSTER), "merge", str(out)]))
                hit_mb = sum(os.path.getsize(out / f"Brindlemox.hits.pattern{k}.html") for k in range(1, 5)) / 1e6
                print(f"cluster run, {shards:2d} shard(s): {best:.2f} s (runs: {', '.join(f'{t:.2f}' for t in all_times)}),"
                      f" overhead {100 * (best - one) / one:+.1f}% of one run; merge alone {merge:.3f} s"
                      f" for {hit_mb:.1f} MB of HitFiles")
    finally:
        subprocess.run([str(ROOT / "scripts" / "slurm-local"), "stop"], check=False, stdout=subprocess.DEVNULL)


def fake_shards(folder, shards, hit_megabytes):
    """Shard results in the shape a run leaves them, with many hits in group 1."""
    line = b"a hit line of the kind a search finds, with some words in it and \x80\xff bytes, CR\r"
    per_shard = hit_megabytes * 1_000_000 // shards // (len(line) + 1)
    # The run's own head: the merge takes no HitFile that does not start with it.
    head = (b"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
            b"<html><head><title>Brindlemox Hits</title>"
            b"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            b"</head><body style=\"background-image: url(./Brindlemox.gif); color: rgb(0, 200, 221); "
            b"background-color: rgb(35, 35, 35);\"alink=\"#003366\" link=\"#006699\" vlink=\"#003366\">"
            b"<font color=\"#7788AA\" face=\"Courier New, Courier, mono\"><pre>\r\n")
    footer = b"</pre></font></body></html>"
    listing = b"".join(b"f%d.lzma\n" % s for s in range(shards))
    (folder / "list.original").write_bytes(listing)
    (folder / "cluster.manifest").write_text(f"shards {shards}\nlist-size {len(listing)}\nstart-folder /data\n")
    summary = b"".join(b"Total %s: 1 clocks\n" % label for label in [
        b"Rough Upload and Decode time", b"Rough Search time"]) + b"Total time: 1 seconds\n"
    records = (line + b"\n") * per_shard
    for s in range(shards):
        shard = folder / f"shard-{s + 1:04d}"
        shard.mkdir()
        (shard / "list.lst").write_bytes(b"/data/f%d.lzma\n" % s)
        echo = bytearray()
        for number in range(1, per_shard + 1):
            echo += b"%03d,%03d,%03d " % (number // 1000000 % 1000, number // 1000 % 1000, number % 1000)
            echo += line + b"\n"
        log = (b"help\nAllocated memory for DEcoded file in MB: 256\n"
               b"Size of input file with files for Brindlemoxing: 20\n\nInput Master-pattern: "
               b"Processing /data/f%d.lzma ...\n" % s +
               b"Doing SEARCH for Pattern1 at once and flushing hit-sentences ...\n" + bytes(echo) +
               b"Found %d case-insensitive and unexact matches(hits), so far.\n" % per_shard +
               b"\n" + summary + b"Brindlemox: Done successfully.\n")
        (shard / "console.log").write_bytes(log)
        (shard / "Brindlemox.hits.pattern1.html").write_bytes(head + records + footer)
        for k in (2, 3, 4):
            (shard / f"Brindlemox.hits.pattern{k}.html").write_bytes(head)
        (shard / "status").write_text("0\n")


def merge_throughput(args):
    with tempfile.TemporaryDirectory(dir=args.merge_dir) as work:
        folder = pathlib.Path(work)
        fake_shards(folder, args.merge_shards, args.hit_megabytes)
        hit_mb = sum(os.path.getsize(p) for p in folder.glob("shard-*/Brindlemox.hits.*")) / 1e6
        log_mb = sum(os.path.getsize(p) for p in folder.glob("shard-*/console.log")) / 1e6

        def merge():
            # Each merge writes into an empty folder top, as the first one does.
            for name in ["console.log"] + [f"Brindlemox.hits.pattern{k}.html" for k in range(1, 5)]:
                (folder / name).unlink(missing_ok=True)
            return timed([str(CLUSTER), "merge", str(folder)])
        best, all_times = best_of(args.repeat, merge)
        # What the file system takes of plain writes, for scale.
        write_time, _ = timed(["dd", "if=/dev/zero", f"of={folder / 'dd-probe'}", "bs=4M",
                               f"count={int(hit_mb + log_mb) // 4}", "conv=fdatasync" if args.sync else "status=none"])
        print(f"merge of {args.merge_shards} shards in {args.merge_dir}, {hit_mb:.0f} MB of HitFiles and "
              f"{log_mb:.0f} MB of console logs (in the page cache): {best:.2f} s "
              f"(runs: {', '.join(f'{t:.2f}' for t in all_times)}), {hit_mb / best:.0f} MB/s of HitFiles, "
              f"{(hit_mb + log_mb) / best:.0f} MB/s of all input; dd writes the same amount at "
              f"{(hit_mb + log_mb) / write_time:.0f} MB/s there")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=48)
    parser.add_argument("--megabytes", type=int, default=24)
    parser.add_argument("--shards", type=int, default=4)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--hit-megabytes", type=int, default=1000)
    parser.add_argument("--merge-shards", type=int, default=8)
    parser.add_argument("--merge-only", action="store_true")
    parser.add_argument("--merge-dir", default=str(BUILD), help="where the synthetic shards go")
    parser.add_argument("--sync", action="store_true", help="let dd wait for the disk")
    args = parser.parse_args()
    if not args.merge_only:
        overhead(args)
    merge_throughput(args)


if __name__ == "__main__":
    sys.exit(main())
