#!/usr/bin/env python3
"""Builds the benchmark corpus once and caches it.

Real text from what the machine has (C headers, manual pages, package
documentation), cut into files of a given size and encoded with
`xz --format=lzma -5`, several files at a time. Nothing of it is committed.

    bench/corpus.py [--files N] [--megabytes M] [--dir DIR] [--text-only]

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


def build(folder, files, megabytes, text_only):
    folder.mkdir(parents=True, exist_ok=True)
    text_stamp = folder / f"text-{files}x{megabytes}.done"
    stamp = folder / f"corpus-{files}x{megabytes}.done"
    lst = folder / "corpus.lst"
    if stamp.exists() or (text_only and text_stamp.exists()):
        return folder
    size = megabytes << 20
    # Deal the text out in 1 MiB blocks, round robin, so that every file has
    # the same mix of sources and costs about the same to decode.
    block = 1 << 20
    chunks = [bytearray() for _ in range(files)]
    pending = bytearray()
    sources = text_files()
    turn = 0
    while len(chunks[-1]) < size:
        while len(pending) < block:
            path = next(sources, None)
            if path is None:
                sources = text_files()  # small machine: go round again
                path = next(sources)
            pending += read_text(path)
        if len(chunks[turn]) < size:
            chunks[turn] += pending[:block]
        del pending[:block]
        turn = (turn + 1) % files
    plains = []
    for index, chunk in enumerate(chunks):
        plain = folder / f"text-{index:02d}.txt"
        plain.write_bytes(chunk[:size])
        plains.append(plain)
    text_stamp.write_text("ok\n")
    if text_only:
        return folder

    def encode(plain):
        target = plain.with_suffix(".lzma")
        with open(target, "wb") as out:
            subprocess.run(["xz", "--format=lzma", "-5", "-c", str(plain)], stdout=out, check=True)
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
    parser.add_argument("--dir", default=os.environ.get("BRINDLEMOX_BENCH_CORPUS",
                                                        str(ROOT / "build" / "bench-corpus")))
    parser.add_argument("--text-only", action="store_true", help="write the plain text files, encode nothing")
    args = parser.parse_args()
    folder = pathlib.Path(args.dir) / f"{args.files}x{args.megabytes}"
    print(build(folder, args.files, args.megabytes, args.text_only))


if __name__ == "__main__":
    sys.exit(main())
