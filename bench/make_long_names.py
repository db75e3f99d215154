#!/usr/bin/env python3
"""Writes a ZIP archive of N empty entries whose names are about LENGTH bytes
long (a run of 'a' and a number), for the many-star pattern benchmark.
Usage: make_long_names.py N LENGTH OUT"""
import sys
import zipfile

count, length, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(out, "w") as archive:
    for i in range(count):
        archive.writestr("a" * length + f"/{i}.txt", b"")
