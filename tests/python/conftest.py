"""Shared fixtures of the Python tests."""

import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from tarnis_local.control import ServiceProcess  # noqa: E402


@pytest.fixture
def local_service():
    """The local Tarnis service in its own process on free ports, stopped after the test.

    The object has url, port, tcp_port, configure(...), reset(), clear(), requests(path=None),
    frames(direction=None, msg_type=None), connections() and tasks().
    """
    service = ServiceProcess()
    try:
        yield service
    finally:
        service.stop()
