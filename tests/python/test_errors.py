"""Each kind of error: the exception, the program's own message and unit, and the interpreter alive after."""

import errno
import os
import pathlib
import subprocess
import sys
import textwrap

import numpy as np
import pytest
import xarray as xr

import lithfill
from conftest import BUILD, PACKAGE_PARENT, DATASETS, EXAMPLES, run_program


def edited(tmp_path, source, name, edit):
    lines = pathlib.Path(source).read_text().splitlines(keepends=True)
    path = tmp_path / name
    path.write_text("".join(edit(lines)))
    return path


def replace_line(index, text):
    return lambda lines: lines[:index] + [text] + lines[index + 1:]


def lattice(values=None, lat=None, lon=None):
    lat = np.linspace(-90, 90, 19) if lat is None else lat
    lon = np.linspace(-180, 180, 37) if lon is None else lon
    return (np.zeros((lat.size, lon.size)) if values is None else values, lon, lat)


def fill_with(example, grid=None, params=None, **datasets):
    given = {k: datasets.get(k, example.datasets[k]) for k in DATASETS}
    return lithfill.fill(grid or lithfill.read_grid(example.grid),
                         params or lithfill.read_parameters(example.params), **given)


def traps_are_off():
    # With a trap on, this division would end the interpreter.
    with np.errstate(all="ignore"):
        return bool(np.isinf(np.array([1.0]) / np.array([0.0]))[0])


FILE_CASES = [
    # (what is called, unit, how the message begins). A missing file of any
    # kind is a FileNotFoundError with errno and filename, the parameter file
    # too (the program stops on it with a message that names no file); a
    # dataset's message begins with its argument.
    ("grid", 2, 'lithfill2023: run-time error on unit 2 (file "{missing}")'),
    ("parameters", 1, 'lithfill2023: run-time error on unit 1 (file "{missing}")'),
    ("dataset", 3, "elevation='{missing}': cannot open the file"),
]


@pytest.mark.parametrize("what,unit,begins", FILE_CASES)
def test_a_missing_file_is_a_file_not_found_error_naming_it(example, tmp_path, what, unit, begins):
    missing = tmp_path / "missing.file"
    calls = {
        "grid": lambda: lithfill.read_grid(missing),
        "parameters": lambda: lithfill.read_parameters(missing),
        "dataset": lambda: fill_with(example, elevation=missing),
    }
    with pytest.raises(FileNotFoundError) as e:
        calls[what]()
    assert isinstance(e.value, lithfill.FileNotFound) and isinstance(e.value, lithfill.FileError)
    assert e.value.errno == errno.ENOENT and e.value.filename == str(missing)
    assert e.value.unit == unit and e.value.file == str(missing)
    assert str(e.value).startswith(begins.format(missing=missing)), str(e.value)
    assert "No such file" in str(e.value)
    assert traps_are_off()


def test_an_unreadable_file_is_a_file_error_with_its_errno(example, tmp_path):
    # A folder as the grid: open() succeeds, so no errno; a file without
    # permission (unless the tests run as root): EACCES.
    with pytest.raises(lithfill.FileError) as e:
        lithfill.read_grid(tmp_path)
    assert not isinstance(e.value, FileNotFoundError) and e.value.filename == str(tmp_path)
    locked = tmp_path / "locked.params"
    locked.write_text("x")
    locked.chmod(0)
    if os.access(locked, os.R_OK):
        pytest.skip("the tests run with the right to read any file")
    with pytest.raises(lithfill.FileError) as e:
        lithfill.read_parameters(locked)
    assert e.value.errno == errno.EACCES and e.value.filename == str(locked)


def test_a_defect_of_the_grid_is_an_input_error_with_the_readers_message(tmp_path):
    # The counts line says more nodes than the file holds.
    bad = edited(tmp_path, EXAMPLES / "global.feg", "bad.feg",
                 lambda lines: lines[:1] + [lines[1].replace("2892", "2893", 2)] + lines[2:])
    with pytest.raises((lithfill.InputError, lithfill.FileError)) as e:
        lithfill.read_grid(bad)
    assert e.value.unit in (2, 6)
    assert str(e.value)
    assert traps_are_off()


def test_a_parameter_out_of_range_stops_with_the_programs_message(tmp_path):
    bad = edited(tmp_path, EXAMPLES / "earth.params", "bad.params",
                 replace_line(1, "          -0.170 fFric  = coefficient of friction on faults\n"))
    with pytest.raises(lithfill.InputError) as e:
        lithfill.read_parameters(bad)
    assert isinstance(e.value, ValueError)
    assert "negative fault friction fFric is not physical" in str(e.value)
    assert any("fFric" in line for line in e.value.lines)
    assert traps_are_off()


def test_verification_stops_with_the_programs_message(example, tmp_path):
    # An element whose corners are given clockwise is inverted.
    def invert(lines):
        at = next(i for i, line in enumerate(lines) if line.split()[:1] == ["5780"]) + 1
        n, a, b, c = lines[at].split()[:4]
        return lines[:at] + [f"{n} {a} {c} {b}\n"] + lines[at + 1:]
    bad = edited(tmp_path, EXAMPLES / "global.feg", "inverted.feg", invert)
    with pytest.raises(lithfill.InputError) as e:
        fill_with(example, grid=lithfill.read_grid(bad))
    assert e.value.unit == 6 and e.value.lines
    assert traps_are_off()


ARRAY_CASES = [
    # (dataset, words of the refusal)
    (lattice(lat=np.array([-90, -10, 0, 90.0])), "not evenly spaced"),
    (lattice(lat=np.array([5.0])), "at least 2 of each"),
    (lattice(values=np.full((19, 37), np.inf)), "infinite"),
    (lattice(values=np.zeros((3, 3))), "shape"),
    (xr.DataArray(np.zeros((2, 3, 4)), dims=("depth", "lat", "lon"), name="vs"), "make a 2-D map of it first"),
    (xr.DataArray(np.zeros((3, 4)), dims=("y", "x"),
                  coords={"y": ("y", [0.0, 1, 2], {"units": "m"}), "x": ("x", [0.0, 1, 2, 3], {"units": "m"})}),
     "not in degrees"),
    (xr.DataArray(np.zeros((3, 4)), dims=("a", "b"), coords={"a": [0.0, 1, 2], "b": [0.0, 1, 2, 3]}),
     "cannot tell longitude from latitude"),
]


@pytest.mark.parametrize("dataset,words", ARRAY_CASES)
def test_values_that_cannot_be_a_dataset_are_input_errors(example, dataset, words):
    with pytest.raises(lithfill.InputError) as e:
        fill_with(example, crust=dataset)
    assert words in str(e.value) and e.value.unit == 11
    assert traps_are_off()


def test_no_data_near_a_node_names_the_node(example):
    values, lon, lat = lattice(values=np.full((19, 37), np.nan))
    with pytest.raises(lithfill.InputError) as e:
        fill_with(example, crust=(values, lon, lat))
    assert "no data near node 1" in str(e.value) and e.value.unit == 11


def side_by_side():
    # Values near the largest double of both signs side by side: their
    # interpolation overflows.
    values, lon, lat = lattice(values=np.full((19, 37), 1.7e308))
    values[:, ::2] = -1.7e308
    return values, lon, lat


def write_text_dataset(path, values, lon, lat):
    rows = "\n".join(" ".join(repr(float(v)) for v in row) for row in values[::-1])
    path.write_text(f"{lon[0]} {lon[1] - lon[0]} {lon[-1]}\n{lat[0]} {lat[1] - lat[0]} {lat[-1]}\n{rows}\n")
    return path


def test_a_fault_in_the_column_names_the_node_the_program_names(example, tmp_path):
    with pytest.raises(lithfill.FloatingPointFault) as e:
        fill_with(example, elevation=side_by_side())
    assert isinstance(e.value, FloatingPointError) and e.value.node == 1
    assert traps_are_off()
    # The program ends on the same fault at the same node.
    datasets = dict(example.datasets, elevation=write_text_dataset(tmp_path / "e.grd", *side_by_side()))
    p = run_program(tmp_path, tmp_path / "run.log", example.params, example.grid, datasets, tmp_path / "new.feg")
    where = str(e.value).split("the work was ")[1].rstrip(".")
    assert p.returncode == 3 and f"the run was {where}." in p.stderr.decode()
    # And the module works on after it.
    assert fill_with(example).crust.size == 2892


def test_a_fault_before_the_nodes_says_the_step(example, tmp_path):
    path = edited(tmp_path, EXAMPLES / "earth.params", "steep.params",
                  replace_line(10, "     1350.   1.00E+308 tAdiab, GRADIE = adiabat (K, K/m)\n"))
    with pytest.raises(lithfill.FloatingPointFault) as e:
        fill_with(example, params=lithfill.read_parameters(path))
    assert e.value.node == 0 and "floating-point overflow" in str(e.value) and "parameters" in str(e.value)
    assert traps_are_off()


def test_no_error_pauses_or_writes_to_the_console(example, tmp_path):
    # The calls run in a fresh interpreter whose standard input stays open: a
    # pause would wait for it, a message would show on its output.
    script = textwrap.dedent(f"""
        import lithfill
        for call in (lambda: lithfill.read_grid({str(tmp_path / 'none.feg')!r}),
                     lambda: lithfill.read_parameters({str(EXAMPLES / 'global.feg')!r})):
            try:
                call()
            except (lithfill.InputError, lithfill.FileError):
                pass
        grid = lithfill.read_grid({str(example.grid)!r})
        params = lithfill.read_parameters({str(example.params)!r})
        lithfill.fill(grid, params, **{ {k: str(v) for k, v in example.datasets.items()}!r})
    """)
    p = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env={"PYTHONPATH": str(PACKAGE_PARENT)})
    out, err = p.communicate(timeout=120)
    assert (p.returncode, out, err) == (0, b"", b"")


def test_fill_points_names_the_first_point_in_error_whatever_the_threads(example):
    params = lithfill.read_parameters(example.params)
    rng = np.random.default_rng(11)
    lon, lat = rng.uniform(-170, 170, 5000), rng.uniform(-80, 80, 5000)
    datasets = {k: example.datasets[k] for k in DATASETS}
    with pytest.raises(lithfill.FloatingPointFault) as e:
        lithfill.fill_points(lon, lat, params, threads=8, **dict(datasets, elevation=side_by_side()))
    assert e.value.node == 1 and "computing point 1 at" in str(e.value)
    # Crust unknown east of 100 degrees: the first point there is the one named.
    values, grid_lon, grid_lat = lattice(values=np.full((19, 37), 30000.0))
    values[:, grid_lon >= 100] = np.nan
    lon = np.where(np.abs(lon - 100) < 12, lon - 30, lon)   # none in the cells that mix known and unknown
    first = int(np.flatnonzero(lon > 100)[0]) + 1
    with pytest.raises(lithfill.InputError) as e:
        lithfill.fill_points(lon, lat, params, threads=8, **dict(datasets, crust=(values, grid_lon, grid_lat)))
    assert f"no data near node {first} " in str(e.value)
    assert traps_are_off()


def with_first_line(source, path, first):
    rest = pathlib.Path(source).read_bytes().split(b"\n", 1)[1]
    path.write_bytes(first + b"\n" + rest)
    return path


# Titles that are not UTF-8: a Latin-1 byte, and a UTF-8 "é" cut by the
# 80-character title record (80 bytes kept: 79 x and its first byte).
TITLES = [(b"caf\xe9 du monde", "caf\udce9 du monde"), (b"x" * 79 + "é".encode(), "x" * 79 + "\udcc3")]


@pytest.mark.parametrize("raw,decoded", TITLES)
def test_titles_that_are_not_utf8_keep_their_bytes(tmp_path, raw, decoded):
    grid = lithfill.read_grid(with_first_line(EXAMPLES / "global.feg", tmp_path / "t.feg", raw))
    params = lithfill.read_parameters(with_first_line(EXAMPLES / "earth.params", tmp_path / "t.params", raw))
    for title in (grid.title, params.title):
        assert title.rstrip() == decoded
        assert title.encode("utf-8", "surrogateescape").rstrip() == raw[:80]
    assert decoded in repr(params)


def test_random_bytes_as_a_grid_are_the_modules_error(tmp_path):
    # The reader's report quotes the bytes it could not read.
    rng = np.random.default_rng(5)
    for k in range(20):
        path = tmp_path / f"random{k}.feg"
        path.write_bytes(rng.integers(0, 256, 2000, dtype=np.uint8).tobytes())
        with pytest.raises((lithfill.InputError, lithfill.FileError)) as e:
            lithfill.read_grid(path)
        assert str(e.value).startswith("lithfill2023:")
        if isinstance(e.value, lithfill.FileError):
            assert e.value.file == str(path)


def small_datasets():
    values, lon, lat = lattice()
    return {"elevation": (values, lon, lat), "heat_flow": (values + 0.06, lon, lat), "age": (values + 300, lon, lat),
            "crust": (values + 30000, lon, lat), "mantle": (values, lon, lat)}


def test_a_nul_in_a_path_is_refused_as_open_refuses_it(example, tmp_path):
    grid, params = lithfill.read_grid(example.grid), lithfill.read_parameters(example.params)
    result = lithfill.fill(grid, params, **small_datasets())
    # Each name cut at the NUL is a file that could be read or written.
    calls = [lambda: lithfill.read_grid(f"{example.grid}\0.bak"),
             lambda: lithfill.read_parameters(f"{example.params}\0.bak"),
             lambda: lithfill.fill(grid, params, **dict(small_datasets(), crust=f"{example.datasets['crust']}\0x")),
             lambda: result.write_grid(f"{tmp_path / 'new.feg'}\0x"),
             lambda: result.write_log(f"{tmp_path / 'new.log'}\0x")]
    for call in calls:
        with pytest.raises(ValueError, match="embedded null byte"):
            call()
    assert not list(tmp_path.iterdir())


def test_complex_numbers_are_refused(example):
    params = lithfill.read_parameters(example.params)
    values, lon, lat = lattice()
    datasets = small_datasets()
    calls = [lambda: lithfill.fill_points([10 + 1j], [20], params, **datasets),
             lambda: lithfill.fill_points([10], [20 + 0j], params, **datasets),
             lambda: lithfill.fill_points([10], [20], params, node_heat_flow=0.06 + 1j, **datasets),
             lambda: lithfill.fill_points([10], [20], params, node_elevation=np.array([1j]), **datasets),
             lambda: lithfill.fill_points([10], [20], params, **dict(datasets, crust=(values + 1j, lon, lat))),
             lambda: lithfill.fill_points([10], [20], params, **dict(datasets, crust=(values, lon + 0j, lat))),
             lambda: lithfill.fill_points([10], [20], params, **dict(datasets, crust=xr.DataArray(
                 values + 0j, dims=("lat", "lon"), coords={"lat": lat, "lon": lon})))]
    for call in calls:
        with pytest.raises(TypeError, match="complex"):
            call()


def resident_bytes():
    return int(pathlib.Path("/proc/self/statm").read_text().split()[1]) * 4096


def test_faults_and_errors_leave_no_memory_behind(example):
    # A fault at node 1 of fill, at point 1 of fill_points, and a point with no
    # data: 1000 of each. A fault of fill once kept its sampling points (45 KB
    # for this grid), 45 MB in all.
    grid, params = lithfill.read_grid(example.grid), lithfill.read_parameters(example.params)
    datasets = {k: lithfill.dataset(v, k) for k, v in small_datasets().items()}
    faulting = dict(datasets, elevation=lithfill.dataset(side_by_side(), "elevation"))
    values, lon, lat = lattice(values=np.full((19, 37), np.nan))
    no_crust = dict(datasets, crust=lithfill.dataset((values, lon, lat), "crust"))
    points = (np.linspace(-170, 170, 300), np.zeros(300))

    def each(n):
        for _ in range(n):
            with pytest.raises(lithfill.FloatingPointFault):
                lithfill.fill(grid, params, **faulting)
            with pytest.raises(lithfill.FloatingPointFault):
                lithfill.fill_points(*points, params, **faulting)
            with pytest.raises(lithfill.InputError):
                lithfill.fill_points(*points, params, **no_crust)

    each(50)
    before = resident_bytes()
    each(1000)
    assert resident_bytes() - before < 8_000_000
    assert traps_are_off()


def test_a_trap_where_the_readers_run_is_no_jump():
    # The readers own memory, locks and threads: a trap among them (none is
    # due: they hold the traps around every value of a file) lets the work run
    # on to its end, with the traps masked, and is reported after it.
    assert lithfill._lithfill._divide_by_zero_where_readers_run() == ("division by zero", True)
    assert traps_are_off()


def test_a_missing_file_whose_name_begins_with_a_bracket_is_a_file_error(example, tmp_path, monkeypatch):
    # Values in memory are told from files by the error itself, not by the
    # way their description is written.
    monkeypatch.chdir(tmp_path)
    with pytest.raises(lithfill.FileError) as e:
        fill_with(example, crust="<crust>.grd")
    assert e.value.unit == 11 and e.value.file == "<crust>.grd"
