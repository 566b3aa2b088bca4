"""One dataset sampled at points by the program's rule, and a dataset read once for many fills."""

import numpy as np
import pytest
import xarray as xr

import lithfill


def lattice(values):
    lat = np.linspace(-90, 90, values.shape[0])
    lon = np.linspace(-180, 180, values.shape[1])
    return values, lon, lat


def test_sample_interpolates_and_marks_unknown_ages_as_nan():
    ages = np.full((19, 37), 50.0)
    ages[9, 18] = 999.0        # unknown seafloor at (0, 0)
    ages[0:3, :] = np.nan      # missing in the south
    data = lattice(ages)
    got = lithfill.sample([0.0, 5.0, 50.0, 0.0], [0.0, 0.0, 40.0, -85.0], data, role="age")
    assert np.isnan(got[0])            # its only corner of weight is unknown
    assert got[1] == 50.0              # half the weight is known: the known corners' mean
    assert got[2] == 50.0
    assert np.isnan(got[3])            # all corners missing
    # The same point as elevation: 999 is a value like any other there.
    assert lithfill.sample([0.0], [0.0], data, role="elevation")[0] == 999.0


def test_sample_matches_the_values_fill_takes(example):
    # The elevation a filled node holds is the elevation dataset sampled at the node.
    grid = lithfill.read_grid(example.grid)
    r = lithfill.fill(grid, lithfill.read_parameters(example.params),
                      **{k: str(v) for k, v in example.datasets.items()})
    z = lithfill.sample(r.lon, r.lat, example.datasets["elevation"], role="elevation")
    np.testing.assert_array_equal(z, r.elevation)


def test_sample_keeps_the_shape_and_coordinates_of_its_points():
    data = lattice(np.arange(19 * 37, dtype=np.float64).reshape(19, 37))
    lon = xr.DataArray(np.zeros((2, 3)) + 10.0, dims=("a", "b"), coords={"a": [1, 2], "b": [3, 4, 5]})
    lat = xr.zeros_like(lon) + 20.0
    got = lithfill.sample(lon, lat, data, role="crust")
    assert isinstance(got, xr.DataArray) and got.dims == ("a", "b") and list(got["b"].values) == [3, 4, 5]
    assert lithfill.sample(np.zeros((2, 3)), np.zeros((2, 3)), data, role="crust").shape == (2, 3)


@pytest.mark.parametrize("call,error,words", [
    (lambda d: lithfill.sample([0.0], [0.0], d, role="elev"), ValueError, "the roles are elevation"),
    (lambda d: lithfill.sample([0.0, 1.0], [0.0], d, role="crust"), ValueError, "shapes"),
    (lambda d: lithfill.dataset(d, "elev"), ValueError, "the keywords are elevation"),
])
def test_wrong_roles_and_shapes_are_refused(call, error, words):
    with pytest.raises(error, match=words):
        call(lattice(np.zeros((19, 37))))


def test_a_dataset_read_once_fills_as_its_file_does(example):
    grid = lithfill.read_grid(example.grid)
    params = lithfill.read_parameters(example.params)
    paths = {k: str(v) for k, v in example.datasets.items()}
    once = {k: lithfill.dataset(v, k) for k, v in paths.items()}
    assert all(d.path == paths[k] for k, d in once.items())
    assert "x" in repr(once["age"])   # held in memory: its lattice's shape is shown
    a, b = lithfill.fill(grid, params, **paths), lithfill.fill(grid, params, **once)
    assert a.log == b.log
    for name in lithfill.FIELDS:
        np.testing.assert_array_equal(getattr(a, name), getattr(b, name))
    with pytest.raises(lithfill.FileError):
        lithfill.dataset(paths["age"] + ".missing", "age")
