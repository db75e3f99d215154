#!/usr/bin/env python3
"""Writes the corpus of the methods benchmark (about 200 MB): 3,000 small
files in folders (four in five text-like, one in five random), two large
text-like files and one large random one. One seeded generator makes every
byte, so each run writes the same corpus.
Usage: make_methods_corpus.py OUTDIR"""
import os
import random
import sys

out = sys.argv[1]
rng = random.Random(2026)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
         for _ in range(5000)]


def text(size):
    parts, length = [], 0
    while length < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\n"
        parts.append(line)
        length += len(line)
    return "".join(parts)[:size].encode()


block = text(4 << 20)  # slices of one block keep generation fast, the data varied


def text_bytes(size):
    data = bytearray()
    while len(data) < size:
        start = rng.randrange(0, len(block) - 1)
        data += block[start:start + min(size - len(data), rng.randint(1000, 200000))]
    return bytes(data)


for i in range(3000):
    folder = os.path.join(out, f"part{i // 300:02d}")
    os.makedirs(folder, exist_ok=True)
    size = int(rng.lognormvariate(9.5, 1.3)) + 1
    data = text_bytes(size) if i % 5 else rng.randbytes(size)
    with open(os.path.join(folder, f"file{i:04d}.txt" if i % 5 else f"blob{i:04d}.bin"), "wb") as f:
        f.write(data)
os.makedirs(os.path.join(out, "large"), exist_ok=True)
for name, size, random_data in [("text1.txt", 60 << 20, False), ("text2.txt", 60 << 20, False),
                                 ("random.bin", 20 << 20, True)]:
    with open(os.path.join(out, "large", name), "wb") as f:
        f.write(rng.randbytes(size) if random_data else text_bytes(size))
