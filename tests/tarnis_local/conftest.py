"""The fixture that runs the local service for a test (also used by the client's tests)."""

import pytest

from tarnis_local.control import ServiceProcess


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
