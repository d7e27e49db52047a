"""Shared fixtures of the Python tests."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from tarnis_local.conftest import local_service  # noqa: E402, F401  (one definition, beside the service)
