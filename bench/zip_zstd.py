#!/usr/bin/env python3
"""Writes a ZIP archive of a folder whose files are Zstandard-compressed
(method 93), each by the zstd command at its default level; no archiver at
hand writes them. Empty files are stored.
Usage: zip_zstd.py ARCHIVE FOLDER"""
import os
import struct
import subprocess
import sys
import zlib

archive, root = sys.argv[1], sys.argv[2]
central, offset = [], 0
with open(archive, "wb") as out:
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            data = open(path, "rb").read()
            packed = subprocess.run(["zstd", "-q", "-c"], input=data, check=True,
                                    capture_output=True).stdout if data else b""
            method = 93 if data else 0
            stored_name = os.path.relpath(path, os.path.dirname(root)).encode()
            crc = zlib.crc32(data)
            header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0x5A8F, crc,
                                 len(packed), len(data), len(stored_name), 0)
            out.write(header + stored_name + packed)
            central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 63, 0, method,
                                       0, 0x5A8F, crc, len(packed), len(data),
                                       len(stored_name), 0, 0, 0, 0, 0x81A40000, offset)
                           + stored_name)
            offset += len(header) + len(stored_name) + len(packed)
    directory = b"".join(central)
    out.write(directory)
    out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central),
                          len(directory), offset, 0))
