"""Fixtures of the tarnis_service tests: one local Tarnis service for the session, reset before
each test, and service objects on it. See tarnis_helpers.py for the shortened timings."""

import pytest

from tarnis_helpers import CLOSED_URL, bell_pair, ts
from tarnis_local.control import ServiceProcess


@pytest.fixture(scope="session")
def shared_service():
    service = ServiceProcess()
    try:
        yield service
    finally:
        service.stop()


@pytest.fixture
def tarnis(shared_service):
    """The local service with its default behaviour, no records and no tasks."""
    shared_service.reset()
    return shared_service


@pytest.fixture
def client(tarnis):
    """A service object logged in to the local service with an API key, log off; records cleared."""
    service = ts.QTarnisServiceBase(tarnis.url, False, "test-api-key")
    tarnis.clear()
    return service


@pytest.fixture
def dead_client():
    """A service object whose service does not answer (nothing listens on port 1)."""
    return ts.QTarnisServiceBase(CLOSED_URL, False, "test-api-key")


@pytest.fixture
def bell():
    return bell_pair()
