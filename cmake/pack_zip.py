"""Packs the portable zip the same way every time: one top folder holding
the files in the order given, each with a fixed mode whatever the builder's
umask, every entry dated by SOURCE_DATE_EPOCH (in UTC), and no extra fields,
which would carry the files' access and change times. The top folder keeps
an unpacked zip together, as Windows users expect of one.

    python3 pack_zip.py <zip> <seconds since the epoch> <folder> <program> <document>...
    (in the folder that holds the files)
"""
import sys
import time
import zipfile


def main():
    zip_path, epoch, folder, program, *documents = sys.argv[1:]
    date = time.gmtime(int(epoch))[:6]
    with zipfile.ZipFile(zip_path, "w") as archive:
        top = zipfile.ZipInfo(folder + "/", date_time=date)
        top.create_system = 3  # Unix, so that the modes below count
        top.external_attr = (0o040755 << 16) | 0x10  # and MS-DOS's folder flag
        archive.writestr(top, b"")
        entries = [(program, 0o755)] + [(name, 0o644) for name in documents]
        for name, mode in entries:
            info = zipfile.ZipInfo(folder + "/" + name, date_time=date)
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(name, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


main()
