"""Everything the service remembers: behaviour, tasks, tokens and the records of what it saw."""

import copy
import itertools
import json
import threading
import time
import uuid

from . import behaviour, results

TOKEN_ERROR = 27  # submission with a token the service never handed out
NOT_FOUND = 28  # task id the service does not know
JSON_ERROR = 3
LOGIN_ERROR = 1

NON_FINAL = {"1", "2", "5"}
TASK_TIME_LIMIT = 300.0


def _is_running(state):
    return isinstance(state, str) and state.strip() in NON_FINAL


def _is_success(code):
    """Whether a configured errCode says success: 0 written as a number or as the text "0"."""
    return code == 0 or code == "0"


class ServiceState:
    def __init__(self):
        self.lock = threading.RLock()
        self.reset()

    def reset(self):
        with self.lock:
            self.behaviour = behaviour.defaults()
            self.rule_counts = {}
            self.requests = []
            self.frames = []
            self.connections = []
            self.tasks = {}
            self.tokens = set()
            self.seq = itertools.count(1)

    def clear_records(self):
        with self.lock:
            self.requests = []
            self.frames = []
            self.connections = []

    def configure(self, update):
        with self.lock:
            self.behaviour = behaviour.merge(self.behaviour, update)
            for path in update.get("http", {}):
                self.rule_counts[path] = 0

    def tcp_behaviour(self):
        with self.lock:
            return copy.deepcopy(self.behaviour["tcp"])

    # ------------------------------------------------------------ records

    def record_request(self, rec):
        with self.lock:
            rec["seq"] = next(self.seq)
            rec["time"] = time.time()
            self.requests.append(rec)
            return rec

    def record_frame(self, rec):
        with self.lock:
            rec["seq"] = next(self.seq)
            rec["time"] = time.time()
            self.frames.append(rec)

    def record_connection(self, rec):
        with self.lock:
            rec["seq"] = next(self.seq)
            rec["time"] = time.time()
            self.connections.append(rec)
            return rec

    def snapshot(self, what):
        with self.lock:
            return json.loads(json.dumps(getattr(self, what)))

    def tasks_view(self):
        with self.lock:
            tasks = list(self.tasks.values())
        return [{k: v for k, v in t.items() if k != "done"} | {"final": self._final(t)} for t in tasks]

    # ------------------------------------------------------------ http rules

    def rule_for(self, path):
        """The misbehaviour rule that applies to one request, and whether it is refused."""
        with self.lock:
            key = path if path in self.behaviour["http"] else "*" if "*" in self.behaviour["http"] else None
            if key is None:
                return None, False
            rule = dict(self.behaviour["http"][key])
            n = self.rule_counts.get(key, 0)
            self.rule_counts[key] = n + 1
            refused = rule["refuse"] or n < rule["fail_first"]
            reply = rule["reply"]
            if isinstance(reply, list):
                rule["reply"] = reply[min(n, len(reply) - 1)] if reply else ""
            return rule, refused

    # ------------------------------------------------------------ service operations

    def login(self, body, api):
        b = self.behaviour
        code = b["login_errCode"]  # goes out as configured, whichever way it is written
        if not _is_success(code):
            return {"errCode": code, "errInfo": b["login_errInfo"] or "login refused"}
        creds = b["credentials"]
        if creds is not None:
            if api:
                ok = "apiKey" in creds and body.get("apiKey") == creds["apiKey"]
            else:
                ok = (
                    "username" in creds
                    and body.get("username") == creds["username"]
                    and body.get("password") == creds.get("password")
                )
            if not ok:
                return {"errCode": LOGIN_ERROR, "errInfo": "invalid credentials"}
        token = b["token"] if b["token"] is not None else "tok-" + uuid.uuid4().hex
        with self.lock:
            self.tokens.add(token)
        return {"errCode": code, "errInfo": "", "token": token}

    def submit(self, kind, body, path):
        b = self.behaviour
        if b["require_token"] and body.get("token") not in self.tokens:
            return {"errCode": TOKEN_ERROR, "errInfo": "token is not valid"}
        task_id = uuid.uuid4().hex.upper()
        progs = body.get("ir") if kind in ("em", "noise") else body.get("QProg")
        if isinstance(progs, str):
            progs = [progs]
        task = {
            "taskId": task_id,
            "kind": kind,
            "path": path,
            "taskType": body.get("TaskType"),
            "programs": progs if isinstance(progs, list) else [],
            "queries": 0,
            "final": None,
            "done": threading.Event(),
        }
        with self.lock:
            self.tasks[task_id] = task
        # The reply goes out at once; the task runs meanwhile, as on the real service.
        threading.Thread(target=self._run_task, args=(task, kind, body, copy.deepcopy(b)), daemon=True).start()
        reply = {"errCode": b["submit_errCode"], "errInfo": b["submit_errInfo"]}
        if not b["submit_omit_task_id"]:
            reply["taskId"] = task_id if b["submit_task_id"] is None else b["submit_task_id"]
        return reply

    @staticmethod
    def _run_task(task, kind, body, b):
        code, info = 0, ""
        try:
            result = {
                "measure": results.measurement,
                "expectation": results.expectation,
                "em": results.em_compute,
                "noise": results.noise_learning,
                "simulator": results.simulator_run,
            }[kind](body)
        except results.TaskError as exc:
            code, info = exc.code, exc.info
        except Exception as exc:  # a fault of the service itself still ends the task
            code, info = results.UNDEFINED_ERROR, f"service fault: {exc!r}"
        if code == 0 and b["task_errCode"]:
            code, info = b["task_errCode"], b["task_errInfo"] or "task failed"
        if code:
            result = {"taskResult": "" if kind == "simulator" else []}
        final = {"taskId": task["taskId"], "taskState": "4" if code else "3", "errCode": code, "errInfo": info}
        final.update(result)
        if b["timings"]:
            final.update({"aioExecuteTime": 12, "queueTime": 3, "compileTime": 5, "totalTime": 20})
        final.update(b["result_override"])
        task["final"] = final
        task["done"].set()

    def _final(self, task):
        task["done"].wait(TASK_TIME_LIMIT)
        return copy.deepcopy(task["final"]) if task["final"] is not None else {
            "taskId": task["taskId"], "taskState": "4", "taskResult": [], "errCode": results.UNDEFINED_ERROR,
            "errInfo": "task still running"}

    def final_message(self, task_id):
        """The result message of a task, as the TCP channel sends it."""
        with self.lock:
            task = self.tasks.get(task_id)
        if task is None:
            return {"taskId": task_id, "taskState": "4", "taskResult": [], "errCode": NOT_FOUND,
                    "errInfo": "task not found"}
        return self._final(task)

    def query(self, body):
        task_id = body.get("taskId")
        with self.lock:
            task = self.tasks.get(task_id) if isinstance(task_id, str) else None
            if task is None:
                return {"taskId": task_id if isinstance(task_id, str) else "", "taskState": "4", "taskResult": [],
                        "errCode": NOT_FOUND, "errInfo": "task not found"}
            states = self.behaviour["task_states"]
            n = task["queries"]
            task["queries"] += 1
        final = self._final(task)
        if not _is_success(final["errCode"]) and states == behaviour.DEFAULTS["task_states"]:
            states = ["4"]
        state = states[min(n, len(states) - 1)] if states else "3"
        reply = {"taskId": task_id, "taskState": state, "taskResult": [], "errCode": 0, "errInfo": ""}
        if not _is_running(state):
            reply.update(final)
            reply["taskState"] = state
        return reply

    def taskinfo(self, body):
        b = self.behaviour
        task_id = body.get("taskid")
        with self.lock:
            task = self.tasks.get(task_id) if isinstance(task_id, str) else None
        if task is None:
            return {"errCode": str(NOT_FOUND) if isinstance(b["taskinfo_errCode"], str) else NOT_FOUND,
                    "errInfo": "task not found"}
        prog = task["programs"][0] if task["programs"] else ""
        return {
            "errCode": b["taskinfo_errCode"],
            "errInfo": b["taskinfo_errInfo"],
            "compile_output_prog": prog,
            "without_compensate_prog": prog + "// without compensation\n",
        }
