"""The log switch and the texts printed whatever it says, captured at the descriptor level."""

import base64
import re

from tarnis_helpers import ts
from tarnis_local.control import header

LOG_LINE = re.compile(r"^\S+ \S+ (INFO|WARNING|ERROR) \[default\] \S+\.cpp \d+: ", re.M)


def test_log_on_writes_service_log_lines(tarnis, capfd):
    capfd.readouterr()
    ts.QTarnisServiceBase(tarnis.url, True, "k")
    out = capfd.readouterr().out
    assert LOG_LINE.search(out)
    assert f"QTarnisService.cpp" in out and f"Tarnis url: {tarnis.url}" in out
    assert "***************** QTarnisService::init ok ****************" in out


def test_log_off_and_the_latest_switch_wins(tarnis, bell, capfd):
    loud = ts.QTarnisServiceBase(tarnis.url, True, "k")
    ts.QTarnisServiceBase(tarnis.url, False, "k")  # silences every service object
    capfd.readouterr()
    assert loud.run(bell) == {"00": 0.5, "11": 0.5}
    loud.init_config(tarnis.url, False)
    assert not LOG_LINE.search(capfd.readouterr().out)
    loud.init_config(tarnis.url, True)
    assert "***************** on QTarnisService::init ok ****************" in capfd.readouterr().out


def test_credentials_never_reach_the_log(tarnis, bell, capfd):
    tarnis.configure(token="tok-SECRET-3")
    service = ts.QTarnisServiceBase(tarnis.url, True, "alice", "pw-SECRET-1")
    service.async_run(bell)
    service.run(bell)
    ts.QTarnisServiceBase(tarnis.url, True, "key-SECRET-2")
    out, err = capfd.readouterr()
    for secret in ("tok-SECRET-3", "pw-SECRET-1", "key-SECRET-2"):
        assert secret not in out and secret not in err


def test_credentials_in_the_url_are_sent_but_never_logged(tarnis, bell, capfd):
    url = tarnis.url.replace("http://", "http://alice:pw-SECRET-4@")
    tarnis.configure(http={"/management/tarnisosmachinelogin": {"fail_first": 1}})  # a failure line too
    try:
        service = ts.QTarnisServiceBase(url, True, "k")
        assert service.run(bell) == {"00": 0.5, "11": 0.5}
    finally:
        ts.QTarnisServiceBase(tarnis.url, False, "k")
    out, err = capfd.readouterr()
    shown = tarnis.url.replace("http://", "http://***@")
    assert "pw-SECRET-4" not in out + err and "alice" not in out + err
    assert f"Tarnis url: {shown}\n" in out and f", url:{shown}/management/tarnisosmachinelogin\n" in out
    # Sent unchanged: the service got the user name and password, and the result came back on the
    # result channel.
    assert {header(r, "Authorization") for r in tarnis.requests("/task/realQuantum/run")} == {
        "Basic " + base64.b64encode(b"alice:pw-SECRET-4").decode()}
    assert tarnis.frames(direction="in", msg_type=4, at_least=1)


def test_getter_prints_state_blocks_and_time_report_with_log_off(client, tarnis, bell, capfd):
    tarnis.configure(task_states=["1", "5", "2", "3"], result_override={"queueTime": 7})
    task = client.async_run(bell)
    capfd.readouterr()
    client.get_measure_result(task)
    out = capfd.readouterr().out
    assert re.findall(r"\nstate:(\d+)\n", out) == ["1", "5", "2", "3"]
    assert "------------------- get time info ---------------------------\n" in out
    assert "queueTime: 7\n" in out
    assert not LOG_LINE.search(out)


def test_getter_keeps_waiting_on_states_that_are_not_final(client, tarnis, bell, capfd):
    # " 3" and "03" are not "3": only the whole text counts.
    tarnis.configure(task_states=[" 3", "03", "35"], task_errCode=35, task_errInfo="chip offline")
    task = client.async_run(bell)
    capfd.readouterr()
    assert client.get_measure_result(task) == [[], ts.ERR_CHIP_OFFLINE, "chip offline"]
    out = capfd.readouterr().out
    assert re.findall(r"\nstate:(.*)\n", out) == [" 3", "03", "35"]
    assert out.endswith("Task failed!, errInfo: chip offline")
