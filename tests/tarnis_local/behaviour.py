"""What the service does by default and how a test changes it.

A configuration is merged into the current one: top-level keys replace their values, except
"http" (one rule per path, "*" for every path) and "tcp", whose members are merged one by one.
"""

import copy

DEFAULT_HTTP_RULE = {
    "fail_first": 0,  # close the connection without a reply for the next N requests
    "refuse": False,  # close every connection without a reply
    "delay": 0.0,  # seconds before the reply (or before closing)
    "status": 200,  # HTTP status of the reply
    "reply": None,  # a text (or a list of texts, one per request, the last repeated) sent as the body
    "garbage": False,  # a body that is not JSON
    "truncate": False,  # announce the whole body, send half of it and close
    "bzip2": False,  # compress the reply body with bzip2
    "bomb": False,  # a small bzip2 stream that unpacks to more than 128 MiB
}

DEFAULTS = {
    "http": {},
    "token": None,  # fixed login token; a fresh one per login when None
    "credentials": None,  # {"username": .., "password": ..} and/or {"apiKey": ..}; anything goes when None
    "require_token": False,  # refuse task submissions whose "token" is not a token handed out
    "login_errCode": 0,  # errCode of the login reply (sent as given); a token only for 0 or "0"
    "login_errInfo": "",
    "submit_errCode": 0,
    "submit_errInfo": "",
    "submit_task_id": None,  # the task id text the submission reply carries instead of the real one
    "submit_omit_task_id": False,
    "task_states": ["3"],  # states the successive queries of a task report; the last one repeats
    "task_errCode": 0,  # errCode of a task's final reply and result message
    "task_errInfo": "",
    "result_override": {},  # members put into every final reply and result message
    "timings": True,  # "aioExecuteTime", "queueTime", "compileTime", "totalTime" in final replies
    "taskinfo_errCode": "0",  # errCode of the compiled-program reply (sent as given: text or number)
    "taskinfo_errInfo": "",
    "tcp": {
        "listener": True,  # False: nothing listens on the TCP port
        # "normal", "silence" (send nothing), "early_close" (close at the first heart beat),
        # "close_after_status" (close once the status frames are out)
        "mode": "normal",
        "wait_heartbeats": 1,  # heart beats to receive before anything is sent
        "delay": 0.0,  # seconds between the heart beats awaited and the first frame
        "status": ["2"],  # status frame bodies sent before the result
        "result_type": 2,  # frame type of the result frame
        "result_body": None,  # text sent in the result frame instead of the task's result
        "wrong_task_id": False,  # the result message names another task
        "bad_trailer": False,  # the result frame's trailer differs from its length
        "then_good": False,  # after a frame with a bad trailer, send a correct one
        "empty_body": False,  # a result frame with no body
        "truncate_result": False,  # send half of the result frame, then close
        "huge_length": False,  # True or a number: a header announcing that length, then silence
        "split_header": False,  # send the first 16 bytes of each frame in pieces of 5, 5 and 6
        "ack_timeout": 10.0,  # seconds to wait for the acknowledgement before closing
        "hold": 60.0,  # longest time a silent connection is kept open
    },
}


def defaults():
    return copy.deepcopy(DEFAULTS)


def merge(current, update):
    """Current behaviour with `update` merged in; ValueError for keys the service does not know."""
    out = copy.deepcopy(current)
    for key, value in update.items():
        if key not in DEFAULTS:
            raise ValueError(f"unknown behaviour key {key!r}")
        if key == "http":
            if not isinstance(value, dict):
                raise ValueError("http must map paths to rules")
            for path, rule in value.items():
                if rule is None:
                    out["http"].pop(path, None)
                    continue
                unknown = set(rule) - set(DEFAULT_HTTP_RULE)
                if unknown:
                    raise ValueError(f"unknown http rule keys {sorted(unknown)}")
                merged = dict(DEFAULT_HTTP_RULE)
                merged.update(out["http"].get(path, {}))
                merged.update(rule)
                out["http"][path] = merged
        elif key == "tcp":
            unknown = set(value) - set(DEFAULTS["tcp"])
            if unknown:
                raise ValueError(f"unknown tcp keys {sorted(unknown)}")
            out["tcp"].update(value)
        else:
            out[key] = copy.deepcopy(value)
    return out
