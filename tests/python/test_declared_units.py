"""Declared units and dimensions of length 1 in DataArrays: read by the same code as a file's."""

import warnings

import numpy as np
import pytest
import xarray as xr

import lithfill
from conftest import DATASETS


def fill_with(case, **datasets):
    given = {k: datasets.get(k, case.datasets[k]) for k in DATASETS}
    return lithfill.fill(lithfill.read_grid(case.grid), lithfill.read_parameters(case.params), **given)


def same_bits(a, b):
    return np.array_equal(np.asarray(a).view(np.uint64), np.asarray(b).view(np.uint64))


def load(case, keyword):
    with xr.open_dataarray(case.datasets[keyword]) as da:
        return da.load()


def test_dataset_warning_is_a_user_warning_of_the_module():
    assert issubclass(lithfill.DatasetWarning, UserWarning)
    assert "DatasetWarning" in lithfill.__all__


def test_a_data_array_in_mw_is_converted_with_a_warning_as_its_file_is(example_netcdf, tmp_path):
    heat = load(example_netcdf, "heat_flow")
    milli = heat * 1000.0
    milli.attrs["units"] = "mW m-2"
    with pytest.warns(lithfill.DatasetWarning, match="converted from mW m-2 to W m-2"):
        from_array = fill_with(example_netcdf, heat_flow=milli)
    path = tmp_path / "heat_flow_mW.nc"
    milli.to_netcdf(path)
    with warnings.catch_warnings():
        warnings.simplefilter("error", lithfill.DatasetWarning)   # a file says it in its note
        from_file = fill_with(example_netcdf, heat_flow=path)
    for name in lithfill.FIELDS:
        assert same_bits(getattr(from_array, name), getattr(from_file, name)), name
    assert any("converted from mW m-2 to W m-2" in n for n in from_array.notes)
    original = fill_with(example_netcdf)
    assert np.allclose(from_array.heat_flow, original.heat_flow, rtol=1e-12, atol=0)


def test_a_data_array_in_units_of_another_kind_is_refused(example_netcdf):
    elevation = load(example_netcdf, "elevation")
    elevation.attrs["units"] = "s"
    with pytest.raises(lithfill.InputError) as e:
        fill_with(example_netcdf, elevation=elevation)
    assert e.value.unit == 3
    assert 'is "s", a unit that cannot be converted to the m expected for elevations' in str(e.value)


@pytest.mark.parametrize("dims", [("band",), ("time", "band")])
def test_dimensions_of_length_one_are_set_aside(example_netcdf, dims):
    crust = load(example_netcdf, "crust")
    extended = crust
    for d in reversed(dims):
        extended = extended.expand_dims(d)
    assert extended.ndim == 2 + len(dims)
    plain, taken = fill_with(example_netcdf, crust=crust), fill_with(example_netcdf, crust=extended)
    for name in lithfill.FIELDS:
        assert same_bits(getattr(plain, name), getattr(taken, name)), name
    note = next(n for n in taken.notes if "unit 11" in n)
    assert "taken as 2-D" in note and all(f'"{d}"' in note for d in dims), note


def test_the_warning_names_the_callers_line(example_netcdf):
    heat = load(example_netcdf, "heat_flow") * 1000.0
    heat.attrs["units"] = "mW/m^2"
    with pytest.warns(lithfill.DatasetWarning) as caught:
        fill_with(example_netcdf, heat_flow=heat)
    assert caught[0].filename == __file__
