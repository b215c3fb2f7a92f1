#!/usr/bin/env python3
"""A counting relay between one X client and the X server.

  bench/xtraffic.py REAL_DISPLAY_NUMBER RELAY_DISPLAY_NUMBER LOG

Listens as display :RELAY (a socket in /tmp/.X11-unix), hands every byte on
to display :REAL and back, and appends one line to LOG for each chunk a
client sends: "<monotonic seconds> <bytes>". bench/idle starts the program
on the relay, so the log holds what it sends to the X server at rest.
"""
import array
import os
import socket
import sys
import threading
import time


def pump(source, sink, log=None, lock=None):
    # File descriptors ride along (the shared-memory images of MIT-SHM pass
    # one with each segment): a relay that dropped them would leave the
    # client waiting for a reply that never comes.
    room = socket.CMSG_SPACE(16 * array.array("i").itemsize)
    try:
        while True:
            data, ancillary, _, _ = source.recvmsg(65536, room)
            if not data:
                break
            fds = array.array("i")
            for level, kind, payload in ancillary:
                if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                    fds.frombytes(payload[: len(payload) - len(payload) % fds.itemsize])
            if log is not None:
                with lock:
                    log.write("%.4f %d\n" % (time.monotonic(), len(data)))
                    log.flush()
            try:
                if fds:
                    sent = sink.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, fds)])
                    sink.sendall(data[sent:])
                else:
                    sink.sendall(data)
            finally:
                for fd in fds:
                    os.close(fd)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    real, relay, path = sys.argv[1], sys.argv[2], sys.argv[3]
    listen_path = "/tmp/.X11-unix/X%s" % relay
    try:
        os.unlink(listen_path)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(listen_path)
    server.listen(16)
    log = open(path, "a")
    lock = threading.Lock()
    try:
        while True:
            client, _ = server.accept()
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            upstream.connect("/tmp/.X11-unix/X%s" % real)
            threading.Thread(target=pump, args=(client, upstream, log, lock), daemon=True).start()
            threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
    finally:
        os.unlink(listen_path)


if __name__ == "__main__":
    main()
