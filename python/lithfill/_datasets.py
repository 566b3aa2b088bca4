"""Datasets for lithfill: a file, an xarray.DataArray, or (values, lon, lat) numpy arrays.

A file is read by the program's own dataset reader (text or netCDF, FILE?VAR).
Values in memory are made into the program's grid by the rules its netCDF
reader applies to a file: rows stored south to north and longitudes stored east
to west are turned round, a grid round the whole circle gets its first column
again at its east end, longitudes may run 0..360, NaN is a missing value.
A DataArray's units attribute is read as the netCDF reader reads a file's:
units of the same kind as the program's are converted (with a DatasetWarning),
units of another kind are refused. Dimensions of length 1 other than latitude
and longitude (a band, a time) are set aside, as the reader does.
"""

import os
import sys
import warnings

import numpy as np

from . import _lithfill

# The program's unit of each dataset, by keyword, in the order the fill
# functions take them: from the program's dataset table.
UNITS = dict(_lithfill.DATASET_UNITS)


class DatasetWarning(UserWarning):
    """Values of a dataset that the program takes otherwise than they stand:
    converted from the units they declare to the units of the program."""


def caller_outside_the_package():
    """The stacklevel of warnings.warn, called from the caller of this, that names the user's line."""
    here = os.path.dirname(os.path.abspath(__file__))
    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        frame, level = frame.f_back, level + 1
    return level


def _refused(unit, text):
    """The InputError of a dataset in memory that cannot be used."""
    e = _lithfill.InputError(text)
    e.unit = unit
    e.lines = [text]
    e.file = ""
    return e


def _refuse_complex(a, description):
    # A complex number as a value would lose its imaginary part unseen.
    if np.iscomplexobj(a):
        raise TypeError(f"{description}: complex numbers are not taken, only real ones")


def _values_of(values, description, unit):
    """The values as an array the program holds: float64, float32 or int16."""
    a = np.asarray(values)
    _refuse_complex(a, description)
    if a.dtype in (np.float64, np.float32, np.int16):
        return np.ascontiguousarray(a)
    if a.dtype in (np.int8, np.uint8):
        return np.ascontiguousarray(a, dtype=np.int16)
    if np.issubdtype(a.dtype, np.number) or a.dtype == np.bool_:
        return np.ascontiguousarray(a, dtype=np.float64)
    raise _refused(unit, f"{description} does not hold numbers")


def _coordinates(values, description, what, unit):
    c = np.asarray(values)
    _refuse_complex(c, f"the {what} of {description}")
    if c.ndim != 1 or not np.issubdtype(c.dtype, np.number):
        raise _refused(unit, f"the {what} of {description} must be a 1-D array of numbers")
    return np.ascontiguousarray(c, dtype=np.float64)


def _axis_of_dim(da, dim):
    coord = da.coords[dim] if dim in da.coords else None
    attrs = coord.attrs if coord is not None else {}
    return _lithfill._axis_of(str(dim), str(attrs.get("units", "")), str(attrs.get("standard_name", "")))


def _from_data_array(da, unit, keyword):
    name = da.name if da.name is not None else keyword
    description = f'the DataArray "{name}"'
    length_one = []
    units = str(da.attrs.get("units", ""))
    if da.ndim > 2:
        # Dimensions of length 1 other than latitude and longitude hold no
        # second value: they are set aside, as the netCDF reader does.
        others = [d for d in da.dims
                  if da.sizes[d] == 1 and _axis_of_dim(da, d) not in ("latitude", "longitude")]
        if da.ndim - len(others) == 2:
            da = da.isel({d: 0 for d in others}, drop=True)
            length_one = [str(d) for d in others]
    if da.ndim != 2:
        dims = ", ".join(str(d) for d in da.dims)
        if da.ndim > 2:
            raise _refused(unit, f"{description} has {da.ndim} dimensions ({dims}): make a 2-D map of it first")
        raise _refused(unit, 
            f"{description} has {da.ndim} dimension{'s' if da.ndim != 1 else ''}: "
            "a gridded dataset needs 2, latitude and longitude")
    axes = {}
    for dim in da.dims:
        if dim not in da.coords:
            raise _refused(unit, 
                f'dimension "{dim}" of {description} has no coordinate variable: '
                "the positions of its values are not known")
        coord = da.coords[dim]
        axis = _lithfill._axis_of(str(dim), str(coord.attrs.get("units", "")),
                                  str(coord.attrs.get("standard_name", "")))
        if axis == "not degrees":
            raise _refused(unit, 
                f'the coordinate "{dim}" of {description} is in "{coord.attrs.get("units")}", not in degrees: '
                "the dataset must be on longitude and latitude (project it back first)")
        axes[axis] = dim
    if "latitude" not in axes or "longitude" not in axes:
        a, b = (str(d) for d in da.dims)
        raise _refused(unit, 
            f'cannot tell longitude from latitude among the coordinates "{a}" and "{b}" of {description} '
            "(units degrees_east and degrees_north, or the names lon/longitude/x and lat/latitude/y)")
    lat_dim, lon_dim = axes["latitude"], axes["longitude"]
    ordered = da.transpose(lat_dim, lon_dim)
    made = _lithfill._dataset_from_lattice(
        _values_of(ordered.values, description, unit),
        _coordinates(da.coords[lat_dim].values, description, "latitudes", unit),
        _coordinates(da.coords[lon_dim].values, description, "longitudes", unit),
        unit, description, units, length_one)
    if made._conversion is not None:
        declared, to = made._conversion
        warnings.warn(f"{keyword}: the values of {description} are converted from {declared} to {to}",
                      DatasetWarning, stacklevel=caller_outside_the_package())
    return made


def as_dataset(value, keyword):
    """The program's dataset for one keyword of fill or fill_points.

    value is a path (str or os.PathLike; "FILE?VAR" names a netCDF variable),
    an xarray.DataArray with latitude and longitude coordinates, a tuple
    (values, lon, lat) of numpy arrays with values of shape (len(lat), len(lon)),
    or a Dataset already made.
    """
    unit = UNITS[keyword]
    if isinstance(value, _lithfill.Dataset):
        return value
    if isinstance(value, (str, os.PathLike)):
        return _lithfill._dataset_from_path(os.fspath(value))
    if hasattr(value, "data_vars"):
        names = [str(n) for n in value.data_vars]
        example = names[0] if names else "z"
        raise TypeError(f"{keyword}= takes one variable, not an xarray.Dataset: pass one of its data variables, "
                        f'as ds["{example}"] (it holds {", ".join(names) or "none"})')
    if hasattr(value, "dims") and hasattr(value, "coords") and hasattr(value, "transpose"):
        return _from_data_array(value, unit, keyword)
    if isinstance(value, tuple) and len(value) == 3:
        values, lon, lat = value
        description = f"the {keyword} arrays"
        v = _values_of(values, description, unit)
        if v.ndim > 2 and all(n == 1 for n in v.shape[:-2]):
            v = v.reshape(v.shape[-2:])   # a band or a time of length 1 holds no second map
        la = _coordinates(lat, description, "latitudes", unit)
        lo = _coordinates(lon, description, "longitudes", unit)
        if v.ndim != 2 or v.shape != (la.size, lo.size):
            raise _refused(unit, 
                f"{description}: the values have shape {v.shape}, not (len(lat), len(lon)) = ({la.size}, {lo.size})")
        return _lithfill._dataset_from_lattice(v, la, lo, unit, description)
    raise TypeError(f"{keyword}= takes a path, an xarray.DataArray, a tuple (values, lon, lat) or a "
                    f"lithfill.Dataset, not {type(value).__name__}")
