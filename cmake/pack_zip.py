"""Packs the portable zip the same way every time: the files in the order
given, each with a fixed mode whatever the builder's umask, every entry
dated by SOURCE_DATE_EPOCH (in UTC), and no extra fields, which would carry
the files' access and change times.

    python3 pack_zip.py <zip> <seconds since the epoch> <program> <document>...
    (in the folder that holds the files)
"""
import sys
import time
import zipfile


def main():
    zip_path, epoch, program, *documents = sys.argv[1:]
    date = time.gmtime(int(epoch))[:6]
    entries = [(program, 0o755)] + [(name, 0o644) for name in documents]
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name, mode in entries:
            info = zipfile.ZipInfo(name, date_time=date)
            info.create_system = 3  # Unix, so that the mode below counts
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(name, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


main()
