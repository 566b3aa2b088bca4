"""Shared fixtures of the lithfill module's tests: the example case and the program's own run of it.

CTest runs pytest with LF_BUILD_DIR (the build folder: the programs, the tools
and python/ with the package on PYTHONPATH) and LF_SOURCE_DIR set. Run by hand
against an installed package (`python3 -m pytest tests/python` from the source
folder), the package is the one the interpreter imports, the source folder is
the one above tests/, and LF_BUILD_DIR (by default build/ there) names where
the programs and tools are.
"""

import json
import os
import pathlib
import subprocess

import pytest

import lithfill

SOURCE = pathlib.Path(os.environ.get("LF_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2])).resolve()
BUILD = pathlib.Path(os.environ.get("LF_BUILD_DIR", SOURCE / "build")).resolve()
# The folder the package is imported from (build/python, or site-packages when installed): for the
# interpreters the tests start.
PACKAGE_PARENT = pathlib.Path(lithfill.__file__).resolve().parent.parent
EXAMPLES = SOURCE / "examples"
DATASETS = list(lithfill._lithfill.DATASETS)
FILES = {"elevation": "elevation", "heat_flow": "heatflow", "age": "age", "crust": "crust", "mantle": "mantle"}


def run_program(workdir, log, params, grid, datasets, new_grid, report=None, exe=BUILD / "lithfill2023"):
    """The program in batch mode on the given files; its console text and exit status."""
    args = [str(exe), "--batch", "--quiet"]
    if report:
        args += ["--report", str(report)]
    args += [str(log), str(params), str(grid)] + [str(datasets[k]) for k in DATASETS] + [str(new_grid)]
    p = subprocess.run(args, cwd=workdir, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    return p


class Case:
    """One case: its grid, parameters, datasets (paths by keyword) and the program's outputs."""

    def __init__(self, root, grid, params, datasets):
        self.root, self.grid, self.params, self.datasets = root, grid, params, datasets
        self.log, self.new_grid, self.report = root / "program.log", root / "program.feg", root / "report.json"
        p = run_program(root, self.log, params, grid, datasets, self.new_grid, self.report)
        assert p.returncode == 0, p.stderr.decode()
        self.facts = json.loads(self.report.read_text())


def make_datasets(out, *options):
    subprocess.run([str(BUILD / "make_datasets"), "--out", str(out), *options], check=True, capture_output=True,
                   timeout=300)
    ext = ".nc" if "netcdf" in options else ".grd"
    return {k: out / (FILES[k] + ext) for k in DATASETS}


@pytest.fixture(scope="session")
def example(tmp_path_factory):
    """The example case: the global grid, the Earth parameters, the Earth-like datasets as text."""
    root = tmp_path_factory.mktemp("example")
    datasets = make_datasets(root / "data", "--earth", "--spacing", "1")
    return Case(root, EXAMPLES / "global.feg", EXAMPLES / "earth.params", datasets)


@pytest.fixture(scope="session")
def example_netcdf(tmp_path_factory):
    """The example's datasets as netCDF-4 files, and the program's run of them."""
    root = tmp_path_factory.mktemp("example-nc")
    datasets = make_datasets(root / "data", "--earth", "--spacing", "1", "--format", "netcdf")
    return Case(root, EXAMPLES / "global.feg", EXAMPLES / "earth.params", datasets)


@pytest.fixture(scope="session")
def patch(tmp_path_factory):
    """A regional patch whose datasets cover only part of it: nodes slightly and far outside them."""
    root = tmp_path_factory.mktemp("patch")
    grid = root / "patch.feg"
    subprocess.run([str(BUILD / "make_grid"), "patch", str(grid), "--lon", "-20", "20", "--lat", "-20", "20"],
                   check=True, capture_output=True, timeout=60)
    datasets = make_datasets(root / "data", "--spacing", "0.5", "--region", "-15", "15", "-19.9", "19.9")
    return Case(root, grid, EXAMPLES / "earth.params", datasets)
