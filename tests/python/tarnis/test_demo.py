"""examples/demo.py tells plainly what happened: run against the local service, against a port
where nothing listens, and against a service that refuses every task."""

import os
import subprocess
import sys

import pytest

from tarnis_helpers import CLOSED_URL

DEMO = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "demo.py")


def run_demo(*args):
    return subprocess.run([sys.executable, DEMO, *args], capture_output=True, text=True, timeout=300)


def test_demo_runs_every_call_and_says_it_finished(tarnis):
    done = run_demo(tarnis.url)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "no result" not in done.stdout
    assert done.stdout.rstrip().endswith("demo: finished; all 7 calls returned a result.")


def test_demo_says_when_nothing_listens():
    done = run_demo(CLOSED_URL)
    assert done.returncode == 1
    assert done.stdout == (f"demo: the Tarnis service at {CLOSED_URL} cannot be reached "
                           "(Connection refused); nothing was run.\n")


def test_demo_never_prints_the_credentials_of_the_url(tarnis):
    url = tarnis.url.replace("http://", "http://alice:pw-SECRET@")
    done = run_demo(url.replace(f":{tarnis.port}", ":1"))
    assert done.returncode == 1
    assert "pw-SECRET" not in done.stdout + done.stderr
    assert "at http://***@127.0.0.1:1 cannot be reached" in done.stdout


@pytest.mark.parametrize("extra", [[], ["--log"]], ids=["log off", "log on"])
def test_demo_says_which_calls_returned_no_result(tarnis, extra):
    tarnis.configure(submit_errCode=7, submit_errInfo="chip busy")
    done = run_demo(tarnis.url, "key", *extra)
    assert done.returncode == 1
    assert done.stdout.count("    no result: the call returned no result\n") == 4
    assert "async_run: no result: the service gave no task id" in done.stdout
    assert "    no result: the call raised: Error: full_amplitude run error: 7\n" in done.stdout
    hint = "" if extra else " (run with --log to see why)"
    assert done.stdout.rstrip().endswith(f"demo: finished; 7 of 7 calls returned no result{hint}.")
