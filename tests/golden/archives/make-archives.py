#!/usr/bin/env python3
"""Writes the small archives of the golden cases into this folder:

    python3 make-archives.py

prefix.jmod             three deflated entries written by zipfile to a stream it
                        cannot seek (sizes in data descriptors), behind the 4
                        bytes "JM\\1\\0" of a JDK module; offsets not adjusted.
zip64-bad-locator.zip   three entries; a ZIP64 end record right before its
                        locator, which gives the wrong offset (0) for it; the
                        end record holds the escape values.
count-too-low.zip       three entries; the end record counts two.
names.zip               an entry comment, a folder entry, "../up.txt" and
                        "/abs.txt".
empty.zip               an end record and nothing else.
zero-bytes.zip          an empty file.
truncated.zip           the first 114 bytes of names.zip: no end record, and
                        the data of dir/b.txt cut short.
"""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = (2024, 1, 2, 3, 4, 6)


class NoSeek(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.data += data
        return len(data)


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def prefix_jmod():
    out = NoSeek()
    with zipfile.ZipFile(out, 'w') as z:
        for name, mode, data in [('classes/module-info.class', 0o644, b'module info ' * 20),
                                 ('bin/tool', 0o755, b'#!/bin/sh\necho tool\n'),
                                 ('legal/LICENSE', 0o600, b'license text\n' * 10)]:
            info = zipfile.ZipInfo(name, TIME)
            info.external_attr = (0o100000 | mode) << 16
            info.create_system = 3
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    write('prefix.jmod', b'JM\x01\x00' + bytes(out.data))


def three_entries():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
        for name in ('one.txt', 'two.txt', 'three.txt'):
            info = zipfile.ZipInfo(name, TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, (name + '\n') * 8)
    data = buf.getvalue()
    end = data.rindex(b'PK\x05\x06')
    fields = struct.unpack('<IHHHHIIH', data[end:end + 22])
    return data[:end], fields[3], fields[5], fields[6]


def misdescribed_directories():
    body, count, size, offset = three_entries()
    zip64_end = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, size,
                            offset)
    locator = struct.pack('<IIQI', 0x07064b50, 0, 0, 1)
    escaped = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                          0xFFFFFFFF, 0)
    write('zip64-bad-locator.zip', body + zip64_end + locator + escaped)
    low = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count - 1, count - 1, size, offset, 0)
    write('count-too-low.zip', body + low)


def names_zip():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        info = zipfile.ZipInfo('a.txt', TIME)
        info.comment = b'first file comment'
        z.writestr(info, b'aaa\n')
        z.writestr(zipfile.ZipInfo('dir/', TIME), b'')
        z.writestr(zipfile.ZipInfo('dir/b.txt', TIME), b'bbb\n')
        z.writestr(zipfile.ZipInfo('../up.txt', TIME), b'up\n')
        z.writestr(zipfile.ZipInfo('/abs.txt', TIME), b'abs\n')
    write('names.zip', buf.getvalue())
    write('truncated.zip', buf.getvalue()[:114])


def empty_archives():
    buf = io.BytesIO()
    zipfile.ZipFile(buf, 'w').close()
    write('empty.zip', buf.getvalue())
    write('zero-bytes.zip', b'')


prefix_jmod()
misdescribed_directories()
names_zip()
empty_archives()
