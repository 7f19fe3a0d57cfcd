#!/usr/bin/env python3
"""A hostile HTTP/1.0 server on 127.0.0.1 for the benchmarks of bounded jobs: /item.htm names
N pictures that never end (sent as fast as the client takes them, no length); /bomb.htm is a
page compressed with gzip that inflates to 256 MiB; /trickle.htm names three sound pictures
and, second among them, one sent at a byte a second. Prints the port, then serves until
standard input closes."""
import gzip
import socket
import sys
import threading
import time

count = int(sys.argv[1]) if len(sys.argv) > 1 else 32
bomb = gzip.compress(b"\0" * (256 << 20), 9)
chunk = b"\xff\xd8" + b"e" * 65534


def page(origin, target):
    if target.startswith("/trickle"):
        names = ["sound/1", "slow/2", "sound/3", "sound/4"]
    else:
        names = [f"endless/{k}" for k in range(count)]
    links = "".join(f'<img src="{origin}/imgextra/{name}.jpg">\n' for name in names)
    return f"<html><body>\n{links}</body></html>\n".encode()


def serve(conn, origin):
    with conn:
        head = b""
        while b"\r\n\r\n" not in head:
            got = conn.recv(4096)
            if not got:
                return
            head += got
        target = head.split(b" ")[1].decode()
        try:
            if "/endless/" in target:
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n")
                while True:
                    conn.sendall(chunk)
            elif "/slow/" in target:
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n")
                for _ in range(100000):
                    conn.sendall(b"s")
                    time.sleep(1)
            elif "/sound/" in target:
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 65536\r\n\r\n" + chunk[:65536])
            elif target.startswith("/bomb"):
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
                             b"Content-Encoding: gzip\r\nContent-Length: "
                             + str(len(bomb)).encode() + b"\r\n\r\n" + bomb)
            else:
                body = page(origin, target)
                conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                             + str(len(body)).encode() + b"\r\n\r\n" + body)
        except OSError:
            pass


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(128)
    port = listener.getsockname()[1]
    origin = f"http://127.0.0.1:{port}"
    print(port, flush=True)

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn, origin), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdin.read()


main()
