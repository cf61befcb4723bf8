#!/usr/bin/env python3
"""A file system that answers until its one file has been opened, and never
again after that, as a network mount whose server has gone away does.
    stuck_fs.py <mount point>
Runs in the foreground until it is killed."""
import errno
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class StopsAnswering(Operations):
    def __init__(self):
        self.opened = False
        self.never = threading.Event()

    def _stuck(self):
        if self.opened:
            self.never.wait()

    def getattr(self, path, fh=None):
        self._stuck()
        now = time.time()
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2,
                        st_atime=now, st_mtime=now, st_ctime=now)
        if path == "/file":
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=0,
                        st_atime=now, st_mtime=now, st_ctime=now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        self._stuck()
        return [".", "..", "file"]

    def open(self, path, flags):
        self.opened = True
        return 0


if __name__ == "__main__":
    # Nothing cached: every look at the file asks the file system.
    FUSE(StopsAnswering(), sys.argv[1], foreground=True, attr_timeout=0, entry_timeout=0)
