#!/usr/bin/env python3
"""Generates the Clutter benchmarks' trees.

  clutter_tree.py duplicates <dir> [total MiB]   true duplicates (some copies sparse or with
                                                   room reserved past their end), equal sizes
                                                   with different heads, equal heads with
                                                   different tails and hard links; every file
                                                   at least 1 MiB, on disk too
  clutter_tree.py home <dir> [files]             a home of small files under the six folders
                                                   the large scan walks, with a few large ones

The same arguments give the same tree, also over a tree made before: the duplicates tree
then takes the place of the earlier one (files it names but did not make this time go).
"""
import ctypes
import ctypes.util
import os
import random
import re
import sys

MIB = 1024 * 1024
BLOCK = 4096
FALLOC_FL_KEEP_SIZE = 1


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


def fresh(path):
    # A name of an earlier run goes first: its file may be a hard link of another name.
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    return path


def write_sparse(path, data):
    # Blocks of zeros are left as holes: the same content in less room.
    with open(fresh(path), "wb") as f:
        for at in range(0, len(data), BLOCK):
            piece = data[at:at + BLOCK]
            if piece.count(0) != len(piece):
                f.seek(at)
                f.write(piece)
        f.truncate(len(data))


_libc = None


def reserve_past_end(path, size):
    # Room on disk past the end, the length unchanged (a copy made with preallocation).
    global _libc
    if _libc is None:
        _libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        _libc.fallocate.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int64, ctypes.c_int64]
    fd = os.open(path, os.O_WRONLY)
    try:
        if _libc.fallocate(fd, FALLOC_FL_KEEP_SIZE, os.fstat(fd).st_size, size) != 0:
            print(f"no room reserved past the end of {path}: {os.strerror(ctypes.get_errno())}", file=sys.stderr)
    finally:
        os.close(fd)


def duplicates(root, total_mib):
    rng = random.Random(7)
    written = 0
    n = 0
    folders = ["Documents/Projects", "Documents/Archive", "Desktop", "Downloads", "Pictures/Trips",
               "Movies/Clips", "Music/Mixes"]
    made = set()

    def write(path, data):
        made.add(path)
        with open(fresh(path), "wb") as f:
            f.write(data)

    while written < total_mib * MIB:
        n += 1
        size = rng.randint(1 * MIB, 6 * MIB)
        kind = n % 4
        if kind == 0:
            # True duplicates: two or three copies. In every eighth set the last copy is
            # sparse (the content has a run of zeros, a hole in that copy, that leaves it
            # at least 1 MiB on disk), and in as many the last copy has 64 KiB reserved
            # past its end: the copies take different room.
            data = block(rng, size)
            copies = rng.choice([2, 3])
            hole = min(MIB, (size - MIB) // 2 // BLOCK * BLOCK) if n % 32 == 0 else 0
            if hole:
                data[256 * 1024:256 * 1024 + hole] = bytes(hole)
            for c in range(copies):
                path = os.path.join(root, folders[(n + c) % len(folders)], f"dup{n}-{c}.bin")
                if hole and c == copies - 1:
                    made.add(path)
                    write_sparse(path, data)
                else:
                    write(path, data)
                    if n % 32 == 16 and c == copies - 1:
                        reserve_past_end(path, 64 * 1024)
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
            made.add(second)
            os.link(first, fresh(second))
            written += size
            if n % 16 == 3:
                write(os.path.join(root, folders[(n + 4) % len(folders)], f"linked{n}-copy.bin"), data)
                written += size
    # Small files the scan leaves out.
    for i in range(200):
        write(os.path.join(root, "Documents/small", f"s{i}.txt"), b"x" * (i * 37 % 9000))
    # What an earlier, larger tree left.
    ours = re.compile(r"(dup|head|tail|linked)\d+[-.a-z0-9]*\.bin|s\d+\.txt")
    for folder in folders + ["Documents/small"]:
        if not os.path.isdir(os.path.join(root, folder)):
            continue
        for entry in os.scandir(os.path.join(root, folder)):
            if entry.is_file(follow_symlinks=False) and ours.fullmatch(entry.name) and entry.path not in made:
                os.unlink(entry.path)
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
