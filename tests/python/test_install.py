"""cmake --install into a temporary prefix: the programs, their man pages and the package."""

import os
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD, run_program


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    root = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(root)], check=True, capture_output=True,
                   timeout=300)
    return root


def test_the_installed_program_runs_the_example(prefix, example, tmp_path):
    p = run_program(tmp_path, tmp_path / "run.log", example.params, example.grid, example.datasets,
                    tmp_path / "new.feg", exe=prefix / "bin" / "lithfill2023")
    assert p.returncode == 0, p.stderr.decode()
    assert (tmp_path / "new.feg").read_bytes() == example.new_grid.read_bytes()
    assert (tmp_path / "run.log").read_bytes() == example.log.read_bytes()
    assert (prefix / "bin" / "lithfill-map").is_file()


@pytest.mark.skipif(shutil.which("man") is None, reason="man-db is not installed")
@pytest.mark.parametrize("page,words", [
    ("lithfill2023.1", ["SYNOPSIS", "UNITS", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES", "--report FILE"]),
    ("lithfill-map.1", ["SYNOPSIS", "UNITS", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES", "--field NAME"]),
])
def test_man_renders_each_page(prefix, page, words):
    path = prefix / "share" / "man" / "man1" / page
    p = subprocess.run(["man", "--warnings", "-l", str(path)], capture_output=True, timeout=60,
                       env=dict(os.environ, MANWIDTH="100", MANPAGER="cat", PAGER="cat"))
    text = p.stdout.decode()
    assert p.returncode == 0 and p.stderr == b"", p.stderr.decode()
    for w in words:
        assert w in text, w


def test_the_installed_package_imports(prefix, tmp_path):
    found = list(prefix.glob("lib*/python3*/*-packages/lithfill/__init__.py"))
    assert len(found) == 1, found
    site = found[0].parent.parent
    p = subprocess.run([sys.executable, "-c", "import lithfill; print(lithfill.__file__); print(lithfill.FIELDS)"],
                       capture_output=True, cwd=tmp_path, timeout=60, env={"PYTHONPATH": str(site)})
    assert p.returncode == 0, p.stderr.decode()
    assert p.stdout.decode().startswith(str(site))
