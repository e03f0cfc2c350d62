#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# An FTP server (pyftpdlib) that serves a folder anonymously and misbehaves
# as told, for the download tests:
#   --cut-once     the first retrieval of each file ends after half of it
#   --epsv-only    PASV is refused, only EPSV works
#   --no-size      SIZE is refused
#   --mute-after-data  once a file's bytes are sent, the control connection
#                  goes silent for good (no final reply, no answer to QUIT),
#                  as when a NAT has forgotten it
#   --log FILE     one line per event: "REST name offset", "SENT name bytes"
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FileProducer, FTPHandler
from pyftpdlib.servers import FTPServer

args = None
cut_done = set()


def log(line):
    if args.log:
        with open(args.log, 'a', encoding='utf8', errors='surrogateescape') as f:
            f.write(line + '\n')


class Limited:
    """A file that ends after limit bytes."""

    def __init__(self, fd, limit):
        self.fd = fd
        self.left = limit
        self.name = fd.name
        self.closed = False

    def read(self, n):
        if self.left <= 0:
            return b''
        data = self.fd.read(min(n, self.left))
        self.left -= len(data)
        return data

    def close(self):
        self.fd.close()
        self.closed = True

    def __getattr__(self, name):
        return getattr(self.fd, name)


class Handler(FTPHandler):
    # Names are bytes: kept as they are, whatever their encoding.
    unicode_errors = 'surrogateescape'
    # Every byte goes through the producer, so that a cut one can end early.
    use_sendfile = False
    muted = False
    mute_next = False

    def respond(self, resp, logfun=None):
        if self.muted:
            return
        if self.mute_next and resp.startswith('226'):
            self.muted = True
            return
        if logfun is None:
            super().respond(resp)
        else:
            super().respond(resp, logfun)

    def ftp_PASV(self, line):
        if args.epsv_only:
            self.respond('502 PASV not implemented.')
            return
        super().ftp_PASV(line)

    def ftp_SIZE(self, path):
        if args.no_size:
            self.respond('502 SIZE not implemented.')
            return
        super().ftp_SIZE(path)

    def ftp_RETR(self, file):
        log('REST %s %d' % (os.path.basename(file), self._restart_position))
        return super().ftp_RETR(file)

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        if cmd == 'RETR' and file is not None:
            name = os.path.basename(file.name)
            if args.cut_once and name not in cut_done:
                cut_done.add(name)
                size = os.fstat(file.fileno()).st_size
                data = FileProducer(Limited(file, (size - file.tell()) // 2), self._current_type)
            if args.mute_after_data:
                self.mute_next = True
        super().push_dtp_data(data, isproducer, file, cmd)

    def log_transfer(self, cmd, filename, receive, completed, elapsed, bytes):
        if cmd == 'RETR':
            log('SENT %s %d' % (os.path.basename(filename), bytes))


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument('--root', required=True)
    p.add_argument('--address', required=True)
    p.add_argument('--port', type=int, default=21)
    p.add_argument('--cut-once', action='store_true')
    p.add_argument('--epsv-only', action='store_true')
    p.add_argument('--no-size', action='store_true')
    p.add_argument('--mute-after-data', action='store_true')
    p.add_argument('--log')
    args = p.parse_args()
    auth = DummyAuthorizer()
    auth.add_anonymous(args.root)
    Handler.authorizer = auth
    Handler.abstracted_fs = AbstractedFS
    Handler.banner = 'Recorder file service'
    Handler.passive_ports = None
    server = FTPServer((args.address, args.port), Handler)
    sys.stdout.write('listening\n')
    sys.stdout.flush()
    server.serve_forever()


if __name__ == '__main__':
    main()
