"""Error-mitigation and noise-learning parameter texts: every member reaches the service as the
caller wrote it, or the call is refused (its empty result and a log line saying why) and nothing
is posted."""

import json
import re

import pytest

from tarnis_helpers import bell_pair, ts

EM_PATH = "/task/realQuantum/em_compute"
NL_PATH = "/task/realQuantum/noise_learning"
IR = json.dumps(bell_pair().to_ulmorair())
EM = '"expectations": ["Z0"], "qem_method": 1'
WHOLE_U32 = " must be an integer from 0 to 4294967295, written without fraction or exponent"

# The three operations that take a parameter text: the path they post to, and what they give for
# a text they refuse (noise learning the back end's placeholder, as for any parameter error).
OPERATIONS = {
    "async_em_compute": (EM_PATH, ""),
    "em_compute": (EM_PATH, []),
    "noise_learning": (NL_PATH, "task not execute"),
}


def params(members):
    return "{" + f'"ir": {IR}, {members}' + "}"


@pytest.fixture
def logging_client(tarnis):
    service = ts.QTarnisServiceBase(tarnis.url, True, "test-api-key")
    tarnis.clear()
    return service


# Parameter members after "ir", and the "Configuration" the service receives.
SENT = [
    ("async_em_compute",
     EM + ', "samples": 2000, "nl_shots": 500, "qem_shots": 4294967295, "depths": [0, 3, 4294967295], '
          '"pattern": 0, "qem_samples": 7, "file": "f", '
          '"noise_strength": [0.1, 1, 2.5e-3, 0.11935319286735585, 0.9303381542885225]',
     {"qem_method": 1, "expectations": ["Z0"], "pattern": 0, "file": "f", "samples": 2000, "nl_shots": 500,
      "depths": [0, 3, 4294967295], "qem_samples": 7, "qem_shots": 4294967295,
      "noise_strength": [0.1, 1.0, 0.0025, 0.11935319286735585, 0.9303381542885225]}),
    ("em_compute", '"expectations": ["Z0 Z1", "", "X0"], "qem_method": 2, "nl_shots": 4294967295',
     {"qem_method": 2, "expectations": ["Z0 Z1", "", "X0"], "nl_shots": 4294967295}),
    # qem_samples of 0 or below is not given: the service chooses.
    ("async_em_compute", EM + ', "qem_samples": -1', {"qem_method": 1, "expectations": ["Z0"]}),
    ("noise_learning", '"samples": 2000, "nl_shots": 3, "depths": [1, 4294967295], "qem_base_method": -1',
     {"samples": 2000, "nl_shots": 3, "depths": [1, 4294967295], "qem_base_method": -1}),
]


@pytest.mark.parametrize("operation, members, configuration", SENT, ids=[row[0] for row in SENT])
def test_members_reach_the_service_as_written(client, tarnis, operation, members, configuration):
    result = getattr(client, operation)(params(members))
    if operation == "em_compute":
        assert len(result) == len(configuration["expectations"])
    else:
        assert re.fullmatch(r"[0-9A-F]{32}", result)
    (body,) = [r["json"] for r in tarnis.requests(OPERATIONS[operation][0])]
    # Same members, same order, same values to the last bit of every double.
    assert list(body["Configuration"].items()) == list(configuration.items())


# Parameter members after "ir", and why the call is refused.
REFUSED = [
    ("async_em_compute",
     EM + ', "samples": 2000.0, "nl_shots": "500", "qem_shots": 5000000000, "depths": [1.5, -1, "3", 4294967296]',
     "samples" + WHOLE_U32),
    ("em_compute", EM + ', "samples": "abc"', "samples" + WHOLE_U32),
    ("async_em_compute", EM + ', "nl_shots": "500"', "nl_shots" + WHOLE_U32),
    ("async_em_compute", EM + ', "qem_shots": 5000000000', "qem_shots" + WHOLE_U32),
    ("em_compute", EM + ', "depths": [1.5, -1, "3", 4294967296]', "depths[0]" + WHOLE_U32),
    ("async_em_compute", EM + ', "depths": [1, -1]', "depths[1]" + WHOLE_U32),
    ("async_em_compute", EM + ', "noise_strength": [0.1, "0.2"]', "noise_strength[1] must be a number"),
    ("async_em_compute", '"expectations": ["Z0", 5, "Z1"], "qem_method": 1', "expectations[1] must be a text"),
    ("async_em_compute", EM + ', "pattern": "3"',
     "pattern must be an integer from -2147483648 to 2147483647, written without fraction or exponent"),
    ("em_compute", EM + ', "file": 7', "file must be a text"),
    ("noise_learning", '"samples": 2000.0, "nl_shots": -3', "samples" + WHOLE_U32),
    ("noise_learning", '"nl_shots": -3', "nl_shots" + WHOLE_U32),
    ("noise_learning", '"depths": [2, 2.5]', "depths[1]" + WHOLE_U32),
    ("async_em_compute", EM + ', "qem_samples": 2147483648',
     "qem_samples must be an integer of at most 2147483647, written without fraction or exponent"),
]


@pytest.mark.parametrize("operation, members, reason", REFUSED, ids=[f"{r[0]}: {r[2].split()[0]}" for r in REFUSED])
def test_unsendable_members_are_refused_before_posting(logging_client, tarnis, capfd, operation, members, reason):
    path, empty = OPERATIONS[operation]
    capfd.readouterr()
    result = getattr(logging_client, operation)(params(members))
    assert result == empty and type(result) is type(empty)
    assert tarnis.requests(path) == []
    refusal = re.compile(r"^\S+ \S+ ERROR \[default\] TaskBodies\.cpp \d+: " + re.escape("Parameter error! " + reason)
                         + "$", re.M)
    assert refusal.search(capfd.readouterr().out)
