#!/usr/bin/env python3
"""Makes the file sets of the signature benchmarks.

  make_signature_corpus.py corpus <folder> <files> <total MiB>
      a mix of programs (Mach-O and ELF headers), "#!" scripts and data files of
      varied sizes summing to about the total; a few carry the rules' test marker.
  make_signature_corpus.py tree <folder> <files> <programs>
      a hot-folder tree of small files in nested folders, <programs> of them programs.
  make_signature_corpus.py big <file> <MiB>
      one program file of that size.
"""
import os
import random
import sys

MARKER = b"BRIMVEL-SIGNATURE-TEST-FILE-7F3A9C21-NOT-MALWARE"
MACHO = b"\xcf\xfa\xed\xfe\x07\x00\x00\x01"
ELF = b"\x7fELF\x02\x01\x01\x00"
WORDS = [b"echo", b"curl", b"export", b"PATH", b"if", b"then", b"fi", b"for", b"do", b"done",
         b"open", b"defaults", b"launchctl", b"osascript", b"mkdir", b"cp", b"rm", b"-rf", b"/tmp/x"]


def text(rng, size):
    out = bytearray()
    while len(out) < size:
        line = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 12)))
        out += line + b"\n"
    return bytes(out[:size])


def corpus(folder, files, total_mib):
    rng = random.Random(7)
    os.makedirs(folder, exist_ok=True)
    average = total_mib * 1048576 // files
    noise = os.urandom(8 * 1048576)
    for i in range(files):
        size = max(64, int(rng.expovariate(1.0 / average)))
        size = min(size, 6 * average)
        kind = i % 3
        if kind == 0:
            head = MACHO if i % 2 == 0 else ELF
            start = rng.randrange(0, len(noise) - 1)
            body = (noise[start:] + noise)[: size - len(head)]
            data = head + body
        elif kind == 1:
            data = b"#!/bin/sh\n" + text(rng, size - 10)
        else:
            start = rng.randrange(0, len(noise) - 1)
            data = (noise[start:] + noise)[:size]
        if i % 97 == 0 and kind != 2:
            data = data[: len(data) // 2] + MARKER + data[len(data) // 2:]
        with open(os.path.join(folder, "f%05d" % i), "wb") as f:
            f.write(data)


def tree(folder, files, programs):
    rng = random.Random(11)
    step = max(1, files // programs)
    made = 0
    for i in range(files):
        sub = os.path.join(folder, "d%03d" % (i % 500), "e%02d" % (i % 7))
        if i % 1000 == 0 or not os.path.isdir(sub):
            os.makedirs(sub, exist_ok=True)
        size = rng.randint(200, 4000)
        if i % step == 0 and made < programs:
            data = (MACHO if made % 2 == 0 else b"#!/bin/sh\n") + os.urandom(size)
            made += 1
        else:
            data = text(rng, size)
        with open(os.path.join(sub, "f%06d" % i), "wb") as f:
            f.write(data)


def big(path, mib):
    with open(path, "wb") as f:
        f.write(MACHO)
        chunk = os.urandom(1048576)
        for _ in range(mib):
            f.write(chunk)
        f.truncate(mib * 1048576)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "corpus":
        corpus(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "tree":
        tree(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "big":
        big(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("unknown mode " + mode)
