"""lithfill: the lithosphere filling of lithfill2023 from Python.

The program's own readers, verification, node loop and column model, over
numpy arrays, with full-precision results in memory:

    import lithfill
    grid = lithfill.read_grid("examples/global.feg")
    params = lithfill.read_parameters("examples/earth.params")
    result = lithfill.fill(grid, params, elevation="elevation.grd", heat_flow="heatflow.grd",
                           age="age.grd", crust="crust.grd", mantle="mantle.grd")
    result.crust            # m, one float64 per node
    result.write_grid("filled.feg")   # the program's new grid, byte for byte
    result.write_log("run.log")       # and its log

All units are SI. A dataset is a path (text or netCDF; "FILE?VAR" names the
variable), an xarray.DataArray on latitude and longitude, or a tuple
(values, lon, lat) of numpy arrays with values of shape (len(lat), len(lon)).
A DataArray's units attribute is read as a netCDF file's: another unit of the
kind expected (mW m-2 for heat-flow) is converted, with a DatasetWarning (a
UserWarning) that says so.

Text the program holds as bytes (titles, the log, messages quoting a file)
is decoded as UTF-8 with the "surrogateescape" error handler, as file names
are: text.encode("utf-8", "surrogateescape") gives the bytes back.

Errors are exceptions with the program's own text: InputError (a ValueError)
for a defect of an input, FileError (an OSError) for a file that cannot be read
or written, FloatingPointFault (a FloatingPointError) for a fault the program
would end on, naming the node. Nothing is written to the console, no pause
waits, and the floating-point traps the program computes under are on only
while it computes.
"""

import os

import numpy as np

try:
    from . import _lithfill
except ImportError as e:
    import glob as _glob
    import os as _os

    _here = _os.path.dirname(__file__)
    if _glob.glob(_os.path.join(_here, "_lithfill*.so")):
        raise  # built, but it cannot load: the loader's own reason says why
    # The Python files are there, the compiled part is not.
    raise ImportError(
        f"lithfill's compiled part (_lithfill) is not built in {_here}: build it with "
        "`cmake --build build --target _lithfill` (scripts/run-example.sh does), or install the package "
        "with `python3 -m pip install --no-build-isolation .` from the source folder",
        name="lithfill._lithfill") from e
from . import _results  # noqa: F401  (FillResult.to_xarray, .to_dataframe)
from ._parameters import keep_source, write_parameters
from ._sample import sample
from ._datasets import UNITS, DatasetWarning, as_dataset
from ._lithfill import (FIELD_ATTRIBUTES, FIELDS, FLAGS, Dataset, FileError, FillResult, FloatingPointFault, Grid,
                        InputError, Parameters)

__version__ = _lithfill.__version__

__all__ = ["read_grid", "read_parameters", "write_parameters", "sample", "dataset", "fill", "fill_points", "Grid",
           "Parameters", "Dataset", "FillResult", "InputError", "FileError", "FloatingPointFault", "DatasetWarning",
           "FIELDS", "FLAGS", "FIELD_ATTRIBUTES"]


def read_grid(path, *, filled=False):
    """Reads a .feg grid with the program's grid reader.

    Returns a Grid: lon, lat (degrees) and the nodal fields (elevation in m,
    heat_flow in W/m**2, crust, mantle_lithosphere, density_anomaly,
    cooling_curvature) as float64 arrays in node order; elements, element_lr,
    fault_elements, fault_dips (degrees), fault_offsets (m), fault_lr; title and
    the node counts.

    The program reads elevation and heat-flow of a node; with filled=True the
    four computed columns of a filled grid are read too (0 where absent).

    Raises InputError with the program's message for a defect of the grid, and
    FileError for a file that cannot be read.
    """
    return _lithfill._read_grid(str(path), filled)


def read_parameters(path):
    """Reads a parameter file with the program's parameter reader.

    Returns Parameters, its values as attributes in SI units (see
    help(lithfill.Parameters)); t_lab is the temperature of the base of the
    lithosphere the column model uses. A value out of range raises InputError
    with the program's message. The set keeps the file's bytes, so that
    write_parameters writes it back unchanged and replace edits its lines.
    """
    return keep_source(_lithfill._read_parameters(str(path)), path)


def dataset(value, keyword):
    """A dataset made once for repeated fills.

    Parameters
    ----------
    value : str, os.PathLike, xarray.DataArray or tuple (values, lon, lat)
        As fill takes it. A file is read whole here, once, so that fills
        given the result skip the reading.
    keyword : {"elevation", "heat_flow", "age", "crust", "mantle"}
        Which dataset it is (it decides the unit messages name).

    Returns
    -------
    Dataset

    Raises
    ------
    ValueError
        An unknown keyword.
    InputError, FileError
        A dataset that cannot be read.
    """
    if keyword not in UNITS:
        raise ValueError(f"keyword={keyword!r}: the keywords are {', '.join(UNITS)}")
    if isinstance(value, (str, os.PathLike)):
        return _lithfill._read_dataset(os.fspath(value), UNITS[keyword])
    return as_dataset(value, keyword)


def _datasets(elevation, heat_flow, age, crust, mantle):
    given = {"elevation": elevation, "heat_flow": heat_flow, "age": age, "crust": crust, "mantle": mantle}
    return [as_dataset(v, k) for k, v in given.items()]


_SAMPLINGS = ("point", "area")


def _sampling(sample):
    """Whether sample asks for area sampling; a ValueError for anything but "point" or "area"."""
    if not isinstance(sample, str) or sample not in _SAMPLINGS:
        raise ValueError(f'sample must be "point" or "area", not {sample!r}')
    return sample == "area"


def fill(grid, params, *, elevation, heat_flow, age, crust, mantle, sample="point"):
    """Fills a grid as the program does: verification, the datasets, the node loop.

    grid: a Grid from read_grid; params: Parameters from read_parameters.
    elevation (m, + above sea level), heat_flow (W/m**2), age (seafloor age,
    Ma; 200 or more, or missing, is unknown), crust (crustal thickness, m),
    mantle (S-wave travel-time anomalies in s, or depths of the
    lithosphere/asthenosphere boundary in m, told apart by the span of the
    values): each a path, an xarray.DataArray or (values, lon, lat) arrays.

    Returns a FillResult with, per node (float64 arrays in node order, after
    the nodes at fault ends are merged): elevation, heat_flow, crust,
    mantle_lithosphere, density_anomaly, cooling_curvature, lon, lat; flags (a
    dict of bool arrays: outside_far, outside_slightly, not_isostatic,
    no_adiabat and the limits each value ended at); mantle_kind (1 travel
    times, 2 depths); log, console and the datasets' notes; write_grid(path)
    and write_log(path) write the program's new grid and log byte for byte;
    sampled (a dict of float64 arrays under the five dataset keywords: the
    value each node took from each dataset, NaN for an unknown age and for a
    dataset its column did not consult).

    sample: "point" (the default) takes each dataset's bilinear value at the
    node, as the program does; "area" the mean over the node's own part of the
    grid, as the program's --sample area does (see docs/sampling.md).

    Raises InputError (a stop of the program, or values that cannot be used),
    FileError (a file that cannot be read), FloatingPointFault (naming the node).
    The interpreter's lock is released while the program works.
    """
    area = _sampling(sample)
    return _lithfill._fill(grid, params, *_datasets(elevation, heat_flow, age, crust, mantle), area)


class Points(dict):
    """The six values at points (float64 arrays, lithfill.FIELDS) and their flags.

    Keys and attributes: elevation, heat_flow, crust, mantle_lithosphere,
    density_anomaly, cooling_curvature, flags (a dict of bool arrays,
    lithfill.FLAGS), mantle_kind, notes.
    """

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(name) from None


def _reals(value, name):
    """value as float64 numbers; complex ones are refused, as their imaginary part would be lost."""
    a = np.asarray(value)
    if np.iscomplexobj(a):
        raise TypeError(f"{name}: complex numbers are not taken (their imaginary part would be lost)")
    return np.asarray(a, dtype=np.float64)


def fill_points(lon, lat, params, *, node_heat_flow=0.3, node_elevation=0.0, elevation, heat_flow, age, crust,
                mantle, threads=None, sample="point"):
    """The column model at any points, with no grid: the six values fill gives a node.

    lon, lat: degrees (any array shape; the results have it too). node_heat_flow
    (W/m**2) is the heat-flow a node would have in a grid file: 0.3 (the
    default) marks one to be replaced from the age of the seafloor or the
    heat-flow dataset; any other is kept, held to the limits at node_elevation
    (m) as the program holds a node's. Both may be scalars or arrays like lon.
    The datasets are as for fill. At a grid's nodes (FillResult.lon, .lat) with
    the grid's heat_flow and elevation it gives exactly what fill gives.

    The points are computed on threads threads (None: every processor the
    process may run on), with the interpreter's lock released; a signal
    (Ctrl-C) stops them at once and is raised (KeyboardInterrupt). Returns a
    Points dict. A point with no data near it raises InputError naming it
    (points are numbered from 1, as nodes are). Points have no areas:
    sample="area" raises ValueError (fill samples a grid's nodes by area).
    """
    if _sampling(sample):
        raise ValueError('fill_points: points have no areas, so sample="area" cannot be taken; '
                         'fill(grid, ..., sample="area") takes the mean over each node\'s part of a grid')
    lon = _reals(lon, "lon")
    lat = _reals(lat, "lat")
    if lon.shape != lat.shape:
        raise ValueError(f"lon and lat have the shapes {lon.shape} and {lat.shape}; they must be alike")
    if not (np.isfinite(lon).all() and np.isfinite(lat).all()):
        raise ValueError("lon and lat must be finite numbers of degrees")
    shape = lon.shape
    q = np.broadcast_to(_reals(node_heat_flow, "node_heat_flow"), shape)
    z = np.broadcast_to(_reals(node_elevation, "node_elevation"), shape)
    flat = [np.ascontiguousarray(a.reshape(-1)) for a in (lon, lat, q, z)]
    r = _lithfill._fill_points(*flat, params, *_datasets(elevation, heat_flow, age, crust, mantle),
                               0 if threads is None else int(threads))
    out = Points()
    for name in FIELDS:
        out[name] = r[name].reshape(shape)
    out["flags"] = {k: v.reshape(shape) for k, v in r["flags"].items()}
    out["mantle_kind"] = r["mantle_kind"]
    out["notes"] = r["notes"]
    return out
