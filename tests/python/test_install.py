"""cmake --install into a temporary prefix: the programs, their man pages and the package."""

import os
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD, SOURCE, run_program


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


def test_the_default_install_is_on_the_system_interpreters_path():
    # A plain `cmake --install` (prefix /usr/local) puts the package where the
    # interpreter the build found looks for packages, with nothing to set.
    cache = (BUILD / "CMakeCache.txt").read_text()
    prefix = next(line.split("=", 1)[1] for line in cache.splitlines() if line.startswith("CMAKE_INSTALL_PREFIX:"))
    folder = (BUILD / "python" / "install-folder").read_text().strip()
    interpreter = (BUILD / "python" / "interpreter").read_text().strip()
    p = subprocess.run([interpreter, "-c", "import sys; print('\\n'.join(sys.path))"], capture_output=True,
                       timeout=60, env={})
    assert os.path.join(prefix, folder) in p.stdout.decode().splitlines()


def test_an_unbuilt_package_says_how_to_build_it(tmp_path):
    package = tmp_path / "lithfill"
    package.mkdir()
    for f in (SOURCE / "python" / "lithfill").glob("*.py"):
        shutil.copy(f, package)
    p = subprocess.run([sys.executable, "-c", "import lithfill"], capture_output=True, cwd=tmp_path, timeout=60,
                       env={"PYTHONPATH": str(tmp_path)})
    assert p.returncode != 0
    assert "ImportError" in p.stderr.decode() and "cmake --build build --target _lithfill" in p.stderr.decode()


def test_a_wheel_builds_and_installs_with_its_metadata(tmp_path):
    # python3 -m build drives the project's CMake build through pyproject.toml;
    # the wheel installs into a virtual environment with its dist-info, and the
    # three versions agree.
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns(".git", "build*", "out", "dist", "*.egg-info",
                                                                    "__pycache__", "data"))
    env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=str(os.cpu_count() or 1))
    p = subprocess.run([sys.executable, "-m", "build", "--no-isolation", "--wheel", "--outdir", str(tmp_path / "dist"),
                        str(source)], capture_output=True, timeout=1800, env=env)
    assert p.returncode == 0, p.stdout.decode()[-3000:] + p.stderr.decode()[-3000:]
    wheels = list((tmp_path / "dist").glob("lithfill-*.whl"))
    assert len(wheels) == 1, wheels
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=300)
    subprocess.run([str(venv / "bin" / "python3"), "-m", "pip", "install", "--no-index", "--no-deps", str(wheels[0])],
                   check=True, capture_output=True, timeout=300)
    p = subprocess.run([str(venv / "bin" / "python3"), "-c",
                        "import importlib.metadata as m, lithfill; print(lithfill.__file__); "
                        "print(lithfill.__version__); print(m.version('lithfill'))"],
                       capture_output=True, cwd=tmp_path, timeout=60, env={})
    assert p.returncode == 0, p.stderr.decode()
    where, version, metadata = p.stdout.decode().split()
    assert where.startswith(str(venv))
    program = subprocess.run([str(BUILD / "lithfill2023"), "--version"], capture_output=True, timeout=60)
    assert version == metadata and program.stdout.decode().split()[1] == version
