"""A fill's results in xarray's and pandas' shapes, and the triangles as 0-based indices."""

import subprocess

import numpy as np
import pytest

import lithfill
from conftest import BUILD, EXAMPLES, make_datasets


@pytest.fixture(scope="module")
def filled(example):
    grid = lithfill.read_grid(example.grid)
    params = lithfill.read_parameters(example.params)
    return grid, lithfill.fill(grid, params, **{k: str(v) for k, v in example.datasets.items()})


def test_to_xarray_holds_every_field_with_its_units_on_the_nodes(filled):
    grid, r = filled
    ds = r.to_xarray()
    assert ds.sizes == {"node": grid.num_nodes}
    expected = {"elevation": "m", "heat_flow": "W m-2", "crust": "m", "mantle_lithosphere": "m",
                "density_anomaly": "kg m-3", "cooling_curvature": "K m-2"}
    assert set(lithfill.FIELDS) == set(expected)
    for name, units in expected.items():
        assert ds[name].attrs["units"] == units and ds[name].attrs["long_name"]
        np.testing.assert_array_equal(ds[name].values, getattr(r, name))
    for name in lithfill.FLAGS:
        np.testing.assert_array_equal(ds["flag_" + name].values, r.flags[name])
    np.testing.assert_array_equal(ds["lon"].values, r.lon)
    np.testing.assert_array_equal(ds["node_number"].values, grid.node_numbers)
    assert ds["lat"].attrs["units"] == "degrees_north" and ds.attrs["mantle_kind"] == r.mantle_kind


def test_to_dataframe_is_one_row_a_node_by_node_number(filled):
    grid, r = filled
    df = r.to_dataframe()
    assert list(df.index) == list(grid.node_numbers) and df.index.name == "node_number"
    np.testing.assert_array_equal(df["crust"].to_numpy(), r.crust)
    assert df.attrs["units"]["heat_flow"] == "W m-2"


def test_triangles_index_the_node_arrays_with_fake_nodes(tmp_path):
    # Fake nodes are numbered from n1000 + 1: the 1-based node numbers of
    # elements are no indices, the triangles are.
    path = tmp_path / "fake.feg"
    subprocess.run([str(BUILD / "make_grid"), "patch", str(path), "--columns", "6", "--rows", "5", "--fake", "4",
                    "--n1000", "1000"], check=True, capture_output=True, timeout=60)
    grid = lithfill.read_grid(path)
    assert grid.fake_nodes == 4
    numbers = grid.node_numbers
    t = grid.triangles
    assert t.shape == grid.elements.shape and t.min() >= 0 and t.max() < grid.num_nodes
    np.testing.assert_array_equal(numbers[t], grid.elements)
    assert (grid.elements > grid.num_nodes).any()   # the numbers would index past the arrays
    data = make_datasets(tmp_path / "data", "--spacing", "1")
    r = lithfill.fill(grid, lithfill.read_parameters(EXAMPLES / "earth.params"),
                      **{k: str(v) for k, v in data.items()})
    np.testing.assert_array_equal(r.triangles, t)


def test_arrays_are_read_only_and_the_fields_are_views_that_keep_their_result(example):
    grid = lithfill.read_grid(example.grid)
    r = lithfill.fill(grid, lithfill.read_parameters(example.params),
                      **{k: str(v) for k, v in example.datasets.items()})
    for a in (r.crust, r.lon, r.triangles, r.flags["not_isostatic"], grid.elevation, grid.elements):
        with pytest.raises(ValueError, match="read-only"):
            a[0] = 0
    assert np.shares_memory(r.crust, r.crust)   # a view of the result, not a copy made at each access
    crust, expected = r.crust, r.crust.copy()
    del r
    import gc
    gc.collect()
    np.testing.assert_array_equal(crust, expected)
    edited = grid.elevation.copy()
    edited[0] = 1.0   # a copy is the user's to edit
