"""fill against the program itself: the new grid and the log byte for byte, the values to the last bit."""

import numpy as np
import pytest
import xarray as xr

import lithfill
from conftest import DATASETS, Case


def fill_case(case, **datasets):
    given = {k: datasets.get(k, case.datasets[k]) for k in DATASETS}
    return lithfill.fill(lithfill.read_grid(case.grid), lithfill.read_parameters(case.params), **given)


def same_bits(a, b):
    return np.array_equal(np.asarray(a).view(np.uint64), np.asarray(b).view(np.uint64))


@pytest.mark.parametrize("case_name", ["example", "example_netcdf", "patch"])
def test_fill_writes_the_programs_new_grid_and_log(request, tmp_path, case_name):
    case = request.getfixturevalue(case_name)
    result = fill_case(case)
    result.write_grid(tmp_path / "new.feg")
    result.write_log(tmp_path / "run.log")
    assert (tmp_path / "new.feg").read_bytes() == case.new_grid.read_bytes()
    assert (tmp_path / "run.log").read_bytes() == case.log.read_bytes()
    assert result.log.encode() == case.log.read_bytes()


@pytest.mark.parametrize("case_name", ["example", "patch"])
def test_fill_values_are_the_programs_to_the_last_bit(request, case_name):
    # The report gives the least, the median and the greatest value of each
    # field as the program computed them, in shortest round-trip form.
    case = request.getfixturevalue(case_name)
    result = fill_case(case)
    for name, column in zip(lithfill.FIELDS, ["ELEV", "dQdTdA", "zMNode", "tLNode", "chemical_Delta_rho",
                                              "cooling_curvature"]):
        values = np.sort(getattr(result, name))
        stats = case.facts["fields"][column]
        lower_middle = values[(values.size - 1) // 2]
        assert [values[0], lower_middle, values[-1]] == [stats["min"], stats["median"], stats["max"]], name
    assert result.mantle_kind == int(case.facts["mantleGridKind"])


def test_fill_flags_count_what_the_program_reports(patch):
    result = fill_case(patch)
    flags = {k: int(v.sum()) for k, v in result.flags.items()}
    facts = patch.facts
    assert flags["outside_far"] == facts["warnings"]["farOutsideDataGrids"] > 0
    assert flags["outside_slightly"] == facts["warnings"]["slightlyOutsideDataGrids"]
    assert flags["not_isostatic"] == facts["errors"]["notIsostaticWithRise"]
    assert flags["no_adiabat"] == facts["errors"]["notConnectingToAdiabat"]
    limits = facts["limits"]
    assert flags["heat_flow_at_lower"] == limits["heatFlowLower"]
    assert flags["heat_flow_at_upper"] == limits["heatFlowUpper"]
    assert flags["crust_at_lower"] == limits["crustalThicknessLower"]
    assert flags["crust_at_upper"] == limits["crustalThicknessUpper"]
    assert flags["chemical_at_limit"] == limits["chemicalDensity"]
    assert flags["lithosphere_at_limit"] == limits["lithosphereThickness"]


def test_write_log_leaves_a_file_that_is_not_a_log_untouched(example, tmp_path):
    result = fill_case(example)
    other = tmp_path / "notes.txt"
    other.write_text("my notes\n")
    with pytest.raises(lithfill.FileError) as e:
        result.write_log(other)
    assert e.value.unit == 13 and "left untouched" in str(e.value)
    assert other.read_text() == "my notes\n"


# Copies of a dataset in the orders of rows and columns the netCDF reader
# takes: each, as a DataArray, gives what the same copy gives as a file.
def south_up(da):
    return da.isel(lat=slice(None, None, -1))


def east_to_west(da):
    return da.isel(lon=slice(None, None, -1))


def zero_to_360(da):
    # The repeated seam column dropped, longitudes moved to 0..359.
    whole = da.isel(lon=slice(0, da.sizes["lon"] - 1))
    return whole.assign_coords(lon=np.mod(whole.lon.values, 360.0)).sortby("lon")


def longitude_first(da):
    return da.transpose("lon", "lat")


@pytest.mark.parametrize("copy", [lambda da: da, south_up, east_to_west, zero_to_360])
def test_data_array_gives_what_the_file_gives(example_netcdf, tmp_path, copy):
    arrays, files = {}, {}
    for k in DATASETS:
        with xr.open_dataarray(example_netcdf.datasets[k]) as da:
            arrays[k] = copy(da.load())
        files[k] = tmp_path / f"{k}.nc"
        arrays[k].to_netcdf(files[k])
    from_arrays = fill_case(example_netcdf, **arrays)
    from_files = fill_case(example_netcdf, **files)
    for name in lithfill.FIELDS:
        assert same_bits(getattr(from_arrays, name), getattr(from_files, name)), name
    assert from_arrays.log == from_files.log


@pytest.mark.parametrize("copy", [south_up, east_to_west, longitude_first])
def test_turned_copies_give_the_original_values(example_netcdf, copy):
    # Turned round, the lattice is the same grid, so every value is the same.
    arrays = {}
    for k in DATASETS:
        with xr.open_dataarray(example_netcdf.datasets[k]) as da:
            arrays[k] = copy(da.load())
    original = fill_case(example_netcdf)
    turned = fill_case(example_netcdf, **arrays)
    for name in lithfill.FIELDS:
        assert same_bits(getattr(turned, name), getattr(original, name)), name


def test_numpy_arrays_give_what_the_data_array_gives(example_netcdf):
    arrays, tuples = {}, {}
    for k in DATASETS:
        with xr.open_dataarray(example_netcdf.datasets[k]) as da:
            arrays[k] = da.load()
        tuples[k] = (arrays[k].values, arrays[k].lon.values, arrays[k].lat.values)
    a, t = fill_case(example_netcdf, **arrays), fill_case(example_netcdf, **tuples)
    for name in lithfill.FIELDS:
        assert same_bits(getattr(a, name), getattr(t, name)), name


def test_read_grid_gives_the_grid_and_a_filled_grids_values(example):
    grid = lithfill.read_grid(example.grid)
    assert grid.num_nodes == grid.lon.size == grid.elements.max() == 2892
    assert grid.elements.shape == (5780, 3) and grid.fault_elements.shape == (0, 4)
    assert np.all(grid.heat_flow == 0.3)
    filled = lithfill.read_grid(example.new_grid, filled=True)
    result = fill_case(example)
    # The new grid holds each value with a few digits only.
    for name in lithfill.FIELDS:
        np.testing.assert_allclose(getattr(filled, name), getattr(result, name), rtol=5e-3, atol=1e-9)
    assert not lithfill.read_grid(example.new_grid).crust.any()
