"""The TCP result channel: one connection per task; the client names the task in its first
heart beat, the service sends status frames and the result frame and waits for the
acknowledgement."""

import itertools
import json
import socket
import threading
import time

from . import frames

_conn_ids = itertools.count(1)


class Connection:
    def __init__(self, sock, state):
        self.sock = sock
        self.state = state
        self.id = next(_conn_ids)
        self.cond = threading.Condition()
        self.heart_beats = 0
        self.acks = 0
        self.closed = False
        self.task_id = None

    # ------------------------------------------------------------ receiving

    def _reader(self):
        reader = frames.FrameReader(self.sock)
        try:
            while True:
                rec = reader.read()
                if rec is None:
                    break
                rec.update(direction="in", connection=self.id, task_id=self.task_id)
                with self.cond:
                    if rec["type"] == frames.HEART_BEAT:
                        self.heart_beats += 1
                        if self.task_id is None:
                            self.task_id = rec["body"]
                            rec["task_id"] = self.task_id
                    elif rec["type"] == frames.ACK:
                        self.acks += 1
                    self.cond.notify_all()
                self.state.record_frame(rec)
                if rec.get("oversized"):
                    break
        except OSError:
            pass
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def _wait(self, pred, timeout):
        with self.cond:
            return self.cond.wait_for(lambda: pred() or self.closed, timeout=timeout) and not self.closed

    # ------------------------------------------------------------ sending

    def _send_raw(self, data, split):
        if split and len(data) >= 16:
            for a, b in ((0, 5), (5, 10), (10, 16)):
                self.sock.sendall(data[a:b])
                time.sleep(0.05)
            data = data[16:]
        if data:
            self.sock.sendall(data)

    def _send(self, body, msg_type, split=False, **kw):
        data = frames.encode(body, msg_type, **kw)
        rec = frames.describe(data[:12], data[12:-4], data[-4:])
        rec.update(direction="out", connection=self.id, task_id=self.task_id)
        self.state.record_frame(rec)
        self._send_raw(data, split)

    # ------------------------------------------------------------ one conversation

    def serve(self):
        beh = self.state.tcp_behaviour()
        self.state.record_connection({"event": "open", "connection": self.id})
        threading.Thread(target=self._reader, daemon=True).start()
        try:
            self._converse(beh)
        except OSError:
            pass
        finally:
            self._finish(beh)

    def _converse(self, beh):
        hold = float(beh["hold"])
        want = max(int(beh["wait_heartbeats"]), 1)
        if not self._wait(lambda: self.heart_beats >= want, hold):
            return
        if beh["mode"] == "early_close":
            return
        if beh["mode"] == "silence":
            self._wait(lambda: False, hold)
            return
        if beh["delay"]:
            self._wait(lambda: False, float(beh["delay"]))
            if self.closed:
                return
        split = bool(beh["split_header"])
        if beh["huge_length"]:
            n = 0xFFFFFFF8 if beh["huge_length"] is True else int(beh["huge_length"])
            hdr = frames.HEADER.pack(frames.MAGIC, frames.RESULT, 0, n & 0xFFFFFFFF)
            filler = b"\0" * 64
            rec = frames.describe(hdr, filler, b"")
            rec.update(direction="out", connection=self.id, task_id=self.task_id, truncated=True)
            self.state.record_frame(rec)
            self._send_raw(hdr + filler, split)
            self._wait(lambda: False, hold)
            return
        for status in beh["status"]:
            self._send(str(status), frames.STATUS, split=split)
        if beh["mode"] == "close_after_status":
            return
        if beh["result_body"] is not None:
            body = beh["result_body"]
        else:
            msg = self.state.final_message(self.task_id)
            if beh["wrong_task_id"]:
                msg["taskId"] = "other-" + (self.task_id or "")
            body = json.dumps(msg, separators=(",", ":"))
        if beh["empty_body"]:
            body = ""
        rtype = int(beh["result_type"])
        if beh["bad_trailer"]:
            raw = body.encode("utf-8")
            self._send(raw, rtype, split=split, trailer=len(raw) + 1)
            if not beh["then_good"]:
                self._wait(lambda: False, hold)
                return
        if beh["truncate_result"]:
            data = frames.encode(body, rtype)
            rec = frames.describe(data[:12], data[12:-4], data[-4:])
            rec.update(direction="out", connection=self.id, task_id=self.task_id, truncated=True)
            self.state.record_frame(rec)
            self._send_raw(data[: len(data) // 2], split)
            return
        self._send(body, rtype, split=split)
        if self._wait(lambda: self.acks > 0, float(beh["ack_timeout"])):
            # the client closes once it has what it needs; give it the time to
            self._wait(lambda: False, 5.0)

    def _finish(self, beh):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.state.record_connection(
            {"event": "close", "connection": self.id, "task_id": self.task_id,
             "heart_beats": self.heart_beats, "acks": self.acks}
        )


class TcpFront:
    """Listener on the TCP port; can be closed and opened again while the service runs."""

    def __init__(self, state, port):
        self.state = state
        self.port = port
        self.sock = None
        self.lock = threading.Lock()

    def bind(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # as on the HTTP port: a restart on the same port must not wait for old connections
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(64)
        return s

    def open(self):
        with self.lock:
            if self.sock is not None:
                return
            self.sock = self.bind()
            threading.Thread(target=self._accept, args=(self.sock,), daemon=True).start()

    def close(self):
        with self.lock:
            s, self.sock = self.sock, None
        if s is not None:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def _accept(self, lsock):
        while True:
            try:
                conn, _ = lsock.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=Connection(conn, self.state).serve, daemon=True).start()
