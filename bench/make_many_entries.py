#!/usr/bin/env python3
"""Writes a ZIP archive with N small entries (stored and deflated, in folders)
for the listing benchmark. Names, contents and dates follow from N alone (no
random data), so each run writes the same archive.
Usage: make_many_entries.py N OUT"""
import sys
import zipfile

count, out = int(sys.argv[1]), sys.argv[2]
with zipfile.ZipFile(out, "w", allowZip64=True) as archive:
    for i in range(count):
        method = zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED
        info = zipfile.ZipInfo(f"folder{i // 1000:04d}/file{i:07d}.txt", (2024, 5, 17, 12, 30, 0))
        info.compress_type = method
        archive.writestr(info, f"entry {i}\n" * (i % 7))
