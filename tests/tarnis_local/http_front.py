"""The HTTP side: the service paths the client posts to, and the control paths of the tests."""

import bz2
import json
import socket
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTROL = "/__control/"
MAX_BODY = 512 * 1024 * 1024
GARBAGE = b"<html>\x00\xff not json {[\x01"

ROUTES = {
    "/management/login": ("login", False),
    "/management/tarnisosmachinelogin": ("login", True),
    "/task/realQuantum/run": ("submit", None),
    "/task/realQuantum/em_compute": ("submit", "em"),
    "/task/realQuantum/noise_learning": ("submit", "noise"),
    "/task/run": ("submit", "simulator"),
    "/task/realQuantum/query": ("query", None),
    "/management/query/taskinfo": ("taskinfo", None),
}

_bomb = None
_bomb_lock = threading.Lock()


def bzip2_bomb():
    """A few hundred bytes of bzip2 that unpack to 129 MiB of zeros (more than the client's cap)."""
    global _bomb
    with _bomb_lock:
        if _bomb is None:
            comp = bz2.BZ2Compressor(9)
            chunk = bytes(16 * 1024 * 1024)
            parts = [comp.compress(chunk) for _ in range(8)]
            parts.append(comp.compress(bytes(1024 * 1024)))
            parts.append(comp.flush())
            _bomb = b"".join(parts)
        return _bomb


class BodyError(Exception):
    pass


def _dumps(obj):
    return json.dumps(obj, separators=(",", ":"))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TarnisLocal/1.0"

    def log_message(self, fmt, *args):  # quiet: the records are the log
        if self.server.verbose:
            super().log_message(fmt, *args)

    # ------------------------------------------------------------ reading

    def _read_chunked(self):
        parts, total = [], 0
        while True:
            line = self.rfile.readline(1024)
            if not line.endswith(b"\r\n"):
                raise BodyError("bad chunk size line")
            try:
                size = int(line.split(b";", 1)[0].strip(), 16)
            except ValueError:
                raise BodyError("bad chunk size") from None
            if size == 0:
                while True:  # trailer fields up to the empty line
                    t = self.rfile.readline(8192)
                    if t in (b"\r\n", b"\n", b""):
                        break
                return b"".join(parts)
            total += size
            if total > MAX_BODY:
                raise BodyError("body too large")
            data = self.rfile.read(size)
            if len(data) != size or self.rfile.read(2) != b"\r\n":
                raise BodyError("chunk shorter than announced")
            parts.append(data)

    def _read_body(self):
        te = self.headers.get("Transfer-Encoding", "")
        if "chunked" in te.lower():
            return self._read_chunked(), True
        length = int(self.headers.get("Content-Length", "0") or 0)
        if length > MAX_BODY:
            raise BodyError("body too large")
        data = self.rfile.read(length) if length else b""
        if len(data) != length:
            raise BodyError("body shorter than announced")
        return data, False

    # ------------------------------------------------------------ writing

    def _send(self, status, body, content_type="application/json;charset=UTF-8", announce=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if announce is None else announce))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def _drop(self):
        """Close without a reply."""
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # ------------------------------------------------------------ dispatch

    def do_GET(self):
        self._handle("GET")

    def do_POST(self):
        self._handle("POST")

    def do_PUT(self):
        self._handle("PUT")

    def _handle(self, method):
        path = self.path.split("?", 1)[0]
        try:
            raw, chunked = self._read_body()
        except (BodyError, ValueError) as exc:
            self._send(400, _dumps({"errCode": 3, "errInfo": f"bad request body: {exc}"}))
            self.close_connection = True
            return
        if path.startswith(CONTROL):
            self._control(method, path[len(CONTROL) :].rstrip("/"), raw)
            return
        self._service(method, path, raw, chunked)

    def _service(self, method, path, raw, chunked):
        st = self.server.state
        body, is_bz2, bz2_error = raw, False, None
        if raw[:3] == b"BZh":
            is_bz2 = True
            try:
                d = bz2.BZ2Decompressor()
                body = d.decompress(raw, max_length=MAX_BODY)
                if not d.eof:
                    raise OSError("bzip2 stream incomplete or too large")
            except (OSError, ValueError, EOFError) as exc:
                bz2_error, body = str(exc), raw
        text = body.decode("utf-8", errors="replace")
        try:
            doc = json.loads(text)
        except ValueError:
            doc = None
        rec = st.record_request(
            {
                "method": method,
                "path": path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "chunked": chunked,
                "bzip2": is_bz2,
                "bzip2_error": bz2_error,
                "raw_length": len(raw),
                "body": text,
                "json": doc,
            }
        )
        rule, refused = st.rule_for(path)
        if rule and rule["delay"]:
            time.sleep(rule["delay"])
        if refused:
            rec["outcome"] = "refused"
            self._drop()
            return
        status, reply = self._answer(path, doc)
        if rule:
            if rule["reply"] is not None:
                reply = rule["reply"]
            if rule["status"] != 200:
                status = rule["status"]
        payload = reply.encode("utf-8") if isinstance(reply, str) else reply
        outcome = "replied"
        if rule and rule["garbage"]:
            payload, outcome = GARBAGE, "garbage"
        if rule and rule["bzip2"]:
            payload, outcome = bz2.compress(payload, 9), "bzip2"
        if rule and rule["bomb"]:
            payload, outcome = bzip2_bomb(), "bomb"
        rec["status"] = status
        rec["reply"] = payload.decode("utf-8", errors="replace") if outcome in ("replied",) else None
        if rule and rule["truncate"]:
            rec["outcome"] = "truncated"
            self._send(status, payload[: len(payload) // 2], announce=len(payload))
            self._drop()
            return
        rec["outcome"] = outcome
        self._send(status, payload)

    def _answer(self, path, doc):
        st = self.server.state
        route = ROUTES.get(path)
        if route is None:
            return 404, _dumps({"errCode": 32, "errInfo": f"unknown path {path}"})
        if not isinstance(doc, dict):
            return 200, _dumps({"errCode": 3, "errInfo": "request body is not a JSON object"})
        op, arg = route
        if op == "login":
            return 200, _dumps(st.login(doc, arg))
        if op == "submit":
            kind = arg
            if kind is None:
                kind = "expectation" if doc.get("TaskType") == 5 else "measure"
            return 200, _dumps(st.submit(kind, doc, path))
        if op == "query":
            return 200, _dumps(st.query(doc))
        return 200, _dumps(st.taskinfo(doc))

    # ------------------------------------------------------------ control

    def _records(self, what):
        """A record list, filtered by the query's fields (path, direction, type, event, connection,
        task_id); with "at_least=N" it waits up to "timeout" seconds (default 10) for N records."""
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        at_least = int(query.pop("at_least", ["0"])[0])
        timeout = float(query.pop("timeout", ["10"])[0])
        deadline = time.monotonic() + timeout

        def keep(rec):
            return all(str(rec.get(k)) in vals for k, vals in query.items())

        while True:
            out = [r for r in self.server.state.snapshot(what) if keep(r)]
            if len(out) >= at_least or time.monotonic() >= deadline:
                return out
            time.sleep(0.02)

    def _control(self, method, what, raw):
        st = self.server.state
        try:
            doc = json.loads(raw) if raw.strip() else {}
        except ValueError:
            self._send(400, _dumps({"error": "control body is not JSON"}))
            return
        try:
            if what == "behaviour":
                if method in ("POST", "PUT"):
                    if not isinstance(doc, dict):
                        raise ValueError("behaviour must be a JSON object")
                    st.configure(doc)
                    self.server.front.apply_listener()
                out = st.snapshot("behaviour")
            elif what in ("requests", "frames", "connections"):
                out = self._records(what)
            elif what == "tasks":
                out = st.tasks_view()
            elif what == "reset":
                st.reset()
                self.server.front.apply_listener()
                out = {"ok": True}
            elif what == "clear":
                st.clear_records()
                out = {"ok": True}
            elif what == "ready":
                out = {"http_port": self.server.front.http_port, "tcp_port": self.server.front.tcp_port}
            elif what == "shutdown":
                self._send(200, _dumps({"ok": True}))
                threading.Thread(target=self.server.front.stop, daemon=True).start()
                return
            else:
                self._send(404, _dumps({"error": f"unknown control path {what}"}))
                return
        except ValueError as exc:
            self._send(400, _dumps({"error": str(exc)}))
            return
        except OSError as exc:  # the TCP port could not be opened again
            self._send(409, _dumps({"error": f"TCP listener: {exc}"}))
            return
        self._send(200, _dumps(out))


class HttpFront(ThreadingHTTPServer):
    daemon_threads = True
    # A service stopped or killed leaves connections it closed itself in TIME_WAIT on its port;
    # without this a restart on the same port fails with "Address already in use" for a minute.
    # (Linux still refuses a second listener on the port.)
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, addr, state, front, verbose=False):
        self.state = state
        self.front = front
        self.verbose = verbose
        super().__init__(addr, Handler)

    def handle_error(self, request, client_address):
        # a client that gave up (time-out, closed connection) is part of the tests, not a fault
        if self.verbose:
            super().handle_error(request, client_address)
