"""The local Tarnis service itself, checked with the standard library's own HTTP and sockets."""

import bz2
import http.client
import json
import math
import os
import signal
import socket
import struct
import time

import pytest

from tarnis_local import frames
from tarnis_local.control import ServiceProcess, header

BELL = "QINIT 2\nCREG 2\nH q[0]\nCNOT q[0],q[1]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n"
GHZ = "QINIT 3\nCREG 3\nH q[0]\nCNOT q[0],q[1]\nCNOT q[1],q[2]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\nMEASURE q[2],c[2]\n"


def raw_post(port, path, data, chunk=None, headers=()):
    """POST with http.client; `chunk` sends the body in chunks of that size."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        conn.putrequest("POST", path)
        conn.putheader("Content-Type", "application/json;charset=UTF-8")
        for k, v in headers:
            conn.putheader(k, v)
        if chunk:
            conn.putheader("Transfer-Encoding", "chunked")
            conn.endheaders()
            for i in range(0, len(data), chunk):
                part = data[i : i + chunk]
                conn.send(b"%x\r\n%s\r\n" % (len(part), part))
            conn.send(b"0\r\n\r\n")
        else:
            conn.putheader("Content-Length", str(len(data)))
            conn.endheaders()
            conn.send(data)
        resp = conn.getresponse()
        return resp.status, resp.read()
    finally:
        conn.close()


def post_json(port, path, obj, **kw):
    status, body = raw_post(port, path, json.dumps(obj).encode(), **kw)
    return status, json.loads(body)


def submit(svc, programs, **conf):
    body = {"TarnisOSMachineFlag": True, "QProg": programs, "QMachineType": "5", "TaskType": conf.pop("TaskType", 0),
            "ChipID": "any_quantum_chip", "Configuration": {"shot": 1000, **conf}, "token": ""}
    status, reply = post_json(svc.port, "/task/realQuantum/run", body)
    assert status == 200 and reply["errCode"] == 0, reply
    return reply["taskId"]


def query(svc, task_id):
    return post_json(svc.port, "/task/realQuantum/query", {"taskId": task_id, "TarnisOSMachineFlag": True})[1]


def distribution(text):
    d = json.loads(text)
    return dict(zip(d["key"], d["value"]))


def tcp_connect(svc, task_id):
    s = socket.create_connection(("127.0.0.1", svc.tcp_port), timeout=10)
    s.sendall(frames.encode(task_id, frames.HEART_BEAT))
    return s


def recv_exact(s, n):
    buf = b""
    while len(buf) < n:
        data = s.recv(n - len(buf))
        if not data:
            break
        buf += data
    return buf


# ------------------------------------------------------------ request bodies


def test_chunked_and_bzip2_bodies_are_decoded_and_recorded(local_service):
    big = {"QProg": ["QINIT 1\nCREG 1\n" + "H q[0]\n" * 200_000], "pad": "x" * 10}
    plain = json.dumps(big).encode()
    assert len(plain) > 1024 * 1024
    raw_post(local_service.port, "/task/run", bz2.compress(plain, 9), chunk=65536)
    raw_post(local_service.port, "/management/login", b'{"username":"u","password":"p"}', chunk=5)
    raw_post(local_service.port, "/management/login", b'{"apiKey":"k"}')

    big_rec, chunked_rec, plain_rec = local_service.requests()
    assert (big_rec["chunked"], big_rec["bzip2"], big_rec["body"]) == (True, True, plain.decode())
    assert big_rec["raw_length"] < len(plain)
    assert (chunked_rec["chunked"], chunked_rec["bzip2"]) == (True, False)
    assert chunked_rec["json"] == {"username": "u", "password": "p"}
    assert (plain_rec["chunked"], plain_rec["json"]) == (False, {"apiKey": "k"})
    assert header(chunked_rec, "transfer-encoding") == "chunked"


def test_corrupt_bzip2_body_is_recorded_as_such(local_service):
    status, reply = raw_post(local_service.port, "/task/run", b"BZh9 this is not bzip2")
    rec = local_service.requests()[0]
    assert rec["bzip2"] and rec["bzip2_error"]
    assert json.loads(reply)["errCode"] == 3


# ------------------------------------------------------------ simulator


def _p1(theta):
    return math.sin(theta / 2) ** 2


SIM_CASES = [
    ("bell", BELL, {"00": 0.5, "11": 0.5}),
    ("ghz", GHZ, {"000": 0.5, "111": 0.5}),
    ("no measurement reads all qubits, q0 rightmost", "QINIT 3\nCREG 1\nX q[1]\n", {"010": 1.0}),
    ("c0 rightmost, unmeasured bits 0", "QINIT 2\nCREG 3\nX q[0]\nMEASURE q[0],c[2]\nMEASURE q[1],c[0]\n", {"100": 1.0}),
    ("ry angle", "QINIT 1\nCREG 1\nRY q[0],(1.10000000)\nMEASURE q[0],c[0]\n", {"0": 1 - _p1(1.1), "1": _p1(1.1)}),
    ("rz between hadamards", "QINIT 1\nCREG 1\nH q[0]\nRZ q[0],(0.70000000)\nH q[0]\nMEASURE q[0],c[0]\n",
     {"0": 1 - _p1(0.7), "1": _p1(0.7)}),
    ("control block", "QINIT 2\nCREG 2\nX q[0]\nCONTROL q[0]\nRY q[1],(2.00000000)\nENDCONTROL\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n",
     {"01": 1 - _p1(2.0), "11": _p1(2.0)}),
    ("control on |0> does nothing", "QINIT 2\nCREG 2\nCONTROL q[0]\nX q[1]\nENDCONTROL\nMEASURE q[1],c[1]\n", {"00": 1.0}),
    ("dagger undoes", "QINIT 1\nCREG 1\nH q[0]\nT q[0]\nS q[0]\nDAGGER\nS q[0]\nENDDAGGER\nDAGGER\nT q[0]\nENDDAGGER\nH q[0]\nMEASURE q[0],c[0]\n",
     {"0": 1.0}),
    ("dagger changes the angle sign", "QINIT 1\nCREG 1\nH q[0]\nS q[0]\nDAGGER\nS q[0]\nENDDAGGER\nDAGGER\nS q[0]\nENDDAGGER\nH q[0]\nMEASURE q[0],c[0]\n",
     {"0": 0.5, "1": 0.5}),
    ("cr phase kickback", "QINIT 2\nCREG 2\nX q[1]\nH q[0]\nCR q[0],q[1],(3.14159265)\nH q[0]\nMEASURE q[0],c[0]\n", {"01": 1.0}),
    ("cnot controls on its first qubit", "QINIT 2\nCREG 2\nX q[1]\nCNOT q[1],q[0]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n", {"11": 1.0}),
    ("toffoli flips its last qubit", "QINIT 3\nCREG 3\nX q[0]\nX q[2]\nTOFFOLI q[0],q[2],q[1]\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\nMEASURE q[2],c[2]\n",
     {"111": 1.0}),
    ("u3 as ry", "QINIT 1\nCREG 1\nU3 q[0],(0.90000000,0.00000000,0.00000000)\nMEASURE q[0],c[0]\n", {"0": 1 - _p1(0.9), "1": _p1(0.9)}),
    ("mid-circuit measure feeds QIF", "QINIT 2\nCREG 2\nH q[0]\nMEASURE q[0],c[0]\nQIF c[0]\nX q[1]\nQENDIF\nMEASURE q[1],c[1]\n",
     {"00": 0.5, "11": 0.5}),
    ("QELSE taken when the condition fails", "QINIT 2\nCREG 2\nMEASURE q[0],c[0]\nQIF c[0]\nX q[1]\nQELSE\nX q[0]\nQENDIF\nMEASURE q[0],c[0]\nMEASURE q[1],c[1]\n",
     {"01": 1.0}),
    ("QWHILE repeats until the bit clears", "QINIT 1\nCREG 1\nX q[0]\nMEASURE q[0],c[0]\nQWHILE c[0]\nH q[0]\nMEASURE q[0],c[0]\nQENDWHILE\n",
     {"0": 1.0}),
]


@pytest.mark.parametrize("name,text,expected", SIM_CASES, ids=[c[0] for c in SIM_CASES])
def test_simulator_gives_the_programs_own_probabilities(local_service, name, text, expected):
    reply = query(local_service, submit(local_service, [text]))
    assert reply["errCode"] == 0, reply["errInfo"]
    got = distribution(reply["taskResult"][0])
    assert set(got) == {k for k, v in expected.items() if v > 1e-12}
    for k, v in expected.items():
        assert got.get(k, 0.0) == pytest.approx(v, abs=1e-9)


def test_several_programs_counts_and_tomography(local_service):
    reply = query(local_service, submit(local_service, [BELL, GHZ], IsProbCount=True, shot=1001))
    assert [distribution(t) for t in reply["taskResult"]] == [{"00": 0.5, "11": 0.5}, {"000": 0.5, "111": 0.5}]
    counts = [distribution(t) for t in reply["probCount"]]
    assert [sum(c.values()) for c in counts] == [1001, 1001]
    assert all(isinstance(v, int) for c in counts for v in c.values())

    reply = query(local_service, submit(local_service, [BELL], TaskType=4))
    rho = json.loads(reply["qSTResult"])
    # Bell state density matrix: 0.5 at the four corners, 0 elsewhere
    want = [0.5 if i in (0, 3, 12, 15) else 0.0 for i in range(16)]
    assert [e["r"] for e in rho] == pytest.approx(want)
    assert all(e["i"] == pytest.approx(0.0) for e in rho)
    assert float(reply["qSTFidelity"]) > 0


@pytest.mark.parametrize(
    "text",
    [
        "QINIT 1\nCREG 1\nH  q[0]\n",  # two blanks
        "QINIT 1\nCREG 1\nH q[0] \n",  # trailing blank
        "QINIT 1\nCREG 1\nRX q[0]\n",  # missing angle
        "QINIT 1\nCREG 1\nRX q[0],0.5\n",  # angle without parentheses
        "QINIT 1\nCREG 1\nH q[1]\n",  # qubit beyond QINIT
        "QINIT 2\nCREG 1\nCONTROL q[0]\nX q[1]\n",  # unbalanced block
        "QINIT 1\nCREG 1\nFOO q[0]\n",  # unknown gate
        "CREG 1\nQINIT 1\nH q[0]\n",  # header order
        "QINIT 1\nCREG 1\nH q[0]",  # no final line feed
        "QINIT 2\nCREG 1\nCONTROL q[0]\nX q[0]\nENDCONTROL\n",  # control is also target
    ],
)
def test_program_text_it_cannot_read_fails_the_task(local_service, text):
    reply = query(local_service, submit(local_service, [text]))
    assert (reply["taskState"], reply["errCode"], reply["taskResult"]) == ("4", 2, [])
    assert "line" in reply["errInfo"]


def test_expectation_simulator_and_other_task_kinds(local_service):
    bell_no_measure = "QINIT 2\nCREG 1\nH q[0]\nCNOT q[0],q[1]\n"
    body = {"QProg": [bell_no_measure], "TaskType": 5,
            "Configuration": {"hamiltonian": '{"Z0 Z1": 0.5, "X0 X1": 0.25, "Z0": 3.0}', "qubits": [0, 1]}}
    reply = query(local_service, post_json(local_service.port, "/task/realQuantum/run", body)[1]["taskId"])
    assert reply["taskResult"] == ["0.7500000000"]  # <ZZ>=1, <XX>=1, <Z0>=0

    sim = {"QProg": BELL, "QMachineType": "0", "QProgLength": len(BELL), "ClusterID": "any_cluster_backend",
           "Configuration": {"shot": 100, "measure_type": 1}, "callbackAddr": "TCP_CB"}
    reply = query(local_service, post_json(local_service.port, "/task/run", sim)[1]["taskId"])
    assert distribution(reply["taskResult"]) == {"00": 0.5, "11": 0.5}
    sim["QProg"] = "QINIT 3\nCREG 1\nX q[2]\n"
    sim["Configuration"] = {"qubits": [2, 0], "measure_type": 2}
    reply = query(local_service, post_json(local_service.port, "/task/run", sim)[1]["taskId"])
    assert distribution(reply["taskResult"]) == {"01": 1.0}  # first listed qubit rightmost

    em = {"ir": [bell_no_measure], "callbackAddr": "TCP_CB", "ChipID": 72, "QMachineType": 5,
          "Configuration": {"qem_method": 1, "expectations": ["Z0Z1", "X0", "nonsense"]}}
    reply = query(local_service, post_json(local_service.port, "/task/realQuantum/em_compute", em)[1]["taskId"])
    assert reply["taskResult"] == ["1.0000000000", "0.0000000000", "0.5000000000"]

    nl = {"ir": ["X"], "callbackAddr": "TCP_CB", "ChipID": "72", "QMachineType": "5", "Configuration": {}}
    status, reply = post_json(local_service.port, "/task/realQuantum/noise_learning", nl)
    assert reply["errCode"] == 0 and reply["taskId"]


def test_login_query_and_taskinfo_replies(local_service):
    local_service.configure(credentials={"username": "alice", "password": "pw", "apiKey": "key"}, token="T1")
    assert post_json(local_service.port, "/management/login", {"username": "alice", "password": "pw"})[1] == \
        {"errCode": 0, "errInfo": "", "token": "T1"}
    assert post_json(local_service.port, "/management/login", {"username": "alice", "password": "no"})[1]["errCode"] != 0
    assert post_json(local_service.port, "/management/tarnisosmachinelogin", {"apiKey": "key"})[1]["token"] == "T1"

    tid = submit(local_service, [BELL])
    missing = query(local_service, "nope")
    assert (missing["errCode"], missing["taskState"]) == (28, "4")
    assert set(query(local_service, tid)) >= {"taskId", "taskState", "taskResult", "errCode", "errInfo"}

    info = post_json(local_service.port, "/management/query/taskinfo", {"taskid": tid, "token": "T1"})[1]
    assert info["errCode"] == "0"
    assert info["compile_output_prog"] == BELL
    assert info["without_compensate_prog"] != BELL


@pytest.mark.parametrize("code, token", [(0, True), ("0", True), (0.0, True), (5, False), ("5", False), ("", False)])
def test_login_code_goes_out_as_configured(local_service, code, token):
    local_service.configure(login_errCode=code, token="T1")
    reply = post_json(local_service.port, "/management/login", {"username": "u", "password": "p"})[1]
    assert reply["errCode"] == code and type(reply["errCode"]) is type(code)
    assert ("token" in reply) == token


def test_require_token(local_service):
    local_service.configure(require_token=True)
    body = {"QProg": [BELL], "TaskType": 0, "Configuration": {}, "token": "forged"}
    assert post_json(local_service.port, "/task/realQuantum/run", body)[1]["errCode"] != 0
    body["token"] = post_json(local_service.port, "/management/login", {"username": "u", "password": "p"})[1]["token"]
    assert post_json(local_service.port, "/task/realQuantum/run", body)[1]["errCode"] == 0


# ------------------------------------------------------------ TCP frames


def test_frames_are_well_formed_and_recorded_both_ways(local_service):
    tid = submit(local_service, [BELL])
    s = tcp_connect(local_service, tid)
    reader = frames.FrameReader(s)
    status, result = reader.read(), reader.read()
    assert (status["type"], status["body"], status["magic_ok"], status["trailer_ok"]) == (1, "2", True, True)
    assert (result["type"], result["magic_ok"], result["trailer_ok"], result["reserved"]) == (2, True, True, 0)
    msg = json.loads(result["body"])
    assert msg["taskId"] == tid and msg["errCode"] == 0
    assert distribution(msg["taskResult"][0]) == {"00": 0.5, "11": 0.5}
    s.sendall(frames.encode(tid, frames.ACK))
    s.close()

    assert len(local_service.frames(msg_type=frames.ACK, at_least=1)) == 1
    recorded = local_service.frames()
    assert [(f["direction"], f["type"]) for f in recorded] == [("in", 3), ("out", 1), ("out", 2), ("in", 4)]
    assert recorded[0]["body"] == tid and recorded[3]["body"] == tid
    assert recorded[2]["body"] == result["body"]
    assert recorded[2]["size"] == len(result["body"].encode()) + 16


def test_raw_frame_layout(local_service):
    tid = submit(local_service, [BELL])
    local_service.configure(tcp={"status": []})
    s = tcp_connect(local_service, tid)
    head = recv_exact(s, 12)
    magic, mtype, reserved, n = struct.unpack("<IHHI", head)
    assert head[:4] == b"***<"
    assert (magic, mtype, reserved) == (0x3C2A2A2A, 2, 0)
    body = recv_exact(s, n)
    assert struct.unpack("<I", recv_exact(s, 4))[0] == n
    assert json.loads(body)["taskId"] == tid
    s.close()


TCP_CASES = [
    # name, tcp behaviour, what the client sees (list of (type, trailer_ok)) or a sentinel
    ("status sequence", {"status": ["1", "4", "2"]}, [(1, True), (1, True), (1, True), (2, True)]),
    ("bad trailer then good", {"status": [], "bad_trailer": True, "then_good": True}, [(2, False), (2, True)]),
    ("other frame type", {"status": [], "result_type": 5}, [(5, True)]),
    ("empty body", {"status": [], "empty_body": True}, [(2, True)]),
]


@pytest.mark.parametrize("name,tcp,expected", TCP_CASES, ids=[c[0] for c in TCP_CASES])
def test_tcp_frame_switches(local_service, name, tcp, expected):
    tid = submit(local_service, [BELL])
    local_service.configure(tcp=tcp)
    s = tcp_connect(local_service, tid)
    reader = frames.FrameReader(s)
    got = [reader.read() for _ in expected]
    assert [(f["type"], f["trailer_ok"]) for f in got] == expected
    if name == "status sequence":
        assert [f["body"] for f in got[:3]] == ["1", "4", "2"]
    if name == "empty body":
        assert got[0]["length"] == 0
    s.close()


def test_tcp_result_body_and_task_id_switches(local_service):
    tid = submit(local_service, [BELL])
    local_service.configure(tcp={"status": [], "wrong_task_id": True})
    with tcp_connect(local_service, tid) as s:
        assert json.loads(frames.FrameReader(s).read()["body"])["taskId"] != tid
    local_service.configure(tcp={"wrong_task_id": False, "result_body": "not json"})
    with tcp_connect(local_service, tid) as s:
        assert frames.FrameReader(s).read()["body"] == "not json"


def test_tcp_huge_length_split_header_and_silence(local_service):
    tid = submit(local_service, [BELL])
    local_service.configure(tcp={"status": [], "huge_length": True})
    with tcp_connect(local_service, tid) as s:
        assert struct.unpack("<IHHI", recv_exact(s, 12))[3] == 0xFFFFFFF8
        s.settimeout(0.5)
        recv_exact(s, 64)
        with pytest.raises(socket.timeout):
            s.recv(1)  # nothing more follows and the connection stays open

    local_service.configure(tcp={"huge_length": False, "split_header": True, "status": ["2"]})
    with tcp_connect(local_service, tid) as s:
        pieces = []
        for _ in range(3):
            pieces.append(s.recv(16))
        assert [len(p) for p in pieces] == [5, 5, 6]

    local_service.configure(tcp={"split_header": False, "mode": "silence"})
    with tcp_connect(local_service, tid) as s:
        s.settimeout(0.8)
        with pytest.raises(socket.timeout):
            s.recv(1)


def test_tcp_early_close_listener_off_and_awaited_heart_beats(local_service):
    tid = submit(local_service, [BELL])
    local_service.configure(tcp={"mode": "early_close"})
    with tcp_connect(local_service, tid) as s:
        assert s.recv(1) == b""
    local_service.configure(tcp={"mode": "close_after_status", "status": ["2", "5"]})
    with tcp_connect(local_service, tid) as s:
        reader = frames.FrameReader(s)
        assert [reader.read()["body"], reader.read()["body"], reader.read()] == ["2", "5", None]
    local_service.configure(tcp={"mode": "normal", "status": [], "truncate_result": True})
    with tcp_connect(local_service, tid) as s:
        head = recv_exact(s, 12)
        n = struct.unpack("<IHHI", head)[3]
        assert 0 < len(recv_exact(s, n + 4)) < n + 4  # the peer closed inside the frame
    local_service.configure(tcp={"truncate_result": False})

    local_service.configure(tcp={"mode": "normal", "listener": False})
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", local_service.tcp_port), timeout=5)

    local_service.configure(tcp={"listener": True, "wait_heartbeats": 3, "status": []})
    with tcp_connect(local_service, tid) as s:
        s.settimeout(0.5)
        with pytest.raises(socket.timeout):
            s.recv(1)
        s.sendall(frames.encode(tid, frames.HEART_BEAT) * 2)
        s.settimeout(10)
        assert frames.FrameReader(s).read()["type"] == 2
    closed = local_service.connections(event="close", at_least=4)
    assert [c["heart_beats"] for c in closed] == [1, 1, 1, 3]


# ------------------------------------------------------------ HTTP misbehaviour


def _attempt(port, path="/management/login"):
    try:
        return raw_post(port, path, b'{"username":"u","password":"p"}', chunk=8)
    except (http.client.HTTPException, ConnectionError) as exc:
        return type(exc).__name__, None


def test_fail_first_then_succeed(local_service):
    local_service.configure(http={"/management/login": {"fail_first": 2}})
    outcomes = [_attempt(local_service.port)[0] for _ in range(3)]
    assert outcomes[:2] == ["RemoteDisconnected"] * 2 and outcomes[2] == 200
    assert [r["outcome"] for r in local_service.requests()] == ["refused", "refused", "replied"]
    # other paths are untouched
    assert _attempt(local_service.port, "/management/tarnisosmachinelogin")[0] == 200


HTTP_CASES = [
    ("status 500 keeps the body", {"status": 500}, lambda st, b: st == 500 and json.loads(b)["errCode"] == 0),
    ("reply text", {"reply": "plain words"}, lambda st, b: b == b"plain words"),
    ("garbage", {"garbage": True}, lambda st, b: st == 200 and b"\x00" in b),
    ("bzip2 reply", {"bzip2": True}, lambda st, b: b[:3] == b"BZh" and json.loads(bz2.decompress(b))["errCode"] == 0),
]


@pytest.mark.parametrize("name,rule,check", HTTP_CASES, ids=[c[0] for c in HTTP_CASES])
def test_http_reply_switches(local_service, name, rule, check):
    local_service.configure(http={"*": rule})
    status, body = _attempt(local_service.port)
    assert check(status, body)


def test_truncated_reply_delay_and_reply_sequence(local_service):
    local_service.configure(http={"*": {"truncate": True}})
    assert _attempt(local_service.port)[0] == "IncompleteRead"
    local_service.configure(http={"*": None, "/management/login": {"reply": ["a", "b"], "delay": 0.3}})
    t0 = time.monotonic()
    bodies = [_attempt(local_service.port)[1] for _ in range(3)]
    assert time.monotonic() - t0 >= 0.9
    assert bodies == [b"a", b"b", b"b"]


def test_bzip2_bomb_unpacks_beyond_the_clients_cap(local_service):
    local_service.configure(http={"*": {"bomb": True}})
    status, body = _attempt(local_service.port)
    assert body[:3] == b"BZh" and len(body) < 1024 * 1024
    d = bz2.BZ2Decompressor()
    out = d.decompress(body, max_length=128 * 1024 * 1024 + 1)
    assert len(out) > 128 * 1024 * 1024


def test_submission_and_task_state_switches(local_service):
    local_service.configure(submit_errCode=7, submit_errInfo="busy", task_states=["1", "2", 5, "3"])
    status, reply = post_json(local_service.port, "/task/realQuantum/run", {"QProg": [BELL], "TaskType": 0})
    assert (reply["errCode"], reply["errInfo"]) == (7, "busy")
    states = [query(local_service, reply["taskId"]) for _ in range(5)]
    assert [s["taskState"] for s in states] == ["1", "2", 5, "3", "3"]
    assert states[0]["taskResult"] == [] and states[3]["taskResult"]

    local_service.configure(submit_errCode=0, submit_omit_task_id=True)
    assert "taskId" not in post_json(local_service.port, "/task/realQuantum/run", {"QProg": [BELL]})[1]
    local_service.configure(submit_omit_task_id=False, submit_task_id="", task_states=["4"], task_errCode=12,
                            task_errInfo="chip broke")
    assert post_json(local_service.port, "/task/realQuantum/run", {"QProg": [BELL]})[1]["taskId"] == ""
    tid = local_service.tasks()[-1]["taskId"]
    final = query(local_service, tid)
    assert (final["taskState"], final["errCode"], final["errInfo"]) == ("4", 12, "chip broke")


def test_control_refuses_unknown_keys_and_reset_clears(local_service):
    with pytest.raises(RuntimeError):
        local_service.configure(no_such_switch=1)
    with pytest.raises(RuntimeError):
        local_service.configure(http={"*": {"no_such_rule": 1}})
    submit(local_service, [BELL])
    local_service.configure(login_errCode=5)
    local_service.reset()
    assert local_service.requests() == [] and local_service.tasks() == []
    assert post_json(local_service.port, "/management/login", {})[1]["errCode"] == 0


def test_service_ends_with_its_standard_input():
    # what keeps a crashed test from leaving the service behind
    from tarnis_local.control import ServiceProcess

    svc = ServiceProcess()
    try:
        svc.proc.stdin.close()
        assert svc.proc.wait(timeout=10) == 0
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", svc.port), timeout=5)
    finally:
        svc.stop()


def test_simulator_matches_dense_unitaries_on_random_circuits():
    """Random circuits checked against full 2^n x 2^n matrices built with Kronecker products."""
    import numpy as np

    from tarnis_local import simulator

    rng = np.random.default_rng(20261214)
    s2 = 1 / math.sqrt(2)
    one = {
        "H": lambda: np.array([[s2, s2], [s2, -s2]]),
        "X": lambda: np.array([[0, 1], [1, 0]]),
        "S": lambda: np.diag([1, 1j]),
        "RX": lambda t: np.array([[math.cos(t / 2), -1j * math.sin(t / 2)], [-1j * math.sin(t / 2), math.cos(t / 2)]]),
        "RY": lambda t: np.array([[math.cos(t / 2), -math.sin(t / 2)], [math.sin(t / 2), math.cos(t / 2)]]),
        "RZ": lambda t: np.diag([np.exp(-0.5j * t), np.exp(0.5j * t)]),
    }
    n = 4

    def embed(ops):
        """Full matrix of {qubit: 2x2} on n qubits, qubit 0 the least significant index bit."""
        m = np.array([[1.0]])
        for q in reversed(range(n)):
            m = np.kron(m, ops.get(q, np.eye(2)))
        return m

    def controlled(u, controls, target):
        p1 = np.diag([0, 1])
        on = {c: p1 for c in controls}
        on[target] = u
        return np.eye(2**n) - embed({c: p1 for c in controls}) + embed(on)

    for trial in range(25):
        lines, full = [], np.eye(2**n, dtype=complex)
        for _ in range(12):
            name = rng.choice(list(one))
            q = int(rng.integers(n))
            t = float(f"{rng.uniform(-math.pi, math.pi):.8f}")  # the angle as the text carries it
            u = one[name](t) if name.startswith("R") else one[name]()
            line = f"{name} q[{q}]" + (f",({t:.8f})" if name.startswith("R") else "")
            kind = rng.integers(4)
            others = [x for x in range(n) if x != q]
            if kind == 0:
                lines.append(line)
                full = embed({q: u}) @ full
            elif kind == 1:
                lines += ["DAGGER", line, "ENDDAGGER"]
                full = embed({q: u.conj().T}) @ full
            elif kind == 2:
                ctl = sorted(rng.choice(others, size=int(rng.integers(1, 3)), replace=False).tolist())
                lines += ["CONTROL " + ",".join(f"q[{c}]" for c in ctl), line, "ENDCONTROL"]
                full = controlled(u, ctl, q) @ full
            else:
                c = int(rng.choice(others))
                lines.append(f"CNOT q[{c}],q[{q}]")
                full = controlled(one["X"](), [c], q) @ full
        text = f"QINIT {n}\nCREG 1\n" + "\n".join(lines) + "\n"
        want = np.abs(full[:, 0]) ** 2
        got = simulator.run_program(text).probabilities
        for i, p in enumerate(want):
            assert got.get(format(i, f"0{n}b"), 0.0) == pytest.approx(p, abs=1e-9), (trial, text)


# ------------------------------------------------------------ restart


@pytest.mark.parametrize("how", [signal.SIGKILL, signal.SIGTERM], ids=["killed", "stopped"])
def test_restarts_on_the_same_ports(how):
    first = ServiceProcess()
    port, tcp_port = first.port, first.tcp_port
    try:
        # Open connections on both ports: the service's end of each is closed by the service, which
        # leaves it in TIME_WAIT on the service's port once the client closes too.
        held = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        held.request("GET", "/__control/behaviour")
        held.getresponse().read()
        channel = tcp_connect(first, "restart-task")
        first.frames(direction="in", at_least=1)
        os.killpg(first.proc.pid, how)
        first.proc.wait(timeout=10)
        held.close()
        channel.close()
    finally:
        first.stop()
    second = ServiceProcess(port=port)
    try:
        assert (second.port, second.tcp_port) == (port, tcp_port)
        assert post_json(port, "/management/login", {"username": "u", "password": "p"})[1]["errCode"] == 0
        tcp_connect(second, "after-restart").close()
        assert second.frames(direction="in", at_least=1)[0]["task_id"] == "after-restart"
    finally:
        second.stop()


def test_a_port_in_use_is_still_refused(local_service):
    with pytest.raises(RuntimeError, match="ended before it was ready"):
        ServiceProcess(port=local_service.port)


def test_free_ports_lie_below_the_ephemeral_range(local_service):
    # While the TCP listener is closed, an outgoing connection could otherwise take its port as a
    # source port, and the listener could not open again.
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low = int(f.read().split()[0])
    if low < 10002:
        pytest.skip("the ephemeral range leaves no room below it")
    assert 10000 <= local_service.port and local_service.tcp_port == local_service.port + 1 < low
