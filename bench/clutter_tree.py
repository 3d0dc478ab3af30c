#!/usr/bin/env python3
"""Generates the Clutter benchmarks' trees.

  clutter_tree.py duplicates <dir> [total MiB]   true duplicates, equal sizes with different
                                                   heads, equal heads with different tails and
                                                   hard links; every file at least 1 MiB
  clutter_tree.py home <dir> [files]             a home of small files under the six folders
                                                   the large scan walks, with a few large ones

The same arguments give the same tree.
"""
import os
import random
import sys

MIB = 1024 * 1024


def block(rng, size):
    # Cheap pseudo-random content: a random 64 KiB pattern repeated, with the file's own
    # 16-byte prefix so that no two generated contents agree by accident.
    pattern = rng.randbytes(65536)
    data = bytearray((pattern * (size // 65536 + 1))[:size])
    data[:16] = rng.randbytes(16)
    return data


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def duplicates(root, total_mib):
    rng = random.Random(7)
    written = 0
    n = 0
    folders = ["Documents/Projects", "Documents/Archive", "Desktop", "Downloads", "Pictures/Trips",
               "Movies/Clips", "Music/Mixes"]
    while written < total_mib * MIB:
        n += 1
        size = rng.randint(1 * MIB, 6 * MIB)
        kind = n % 4
        if kind == 0:
            # True duplicates: two or three copies.
            data = block(rng, size)
            for c in range(rng.choice([2, 3])):
                write(os.path.join(root, folders[(n + c) % len(folders)], f"dup{n}-{c}.bin"), data)
                written += size
        elif kind == 1:
            # Equal sizes, different heads.
            for c in range(2):
                write(os.path.join(root, folders[(n + c + 1) % len(folders)], f"head{n}-{c}.bin"), block(rng, size))
                written += size
        elif kind == 2:
            # Equal heads (well past 64 KiB), different tails.
            data = block(rng, size)
            other = bytearray(data)
            other[-1] ^= 0xFF
            write(os.path.join(root, folders[n % len(folders)], f"tail{n}-a.bin"), data)
            write(os.path.join(root, folders[(n + 2) % len(folders)], f"tail{n}-b.bin"), other)
            written += 2 * size
        else:
            # Hard links: a file with a second name, and every fourth one with a true copy too.
            data = block(rng, size)
            first = os.path.join(root, folders[n % len(folders)], f"linked{n}.bin")
            write(first, data)
            second = os.path.join(root, folders[(n + 3) % len(folders)], f"linked{n}-link.bin")
            os.makedirs(os.path.dirname(second), exist_ok=True)
            os.link(first, second)
            written += size
            if n % 16 == 3:
                write(os.path.join(root, folders[(n + 4) % len(folders)], f"linked{n}-copy.bin"), data)
                written += size
    # Small files the scan leaves out.
    for i in range(200):
        write(os.path.join(root, "Documents/small", f"s{i}.txt"), b"x" * (i * 37 % 9000))
    print(f"{written // MIB} MiB in {n} sets", file=sys.stderr)


def home(root, files):
    rng = random.Random(11)
    names = ["Downloads", "Desktop", "Documents", "Movies", "Music", "Pictures"]
    per_folder = 100
    folders = max(1, files // per_folder)
    payload = b"x" * 8192
    for f in range(folders):
        base = os.path.join(root, names[f % len(names)], f"d{f // 60}", f"f{f}")
        os.makedirs(base, exist_ok=True)
        for i in range(per_folder):
            with open(os.path.join(base, f"file{i}.dat"), "wb") as out:
                out.write(payload[: rng.randrange(8192)])
    # A few large old files for the list.
    for i in range(4):
        path = os.path.join(root, names[i], f"large{i}.iso")
        write(path, b"L" * (51 * 1000 * 1000))
        os.utime(path, (1.5e9, 1.5e9))
    print(f"{folders * per_folder + 4} files", file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in ("duplicates", "home"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    if sys.argv[1] == "duplicates":
        duplicates(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 3072)
    else:
        home(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 300000)
