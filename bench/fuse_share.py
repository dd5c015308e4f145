#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A slow network share, stood in by FUSE: a folder passed through, each
request answered after a delay (SHARE_DELAY_US, default 250 us) as a round
trip to a server would be, several at a time, and counted.

    /usr/bin/python3 bench/fuse_share.py MOUNTPOINT -f -o root=BACKING[,OPTIONS]

Reading the file /.share-counts in the mount gives the counts since the last
reading, as JSON, and starts them again; that reading is not counted.
Needs Debian's python3-fuse and fuse3, and root or the fuse group."""

import errno
import json
import os
import sys
import threading
import time

import fuse
from fuse import Fuse

fuse.fuse_python_api = (0, 2)

DELAY = float(os.environ.get("SHARE_DELAY_US", "250")) / 1e6
CONTROL = "/.share-counts"
_counts = {}
_lock = threading.Lock()


def request(name):
    with _lock:
        _counts[name] = _counts.get(name, 0) + 1
    time.sleep(DELAY)


def take_counts():
    with _lock:
        text = json.dumps(_counts, sort_keys=True).encode()
        _counts.clear()
    return text


class Share(Fuse):
    def __init__(self, *args, **kw):
        Fuse.__init__(self, *args, **kw)
        self.backing = "/"
        share = self

        class ShareFile:
            """One open file: the backing file's descriptor, or the counts."""

            def __init__(self, path, flags, *mode):
                self.control = path == CONTROL
                if self.control:
                    self.text = take_counts()
                    return
                request("open" if not mode else "create")
                self.fd = os.open(share.real(path), flags, *mode)

            def read(self, size, offset):
                if self.control:
                    return self.text[offset:offset + size]
                request("read")
                return os.pread(self.fd, size, offset)

            def write(self, buf, offset):
                request("write")
                return os.pwrite(self.fd, buf, offset)

            def fgetattr(self):
                if self.control:
                    return share.control_stat()
                request("getattr")
                return os.fstat(self.fd)

            def ftruncate(self, length):
                request("truncate")
                os.ftruncate(self.fd, length)

            def flush(self):
                if not self.control:
                    request("flush")

            def fsync(self, isfsyncfile):
                request("fsync")
                os.fsync(self.fd)

            def release(self, flags):
                if not self.control:
                    request("release")
                    os.close(self.fd)

        self.file_class = ShareFile

    def real(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def control_stat(self):
        st = fuse.Stat()
        st.st_mode = 0o100444
        st.st_nlink = 1
        st.st_size = 1 << 16
        return st

    def getattr(self, path):
        if path == CONTROL:
            return self.control_stat()
        request("getattr")
        try:
            return os.lstat(self.real(path))
        except OSError as e:
            return -e.errno

    def readdir(self, path, offset):
        request("readdir")
        for name in [".", ".."] + os.listdir(self.real(path)):
            yield fuse.Direntry(name)

    def access(self, path, mode):
        request("access")
        if not os.access(self.real(path), mode):
            return -errno.EACCES
        return 0

    def statfs(self):
        request("statfs")
        return os.statvfs(self.backing)

    def truncate(self, path, length):
        request("truncate")
        os.truncate(self.real(path), length)

    def utimens(self, path, ts_acc, ts_mod):
        request("utimens")
        os.utime(self.real(path), ns=(ts_acc.tv_sec * 10**9 + ts_acc.tv_nsec, ts_mod.tv_sec * 10**9 + ts_mod.tv_nsec))

    def unlink(self, path):
        request("unlink")
        os.unlink(self.real(path))


def main():
    server = Share(usage=__doc__, dash_s_do="setsingle")
    server.multithreaded = True
    server.parser.add_option(mountopt="root", metavar="PATH", default=None, help="the folder passed through")
    server.parse(values=server, errex=1)
    if not getattr(server, "root", None):
        sys.exit("no backing folder: -o root=PATH")
    server.backing = os.path.abspath(server.root)
    server.main()


if __name__ == "__main__":
    main()
