"""Starts the service: HTTP on one port, the TCP result channel on the next one."""

import argparse
import os
import random
import signal
import socket
import sys
import threading

from .http_front import HttpFront
from .state import ServiceState
from .tcp_channel import TcpFront


def _candidate_port():
    """A port for "any free one": below the kernel's ephemeral range where there is room, so that
    while the TCP listener is closed no outgoing connection (the client's own attempt on it
    included) can take its port as a source port and keep it from opening again. 0 (the kernel's
    pick) where the range leaves no room."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 0
    if low - 2 < 10000:
        return 0
    return random.SystemRandom().randrange(10000, low - 1)


class LocalTarnisService:
    def __init__(self, port=0, verbose=False):
        self.state = ServiceState()
        self.httpd, self.tcp = self._bind(port, verbose)
        self.http_port = self.httpd.server_address[1]
        self.tcp_port = self.tcp.port
        self._stopped = threading.Event()

    def _bind(self, port, verbose):
        """HTTP on `port` (any free one for 0) and TCP on the port after it."""
        last = None
        for _ in range(1 if port else 100):
            try:
                httpd = HttpFront(("127.0.0.1", port or _candidate_port()), self.state, self, verbose)
            except OSError as exc:
                if port:
                    raise
                last = exc
                continue
            p = httpd.server_address[1]
            if p < 65535:
                tcp = TcpFront(self.state, p + 1)
                try:
                    tcp.open()
                    return httpd, tcp
                except OSError as exc:
                    last = exc
            httpd.server_close()
        raise OSError(f"no free pair of ports: {last}")

    def apply_listener(self):
        if self.state.tcp_behaviour()["listener"]:
            self.tcp.open()
        else:
            self.tcp.close()

    def serve_forever(self):
        try:
            self.httpd.serve_forever(poll_interval=0.2)
        finally:
            self.tcp.close()
            self.httpd.server_close()
            self._stopped.set()

    def stop(self):
        self.httpd.shutdown()


def main(argv=None):
    ap = argparse.ArgumentParser(prog="tarnis_local", description="Local Tarnis service for tests and demos.")
    ap.add_argument("--port", type=int, default=0, help="HTTP port; 0 picks a free one (TCP uses port + 1)")
    ap.add_argument("--port-file", help="write the HTTP port into this file once ready")
    ap.add_argument("--watch-stdin", action="store_true", help="stop when standard input reaches its end")
    ap.add_argument("--verbose", action="store_true", help="log every request on standard error")
    args = ap.parse_args(argv)

    service = LocalTarnisService(args.port, args.verbose)

    def on_signal(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    if args.watch_stdin:
        def watch():
            try:
                while os.read(sys.stdin.fileno(), 4096):
                    pass
            except OSError:
                pass
            os.kill(os.getpid(), signal.SIGTERM)

        threading.Thread(target=watch, daemon=True).start()
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{service.http_port}\n")
        os.replace(tmp, args.port_file)
    print(
        f"TARNIS_LOCAL_READY http_port={service.http_port} tcp_port={service.tcp_port} "
        f"url=http://127.0.0.1:{service.http_port}",
        flush=True,
    )
    try:
        service.serve_forever()
    except SystemExit:
        pass
    return 0
