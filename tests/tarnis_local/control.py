"""Starting the service in its own process and talking to its control paths, from Python."""

import http.client
import json
import os
import select
import signal
import subprocess
import sys
import time
import urllib.parse

_TESTS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class ServiceProcess:
    """The service running in a child process (its own process group), on free ports or on the
    HTTP port given (the TCP channel on the one after it)."""

    def __init__(self, python=None, timeout=30.0, extra_args=(), port=0):
        env = dict(os.environ)
        env["PYTHONPATH"] = _TESTS_DIR + os.pathsep + env.get("PYTHONPATH", "")
        self.proc = subprocess.Popen(
            [python or sys.executable, "-m", "tarnis_local", "--port", str(port), "--watch-stdin", *extra_args],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            env=env,
            start_new_session=True,
        )
        try:
            line = self._ready_line(timeout)
        except BaseException:
            self.stop()
            raise
        fields = dict(f.split("=", 1) for f in line.split()[1:])
        self.port = int(fields["http_port"])
        self.tcp_port = int(fields["tcp_port"])
        self.url = fields["url"]

    def _ready_line(self, timeout):
        deadline = time.monotonic() + timeout
        buf = b""
        fd = self.proc.stdout.fileno()
        while b"\n" not in buf:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("local Tarnis service did not get ready in time")
            r, _, _ = select.select([fd], [], [], left)
            if r:
                data = os.read(fd, 4096)
                if not data:
                    raise RuntimeError(f"local Tarnis service ended before it was ready (rc={self.proc.wait()})")
                buf += data
        line = buf.split(b"\n", 1)[0].decode()
        if not line.startswith("TARNIS_LOCAL_READY"):
            raise RuntimeError(f"unexpected first line from the local Tarnis service: {line!r}")
        return line

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout):
            if f:
                f.close()

    # ------------------------------------------------------------ control calls

    def call(self, method, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            data = json.dumps(body).encode() if body is not None else None
            headers = {"Content-Type": "application/json"} if data is not None else {}
            conn.request(method, path, body=data, headers=headers)
            resp = conn.getresponse()
            text = resp.read().decode()
            if resp.status != 200:
                raise RuntimeError(f"{method} {path}: {resp.status} {text}")
            return json.loads(text)
        finally:
            conn.close()

    def configure(self, behaviour=None, **kw):
        """Merge settings into the service's behaviour (see tarnis_local/README.md)."""
        update = dict(behaviour or {})
        update.update(kw)
        return self.call("POST", "/__control/behaviour", update)

    def reset(self):
        self.call("POST", "/__control/reset", {})

    def clear(self):
        self.call("POST", "/__control/clear", {})

    def _records(self, what, at_least, timeout, **filters):
        query = {k: v for k, v in filters.items() if v is not None}
        if at_least:
            query.update(at_least=at_least, timeout=timeout)
        suffix = "?" + urllib.parse.urlencode(query) if query else ""
        return self.call("GET", f"/__control/{what}{suffix}")

    def requests(self, path=None, at_least=0, timeout=10.0):
        """Requests recorded (for one path); with at_least, waits until that many are there."""
        return self._records("requests", at_least, timeout, path=path)

    def frames(self, direction=None, msg_type=None, at_least=0, timeout=10.0):
        """TCP frames recorded ("in": from the client); with at_least, waits for that many."""
        return self._records("frames", at_least, timeout, direction=direction, type=msg_type)

    def connections(self, event=None, at_least=0, timeout=10.0):
        return self._records("connections", at_least, timeout, event=event)

    def tasks(self):
        return self.call("GET", "/__control/tasks")


def header(record, name):
    """Value of a request header in a request record (None when absent)."""
    for k, v in record["headers"]:
        if k.lower() == name.lower():
            return v
    return None
