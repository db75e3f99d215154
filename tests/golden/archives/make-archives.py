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
modes.zip               files from Unix whose modes lack the type bits (0600,
                        0664, 0755, as writestr and the wheel tool store them)
                        beside one with them (0100640).
folders.zip             folder entries from Unix with modes 0555 and 0750 and
                        times of their own, files inside them.
links.zip               symbolic links (mode 0120000): two that stay inside,
                        two that lead out, and one whose name is a folder
                        entry's, with a file in that folder.
times.zip               an extended timestamp block, an NTFS block, both, and
                        none.
unix-names.zip          a '\\' in a name from Unix and from MS-DOS; Unicode
                        path blocks whose CRC matches the name and does not.
prefix-damaged-central.zip  prefix.jmod's kind of archive without descriptors,
                        its second central header's signature broken: the
                        local headers are walked and the first central record
                        merged.
"""
import io
import os
import struct
import zipfile
import zlib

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


def unix_info(name, mode, time=TIME):
    info = zipfile.ZipInfo(name, time)
    info.create_system = 3
    info.external_attr = mode << 16
    return info


def zip_of(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        for info, data in entries:
            z.writestr(info, data)
    return buf.getvalue()


def modes_zip():
    write('modes.zip', zip_of([(unix_info('private.txt', 0o600), b'private\n'),
                               (unix_info('shared.txt', 0o664), b'shared\n'),
                               (unix_info('script.sh', 0o755), b'#!/bin/sh\necho hi\n'),
                               (unix_info('typed.txt', 0o100640), b'typed\n')]))


def folders_zip():
    write('folders.zip', zip_of([
        (unix_info('ro/', 0o40555, (2001, 2, 3, 4, 5, 6)), b''),
        (unix_info('ro/sub/', 0o40750, (2002, 3, 4, 5, 6, 8)), b''),
        (unix_info('ro/sub/f.txt', 0o100644), b'inside\n'),
        (unix_info('ro/g.txt', 0o100444), b'read only\n')]))


def links_zip():
    write('links.zip', zip_of([
        (unix_info('dir/', 0o40755), b''),
        (unix_info('dir/f.txt', 0o100644), b'target\n'),
        (unix_info('to-file', 0o120777), b'dir/f.txt'),
        (unix_info('dir/back', 0o120777), b'../to-file'),
        (unix_info('escape', 0o120777), b'../outside'),
        (unix_info('absolute', 0o120777), b'/etc/passwd'),
        (unix_info('place/', 0o40755), b''),
        (unix_info('place', 0o120777), b'dir'),
        (unix_info('place/new.txt', 0o100644), b'not through a link\n')]))


def ut_block(t):
    return struct.pack('<HHBi', 0x5455, 5, 1, t)


def ntfs_block(t):
    filetime = (t + 11644473600) * 10 ** 7
    return struct.pack('<HHIHHQQQ', 0x000A, 32, 0, 1, 24, filetime, filetime, filetime)


def times_zip():
    entries = []
    for name, extra in [('timestamp.txt', ut_block(1000000000)),
                        ('ntfs.txt', ntfs_block(1500000001)),
                        ('both.txt', ntfs_block(1500000001) + ut_block(1000000000)),
                        ('dos.txt', b'')]:
        info = unix_info(name, 0o100644)
        info.extra = extra
        entries.append((info, name.encode() + b'\n'))
    write('times.zip', zip_of(entries))


def unicode_path_block(raw, utf8):
    return struct.pack('<HHBI', 0x7075, 5 + len(utf8), 1, zlib.crc32(raw)) + utf8


def unix_names_zip():
    raw = 'Gr\u00fc\u00dfe.txt'.encode('cp437')
    placeholder = b'GrXXe.txt'
    dos = zipfile.ZipInfo('dos\\name.txt', TIME)
    dos.create_system = 0
    dos.external_attr = 0x20
    matching = unix_info(placeholder.decode(), 0o100644)
    matching.extra = unicode_path_block(raw, 'Gr\u00fc\u00dfe.txt'.encode())
    stale = unix_info('old.txt', 0o100644)
    stale.extra = unicode_path_block(b'older.txt', b'new.txt')
    data = zip_of([(unix_info('unix\\name.txt', 0o100644), b'unix\n'), (dos, b'dos\n'),
                   (matching, b'matching\n'), (stale, b'stale\n')])
    # The name goes in as raw CP437 bytes (no UTF-8 flag), in both headers.
    write('unix-names.zip', data.replace(placeholder, raw))


def prefix_damaged_central():
    body = zip_of([(unix_info('tool', 0o100755), b'#!/bin/sh\n'),
                   (unix_info('data.txt', 0o100600), b'data\n')])
    central = body.index(b'PK\x01\x02')
    second = body.index(b'PK\x01\x02', central + 4)
    broken = body[:second] + b'PK\x01\x09' + body[second + 4:]
    write('prefix-damaged-central.zip', b'JM\x01\x00' + broken)


prefix_jmod()
misdescribed_directories()
names_zip()
empty_archives()
modes_zip()
folders_zip()
links_zip()
times_zip()
unix_names_zip()
prefix_damaged_central()
