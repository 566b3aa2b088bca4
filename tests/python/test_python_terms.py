"""The module in Python's terms: checks as warnings, errors naming the argument, grids from arrays, progress."""

import subprocess
import warnings

import numpy as np
import pytest
import xarray as xr

import lithfill
from conftest import BUILD, DATASETS, EXAMPLES


def lattice(value):
    lat, lon = np.linspace(-90, 90, 19), np.linspace(-180, 180, 37)
    return (np.full((lat.size, lon.size), float(value)), lon, lat)


def recorded(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, caught


def test_every_check_line_is_a_dataset_warning_at_the_callers_line(example):
    grid, params = lithfill.read_grid(example.grid), lithfill.read_parameters(example.params)
    # Heat-flow in mW/m**2 and crust in km, given as bare numbers: the checks say so.
    given = dict(example.datasets, heat_flow=lattice(65), crust=lattice(30))
    result, caught = recorded(lambda: lithfill.fill(grid, params, **given))
    checks = [line for line in result.notes if "check: " in line]
    assert any("mW/m**2" in line for line in checks) and any("in km" in line for line in checks)
    dataset_warnings = [w for w in caught if w.category is lithfill.DatasetWarning]
    assert [str(w.message) for w in dataset_warnings] == checks
    assert all(w.filename == __file__ for w in caught)


def test_marked_nodes_warn_once_with_their_counts(patch):
    grid, params = lithfill.read_grid(patch.grid), lithfill.read_parameters(patch.params)
    result, caught = recorded(lambda: lithfill.fill(grid, params, **patch.datasets))
    fills = [w for w in caught if w.category is lithfill.FillWarning]
    assert len(fills) == 1 and fills[0].filename == __file__
    text = str(fills[0].message)
    n = grid.num_nodes
    for flag in ("outside_far", "outside_slightly", "not_isostatic", "no_adiabat"):
        count = int(result.flags[flag].sum())
        assert (f"{count} of {n} nodes" in text and f"({flag})" in text) == (count > 0), (flag, text)
    assert result.flags["outside_far"].any()
    # fill_points warns of points the same way.
    _, caught = recorded(lambda: lithfill.fill_points(result.lon, result.lat, params, **patch.datasets))
    assert [str(w.message) for w in caught if w.category is lithfill.FillWarning] == [text.replace(" nodes ", " points ")]


def test_a_clean_fill_does_not_warn(example):
    grid, params = lithfill.read_grid(example.grid), lithfill.read_parameters(example.params)
    result, caught = recorded(lambda: lithfill.fill(grid, params, **example.datasets))
    assert [str(w.message) for w in caught] == [line for line in result.notes if "check: " in line]
    assert not [w for w in caught if w.category is lithfill.FillWarning]


def wrong_arguments(example):
    grid, params = lithfill.read_grid(example.grid), lithfill.read_parameters(example.params)
    ds = xr.Dataset({"z": (("lat", "lon"), np.zeros((2, 2)))}, coords={"lat": [0.0, 1.0], "lon": [0.0, 1.0]})
    cube = xr.DataArray(np.zeros((2, 3, 4)), dims=("depth", "lat", "lon"), name="vs",
                        coords={"depth": [0.0, 1.0], "lat": [0.0, 1, 2], "lon": [0.0, 1, 2, 3]})
    d = example.datasets
    return [
        # (the call, the exception, words of its message)
        (lambda: lithfill.fill(grid, params, **dict(d, elevation=ds)), TypeError, 'elevation= takes one variable, not an xarray.Dataset: pass one of its data variables, as ds["z"]'),
        (lambda: lithfill.fill(str(example.grid), params, **d), TypeError, "grid= takes a lithfill.Grid, not a path: read the file first, with lithfill.read_grid("),
        (lambda: lithfill.fill(grid, example.params, **d), TypeError, "params= takes lithfill.Parameters, not a path"),
        (lambda: lithfill.fill(grid, params, **dict(d, age=42)), TypeError, "age= takes a path, an xarray.DataArray"),
        (lambda: lithfill.fill(grid, params, **dict(d, mantle=cube)), lithfill.InputError, 'mantle=: the DataArray "vs" has 3 dimensions'),
        (lambda: lithfill.fill(grid, params, **dict(d, crust=lattice(np.nan))), lithfill.InputError, "crust=<the crust arrays>: "),
        (lambda: lithfill.dataset(d["age"], "ages"), ValueError, "keyword='ages': the keywords are elevation, heat_flow, age, crust, mantle"),
        (lambda: lithfill.fill_points([0], [0], params, **d, progress=3), TypeError, "progress= takes a callable"),
    ]


def test_wrong_arguments_are_named_in_pythons_terms(example):
    for call, error, words in wrong_arguments(example):
        with pytest.raises(error) as e:
            call()
        assert words in str(e.value), (words, str(e.value))
        if isinstance(e.value, lithfill.InputError):
            # The unit stays an attribute, and the program's own report is kept.
            assert e.value.unit in lithfill.UNITS.values() and e.value.keyword in lithfill.UNITS
            assert "unit" not in str(e.value).split(":")[0]


def test_length_one_leading_dimensions_of_arrays_are_set_aside(example):
    grid, params = lithfill.read_grid(example.grid), lithfill.read_parameters(example.params)
    values, lon, lat = lattice(3e4)
    flat = lithfill.fill(grid, params, **dict(example.datasets, crust=(values, lon, lat)))
    banded = lithfill.fill(grid, params, **dict(example.datasets, crust=(values[None, None], lon, lat)))
    assert np.array_equal(flat.crust, banded.crust)


@pytest.fixture(scope="module")
def faulted(tmp_path_factory):
    path = tmp_path_factory.mktemp("faulted") / "faulted.feg"
    subprocess.run([str(BUILD / "make_grid"), "fault", str(path), "--faults", "2", "--dip", "-60", "--offset", "500",
                    "--fake", "3", "--n1000", "5000"], check=True, capture_output=True, timeout=60)
    return path


def same_grid_from_arrays(g):
    return lithfill.Grid(g.lon, g.lat, g.triangles, elevation=g.elevation, heat_flow=g.heat_flow, faults=g.faults,
                         fault_dips=g.fault_dips, fault_offsets=g.fault_offsets, fake_nodes=g.fake_nodes,
                         n1000=g.n1000, title=g.title)


@pytest.mark.parametrize("which", ["global", "faulted"])
def test_a_grid_from_arrays_writes_and_fills_as_the_grid_read(example, faulted, tmp_path, which):
    path = EXAMPLES / "global.feg" if which == "global" else faulted
    read = lithfill.read_grid(path)
    built = same_grid_from_arrays(read)
    lithfill.write_grid(read, tmp_path / "read.feg")
    lithfill.write_grid(built, tmp_path / "built.feg")
    assert (tmp_path / "built.feg").read_bytes() == (tmp_path / "read.feg").read_bytes()
    assert built.fake_nodes == read.fake_nodes and np.array_equal(built.faults, read.faults)
    if which == "global":
        params = lithfill.read_parameters(example.params)
        a = lithfill.fill(read, params, **example.datasets)
        b = lithfill.fill(built, params, **example.datasets)
        assert a.log == b.log and np.array_equal(a.crust, b.crust)


def test_a_grid_from_arrays_is_checked_by_the_programs_reader():
    lon, lat = np.array([0.0, 1.0, 0.0]), np.array([0.0, 0.0, 1.0])
    g = lithfill.Grid(lon, lat, [[0, 1, 2]], title="three nodes")
    assert g.num_nodes == 3 and g.title.startswith("three nodes") and np.array_equal(g.triangles, [[0, 1, 2]])
    assert np.array_equal(g.heat_flow, [0.3] * 3)
    for kwargs, error, words in [
        (dict(triangles=[[0, 1, 3]]), ValueError, "outside 0..2"),
        (dict(triangles=[[0, 1]]), ValueError, "shape (m, 3)"),
        (dict(triangles=[[0.0, 1.0, 2.0]]), TypeError, "integer indices"),
        (dict(lat=np.array([0.0, 0.0, 91.0])), ValueError, "within -90..90"),
        (dict(fake_nodes=1, n1000=1), ValueError, "n1000=1"),
    ]:
        args = dict(lon=lon, lat=lat, triangles=[[0, 1, 2]])
        args.update(kwargs)
        with pytest.raises(error, match=None) as e:
            lithfill.Grid(args.pop("lon"), args.pop("lat"), args.pop("triangles"), **args)
        assert words in str(e.value)
    # The program's reader refuses more nodes than it holds, and fill's verification an element
    # turned clockwise, each with its own message.
    many = np.linspace(0, 10, 30000)
    with pytest.raises(lithfill.InputError, match="INCREASE ARRAY-SIZE maxNod"):
        lithfill.Grid(many, np.zeros_like(many), [[0, 1, 2]])


def test_a_grid_from_arrays_is_verified_by_fill(example):
    clockwise = lithfill.Grid([0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [[0, 2, 1]])
    params = lithfill.read_parameters(example.params)
    with pytest.raises(lithfill.InputError, match="NEGATIVE AREA"):
        lithfill.fill(clockwise, params, **example.datasets)


def test_progress_is_reported_and_can_stop_the_points(example):
    params = lithfill.read_parameters(example.params)
    datasets = {k: lithfill.dataset(example.datasets[k], k) for k in DATASETS}
    lon = np.linspace(-180, 180, 20000)
    lat = np.linspace(-60, 60, 20000)
    calls = []
    lithfill.fill_points(lon, lat, params, **datasets, threads=1, progress=lambda done, total: calls.append((done, total)))
    assert calls and calls[-1] == (lon.size, lon.size)
    assert [d for d, _ in calls] == sorted(d for d, _ in calls) and {t for _, t in calls} == {lon.size}

    class Enough(Exception):
        pass

    def stop(done, total):
        raise Enough

    with pytest.raises(Enough):
        lithfill.fill_points(np.tile(lon, 20), np.tile(lat, 20), params, **datasets, threads=1, progress=stop)


def test_points_given_as_data_arrays_come_back_as_a_dataset_on_their_coordinates(example):
    params = lithfill.read_parameters(example.params)
    lat = xr.DataArray(np.repeat(np.array([[-30.0], [10.0]]), 3, axis=1), dims=("y", "x"),
                       coords={"y": [0, 1], "x": [5, 6, 7]})
    lon = xr.DataArray(np.tile(np.array([[0.0, 40.0, 80.0]]), (2, 1)), dims=("y", "x"), coords=lat.coords)
    out = lithfill.fill_points(lon, lat, params, **example.datasets)
    plain = lithfill.fill_points(lon.values, lat.values, params, **example.datasets)
    assert isinstance(out, xr.Dataset) and out["crust"].dims == ("y", "x") and list(out["x"].values) == [5, 6, 7]
    assert np.array_equal(out["crust"].values, plain["crust"]) and out["crust"].attrs["units"] == "m"
    assert out["flag_not_isostatic"].dtype == bool
    assert len(repr(plain)) < 200


def triangle_areas(t):
    x, y = t.x[t.triangles], t.y[t.triangles]
    return 0.5 * ((x[:, 1] - x[:, 0]) * (y[:, 2] - y[:, 0]) - (x[:, 2] - x[:, 0]) * (y[:, 1] - y[:, 0]))


@pytest.mark.parametrize("centre", [None, 0.0, 100.0])
def test_the_triangulation_cuts_the_seam_as_the_map_does_and_covers_the_map(example, centre):
    grid, params = lithfill.read_grid(example.grid), lithfill.read_parameters(example.params)
    result = lithfill.fill(grid, params, **example.datasets)
    t = result.triangulation(centre=centre)
    assert t.east - t.west == 360 and (centre is None or t.west == centre - 180)
    assert t.x.min() >= t.west - 1e-6 and t.x.max() <= t.east + 1e-6
    assert (np.ptp(t.x[t.triangles], axis=1) < 180).all()
    areas = triangle_areas(t)
    assert (areas > 0).all() and abs(areas.sum() - 360 * 180) < 1e-6 * 360 * 180   # the whole map, once
    n = result.lon.size
    assert np.allclose((t.x[:n] - result.lon + 180) % 360 - 180, 0, atol=1e-5) and np.array_equal(t.y[:n], np.asarray(result.lat))
    assert np.array_equal(t.values(result.crust)[:n], result.crust)
    cut = t.values(result.crust)[n:]
    assert cut.size and (cut >= result.crust.min()).all() and (cut <= result.crust.max()).all()


def test_the_triangulation_draws_fake_nodes(faulted):
    grid = lithfill.read_grid(faulted)
    assert grid.fake_nodes == 3
    t = grid.triangulation()
    assert (triangle_areas(t) > 0).all()
    used = np.unique(t.triangles)
    assert set(range(grid.real_nodes, grid.num_nodes)) <= set(used.tolist())
    assert np.array_equal(t.values(grid.elevation)[:grid.num_nodes], grid.elevation)
