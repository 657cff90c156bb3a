#!/usr/bin/env python3
"""Builds the benchmark corpus once and caches it.

Real text from what the machine has (C headers, manual pages, package
documentation), cut into files of a given size and encoded with
`xz --format=lzma -5` (or the level given), several files at a time. Nothing
of it is committed.

    bench/corpus.py [--files N] [--megabytes M | --kilobytes LOW-HIGH] [--level L] [--dir DIR]
                    [--text-only]

--kilobytes gives files of LOW to HIGH KiB of text, sizes spread evenly over
the range, for runs over many small files. A single big file encodes on one
processor only (about 1 MB/s at level 5), so such a file takes a lower level.

prints the folder that holds text-NN.txt, text-NN.lzma and corpus.lst; with
--text-only (the matching benchmarks' plain text) only text-NN.txt.
"""
import argparse
import concurrent.futures
import gzip
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = ["/usr/include", "/usr/share/man", "/usr/share/doc"]


def text_files():
    for top in SOURCES:
        for folder, _, names in sorted(os.walk(top)):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                yield path


def read_text(path):
    try:
        if path.endswith(".gz"):
            with gzip.open(path, "rb") as f:
                data = f.read()
        else:
            with open(path, "rb") as f:
                data = f.read(4 << 20)
    except (OSError, EOFError, gzip.BadGzipFile):
        return b""
    # Keep only what looks like text.
    if b"\0" in data[:4096]:
        return b""
    return data


def build(folder, sizes, level, text_only=False):
    folder.mkdir(parents=True, exist_ok=True)
    stamp = folder / f"corpus-{folder.name}.done"
    text_stamp = folder / f"text-{folder.name}.done"
    lst = folder / "corpus.lst"
    if stamp.exists():
        # The list names the files by absolute path: a cache that was moved
        # names them where they are now.
        names = [pathlib.Path(line).name for line in lst.read_text().splitlines()]
        lst.write_text("".join(f"{folder.resolve() / name}\n" for name in names))
        return folder
    if text_only and text_stamp.exists():
        return folder
    files = len(sizes)
    # Deal the text out in 1 MiB blocks (smaller for small files), round
    # robin, so that every file has the same mix of sources and costs about
    # the same to decode.
    block = min([1 << 20] + sizes)
    chunks = [bytearray() for _ in range(files)]
    pending = bytearray()
    sources = text_files()
    turn = 0
    while any(len(chunk) < size for chunk, size in zip(chunks, sizes)):
        while len(pending) < block:
            path = next(sources, None)
            if path is None:
                sources = text_files()  # small machine: go round again
                path = next(sources)
            pending += read_text(path)
        if len(chunks[turn]) < sizes[turn]:
            chunks[turn] += pending[:block]
        del pending[:block]
        turn = (turn + 1) % files
    plains = []
    for index, chunk in enumerate(chunks):
        plain = folder / f"text-{index:02d}.txt"
        plain.write_bytes(chunk[:sizes[index]])
        plains.append(plain)
    text_stamp.write_text("ok\n")
    if text_only:
        return folder

    def encode(plain):
        target = plain.with_suffix(".lzma")
        with open(target, "wb") as out:
            subprocess.run(["xz", "--format=lzma", f"-{level}", "-c", str(plain)], stdout=out, check=True)
        return target

    workers = max(1, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        encoded = list(pool.map(encode, plains))
    lst.write_text("".join(f"{path}\n" for path in encoded))
    stamp.write_text("ok\n")
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--files", type=int, default=16)
    parser.add_argument("--megabytes", type=int, default=24)
    parser.add_argument("--kilobytes", help="LOW-HIGH: small files of LOW to HIGH KiB")
    parser.add_argument("--level", type=int, default=5)
    parser.add_argument("--text-only", action="store_true", help="write the plain text files, encode nothing")
    parser.add_argument("--dir", default=os.environ.get("BRINDLEMOX_BENCH_CORPUS",
                                                        str(ROOT / "build" / "bench-corpus")))
    args = parser.parse_args()
    if args.kilobytes:
        low, high = (int(k) for k in args.kilobytes.split("-"))
        sizes = [(low + (high - low) * i // max(1, args.files - 1)) << 10 for i in range(args.files)]
        name = f"{args.files}x{low}-{high}k"
    else:
        sizes = [args.megabytes << 20] * args.files
        name = f"{args.files}x{args.megabytes}"
    if args.level != 5:
        name += f"-level{args.level}"
    print(build(pathlib.Path(args.dir) / name, sizes, args.level, args.text_only))


if __name__ == "__main__":
    sys.exit(main())
