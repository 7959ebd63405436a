"""Shared fixtures: the nvorient command and the plugin's folder."""

import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PLUGIN_DIR = os.environ.get('NVORIENT_PLUGIN_DIR', os.path.join(ROOT, 'integrations', 'ocrmypdf'))
sys.path.insert(0, PLUGIN_DIR)


@pytest.fixture(scope='session')
def nvorient():
    path = os.environ.get('NVORIENT') or os.path.join(ROOT, 'build', 'cli', 'nvorient')
    if not os.access(path, os.X_OK):
        pytest.fail(f'no nvorient command at {path}; set NVORIENT')
    return path


@pytest.fixture(scope='session')
def plugin_path():
    return os.path.join(PLUGIN_DIR, 'nvorient_ocrmypdf.py')
