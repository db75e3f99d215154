#!/usr/bin/env python3
"""Writes the extraction benchmark corpus (about 300 MB): many small text-like
files in folders, a few large text-like files and a few random ones. Every byte
comes from one seeded generator, so each run writes the same corpus.
Usage: make_corpus.py OUTDIR"""
import os
import random
import sys

out = sys.argv[1]
rng = random.Random(2026)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))))
         for _ in range(5000)]


def text(size):
    parts, length = [], 0
    while length < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\n"
        parts.append(line)
        length += len(line)
    return "".join(parts)[:size].encode()


block = text(1 << 20)  # reused slices keep generation fast but data varied
def text_bytes(size):
    start = rng.randrange(0, len(block) - 1)
    data = bytearray()
    while len(data) < size:
        data += block[start:start + size - len(data)]
        start = rng.randrange(0, len(block) - 1)
    return bytes(data)


for i in range(20000):
    folder = os.path.join(out, f"part{i // 500:02d}", f"sec{i % 10}")
    os.makedirs(folder, exist_ok=True)
    size = int(rng.lognormvariate(8.3, 1.2)) + 1
    data = text_bytes(size) if i % 5 else rng.randbytes(size)
    with open(os.path.join(folder, f"file{i:05d}.txt" if i % 5 else f"blob{i:05d}.bin"), "wb") as f:
        f.write(data)
os.makedirs(os.path.join(out, "large"), exist_ok=True)
for name, size, random_data in [("text1.txt", 50 << 20, False), ("text2.txt", 50 << 20, False),
                                 ("random1.bin", 20 << 20, True), ("random2.bin", 20 << 20, True)]:
    with open(os.path.join(out, "large", name), "wb") as f:
        f.write(rng.randbytes(size) if random_data else text_bytes(size))
