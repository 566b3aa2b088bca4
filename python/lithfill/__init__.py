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

The datasets' check lines are warned of (DatasetWarning), and nodes outside the
data grids, not isostatic or not joining the adiabat once a fill (FillWarning).

Errors are exceptions with the program's own text, a dataset's beginning with
its argument (elevation=...): InputError (a ValueError) for a defect of an
input, FileError (an OSError) for a file that cannot be read or written,
FileNotFound (a FileError and a FileNotFoundError, errno and filename set) for
one that does not exist, FloatingPointFault (a FloatingPointError) for a fault
the program would end on, naming the node. docs/python.md lists every name. Nothing is written to the console, no pause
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
from ._checks import FillWarning, in_terms_of_arguments, warn_of
from ._lithfill import (FIELD_ATTRIBUTES, FIELDS, FLAGS, Dataset, FileError, FileNotFound, FillResult,
                        FloatingPointFault, Grid, InputError, Parameters)

__version__ = _lithfill.__version__


def _file_error_text(self):
    # The program's one-line report (or the message in the call's terms), not
    # OSError's "[Errno 2] ...": errno, strerror and filename are attributes.
    return str(self.args[0]) if len(self.args) == 1 else OSError.__str__(self)


FileError.__str__ = _file_error_text

__all__ = ["read_grid", "write_grid", "read_parameters", "write_parameters", "sample", "dataset", "fill",
           "fill_points", "Grid", "Parameters", "Dataset", "FillResult", "Points", "InputError", "FileError",
           "FileNotFound", "FloatingPointFault", "DatasetWarning", "FillWarning", "UNITS", "FIELDS", "FLAGS",
           "FIELD_ATTRIBUTES"]


def read_grid(path, *, filled=False):
    """Reads a .feg grid with the program's grid reader.

    Parameters
    ----------
    path : str or os.PathLike
        The grid file.
    filled : bool
        Read the four computed columns of a filled grid too (else they are 0).

    Returns
    -------
    Grid
        lon, lat (degrees) and the nodal fields (elevation in m, heat_flow in
        W/m**2, crust, mantle_lithosphere, density_anomaly, cooling_curvature)
        as read-only float64 arrays in node order; triangles (0-based) and
        elements (the file's node numbers), the fault elements, title and the
        node counts.

    Raises
    ------
    FileNotFound
        The file does not exist (a FileNotFoundError, with errno and filename).
    FileError
        The file cannot be read, or a value in it cannot be read.
    InputError
        A defect of the grid, with the program's message.
    """
    return _lithfill._read_grid(str(path), filled)


def read_parameters(path):
    """Reads a parameter file with the program's parameter reader.

    Parameters
    ----------
    path : str or os.PathLike
        The parameter file.

    Returns
    -------
    Parameters
        Its values as attributes in SI units (see help(lithfill.Parameters));
        t_lab is the temperature of the base of the lithosphere the column
        model uses. The set keeps the file's bytes, so that write_parameters
        writes it back unchanged and replace edits its lines.

    Raises
    ------
    FileNotFound
        The file does not exist (a FileNotFoundError, with errno and filename).
    FileError
        The file cannot be opened or read.
    InputError
        A value out of range, or a file too short, with the program's message.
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
    with in_terms_of_arguments():
        if isinstance(value, (str, os.PathLike)):
            return _lithfill._read_dataset(os.fspath(value), UNITS[keyword])
        return as_dataset(value, keyword)


def _datasets(elevation, heat_flow, age, crust, mantle):
    given = {"elevation": elevation, "heat_flow": heat_flow, "age": age, "crust": crust, "mantle": mantle}
    return [as_dataset(v, k) for k, v in given.items()]


def _check_grid_and_parameters(grid, params, grid_name="grid"):
    """TypeErrors naming the argument for a grid or parameters of the wrong kind (a path above all)."""
    if grid is not None and not isinstance(grid, Grid):
        if isinstance(grid, (str, bytes, os.PathLike)):
            raise TypeError(f"{grid_name}= takes a lithfill.Grid, not a path: read the file first, "
                            f"with lithfill.read_grid({os.fspath(grid)!r})")
        raise TypeError(f"{grid_name}= takes a lithfill.Grid (lithfill.read_grid or lithfill.Grid), "
                        f"not {type(grid).__name__}")
    if not isinstance(params, Parameters):
        if isinstance(params, (str, bytes, os.PathLike)):
            raise TypeError("params= takes lithfill.Parameters, not a path: read the file first, "
                            f"with lithfill.read_parameters({os.fspath(params)!r})")
        raise TypeError(f"params= takes lithfill.Parameters (lithfill.read_parameters), not {type(params).__name__}")


def write_grid(grid, path):
    """Writes a grid as a .feg file with the program's grid writer.

    Parameters
    ----------
    grid : Grid or FillResult
        A grid read or built from arrays, or a fill's result (its new grid).
    path : str or os.PathLike
        The file; an existing one is replaced only when the new one is complete.

    Raises
    ------
    TypeError
        grid is neither a Grid nor a FillResult.
    FileError
        The file cannot be written.
    """
    if isinstance(grid, FillResult):
        return grid.write_grid(path)
    if not isinstance(grid, Grid):
        raise TypeError(f"grid= takes a lithfill.Grid or a lithfill.FillResult, not {type(grid).__name__}")
    return _lithfill._write_grid(grid, path)


_SAMPLINGS = ("point", "area")


def _sampling(sample):
    """Whether sample asks for area sampling; a ValueError for anything but "point" or "area"."""
    if not isinstance(sample, str) or sample not in _SAMPLINGS:
        raise ValueError(f'sample must be "point" or "area", not {sample!r}')
    return sample == "area"


def fill(grid, params, *, elevation, heat_flow, age, crust, mantle, sample="point"):
    """Fills a grid as the program does: verification, the datasets, the node loop.

    Each check line of the datasets' notes is also warned of
    (DatasetWarning), and nodes far or slightly outside the data grids, not
    isostatic or not joining the adiabat in one FillWarning with their counts;
    the warnings name the caller's line. The interpreter's lock is released
    while the program works.

    Parameters
    ----------
    grid : Grid
        From read_grid, or built with lithfill.Grid(lon, lat, triangles, ...).
    params : Parameters
        From read_parameters (or replace, from_dict).
    elevation : path, xarray.DataArray, (values, lon, lat) or Dataset
        m, positive above sea level.
    heat_flow : path, xarray.DataArray, (values, lon, lat) or Dataset
        W/m**2.
    age : path, xarray.DataArray, (values, lon, lat) or Dataset
        Seafloor age, Ma; 200 or more, or missing, is unknown.
    crust : path, xarray.DataArray, (values, lon, lat) or Dataset
        Crustal thickness, m.
    mantle : path, xarray.DataArray, (values, lon, lat) or Dataset
        S-wave travel-time anomalies in s, or depths of the
        lithosphere/asthenosphere boundary in m, told apart by the span of the values.
    sample : {"point", "area"}
        "point" (the default) takes each dataset's bilinear value at the node,
        as the program does; "area" the mean over the node's own part of the
        grid, as the program's --sample area does (see docs/sampling.md).

    Returns
    -------
    FillResult
        Per node (read-only float64 arrays in node order, after the nodes at
        fault ends are merged): the six fields, lon, lat; flags (a dict of
        bool arrays, lithfill.FLAGS); mantle_kind; log, console and notes;
        write_grid, write_log, to_xarray, to_dataframe, triangulation; sampled
        (a dict of float64 arrays under the five dataset keywords: the value
        each node took from each dataset, NaN for an unknown age and for a
        dataset its column did not consult).

    Raises
    ------
    TypeError
        An argument of the wrong kind (a path as grid or params, an
        xarray.Dataset as a dataset), named in the message.
    InputError
        A stop of the program or values that cannot be used; a dataset's
        message begins with its argument (``elevation=...``), its unit in ``unit``.
    FileNotFound, FileError
        A dataset file that does not exist or cannot be read.
    FloatingPointFault
        A floating-point fault, naming the node.
    """
    _check_grid_and_parameters(grid, params)
    area = _sampling(sample)
    with in_terms_of_arguments():
        result = _lithfill._fill(grid, params, *_datasets(elevation, heat_flow, age, crust, mantle), area)
    warn_of(result.notes, result.flags, "nodes")
    return result


class Points(dict):
    """The six values at points (float64 arrays, lithfill.FIELDS) and their flags, as fill_points gives them.

    Attributes
    ----------
    elevation, heat_flow, crust, mantle_lithosphere, density_anomaly, cooling_curvature : numpy.ndarray
        float64 arrays of the points' shape (also keys of the dict).
    flags : dict of numpy.ndarray
        bool arrays by name (lithfill.FLAGS).
    mantle_kind : int
        1 travel times, 2 depths.
    notes : list of str
        The datasets' notes and check lines.
    """

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(name) from None

    def __repr__(self):
        shape = np.shape(self.get("elevation"))
        return f"<lithfill.Points: {int(np.prod(shape))} points of shape {shape}, mantle_kind {self.get('mantle_kind')}>"


def _reals(value, name):
    """value as float64 numbers; complex ones are refused, as their imaginary part would be lost."""
    a = np.asarray(value)
    if np.iscomplexobj(a):
        raise TypeError(f"{name}: complex numbers are not taken (their imaginary part would be lost)")
    return np.asarray(a, dtype=np.float64)


def _is_data_array(value):
    return hasattr(value, "dims") and hasattr(value, "coords") and hasattr(value, "values")


def fill_points(lon, lat, params, *, node_heat_flow=0.3, node_elevation=0.0, elevation, heat_flow, age, crust,
                mantle, threads=None, progress=None, sample="point"):
    """The column model at any points, with no grid: the six values fill gives a node.

    At a grid's nodes (FillResult.lon, .lat) with the grid's heat_flow and
    elevation it gives exactly what fill gives. The points are computed on
    threads, with the interpreter's lock released; a signal (Ctrl-C) stops
    them within 50 ms and is raised (KeyboardInterrupt). The datasets' check
    lines are warned of (DatasetWarning), and points outside the data grids,
    not isostatic or not joining the adiabat in one FillWarning with their counts.

    Parameters
    ----------
    lon, lat : array_like or xarray.DataArray
        Degrees east and north, of one shape (any shape: the results have it).
    params : Parameters
        From read_parameters.
    node_heat_flow : float or array_like
        W/m**2, the heat-flow a node would have in a grid file: 0.3 (the
        default) marks one to be replaced from the age of the seafloor or the
        heat-flow dataset; any other is kept, held to the limits at
        node_elevation as the program holds a node's.
    node_elevation : float or array_like
        m, the elevation a node would have in a grid file.
    elevation, heat_flow, age, crust, mantle : path, xarray.DataArray, tuple or Dataset
        The datasets, as for fill.
    threads : int, optional
        How many threads compute the points (None: every processor the process may run on).
    progress : callable, optional
        Called as progress(done, total) with the points computed, about every
        50 ms while the points are computed and once at the end, on the calling
        thread. An exception it raises stops the points and is raised.
    sample : {"point"}
        Points have no areas: "area" raises ValueError (fill samples a grid's
        nodes by area).

    Returns
    -------
    Points or xarray.Dataset
        A Points dict (float64 arrays of lon's shape: lithfill.FIELDS, flags, mantle_kind, notes);
        an xarray.Dataset on lon's dimensions and coordinates when lon is a DataArray (the fields with
        CF units and long names, one bool variable flag_<name> per flag, mantle_kind as an attribute).

    Raises
    ------
    TypeError
        Complex numbers, or params that are not Parameters.
    ValueError
        lon and lat of different shapes or not finite.
    InputError
        A dataset that cannot be used, or a point with no data near it (named by its number, from 1).
    FileError, FileNotFound
        A dataset file that cannot be read.
    KeyboardInterrupt
        A signal while the points were computed.
    """
    if _sampling(sample):
        raise ValueError('fill_points: points have no areas, so sample="area" cannot be taken; '
                         'fill(grid, ..., sample="area") takes the mean over each node\'s part of a grid')
    _check_grid_and_parameters(None, params)
    template = lon if _is_data_array(lon) else None
    lon = _reals(lon, "lon")
    lat = _reals(lat, "lat")
    if lon.shape != lat.shape:
        raise ValueError(f"lon= and lat= have the shapes {lon.shape} and {lat.shape}; they must be alike")
    if not (np.isfinite(lon).all() and np.isfinite(lat).all()):
        raise ValueError("lon= and lat= must be finite numbers of degrees")
    if progress is not None and not callable(progress):
        raise TypeError(f"progress= takes a callable progress(done, total), not {type(progress).__name__}")
    shape = lon.shape
    q = np.broadcast_to(_reals(node_heat_flow, "node_heat_flow"), shape)
    z = np.broadcast_to(_reals(node_elevation, "node_elevation"), shape)
    flat = [np.ascontiguousarray(a.reshape(-1)) for a in (lon, lat, q, z)]
    with in_terms_of_arguments():
        r = _lithfill._fill_points(*flat, params, *_datasets(elevation, heat_flow, age, crust, mantle),
                                   0 if threads is None else int(threads), progress)
    out = Points()
    for name in FIELDS:
        out[name] = r[name].reshape(shape)
    out["flags"] = {k: v.reshape(shape) for k, v in r["flags"].items()}
    out["mantle_kind"] = r["mantle_kind"]
    out["notes"] = r["notes"]
    warn_of(out["notes"], out["flags"], "points")
    if template is None:
        return out
    return _results.points_as_xarray(out, template)
