#!/usr/bin/env python3
"""A counting relay between one X client and the X server.

  bench/xtraffic.py REAL_DISPLAY_NUMBER RELAY_DISPLAY_NUMBER LOG

Listens as display :RELAY (a socket in /tmp/.X11-unix), hands every byte on
to display :REAL and back, and appends one line to LOG for each chunk a
client sends: "<monotonic seconds> <bytes>". bench/idle starts the program
on the relay, so the log holds what it sends to the X server at rest.
"""
import os
import socket
import sys
import threading
import time


def pump(source, sink, log=None, lock=None):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if log is not None:
                with lock:
                    log.write("%.4f %d\n" % (time.monotonic(), len(data)))
                    log.flush()
            sink.sendall(data)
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
