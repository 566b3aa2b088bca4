"""A grid built from arrays, through the program's grid writer and reader."""

import numpy as np

from . import _lithfill


def from_arrays(lon, lat, triangles, *, elevation=0.0, heat_flow=0.3, faults=None, fault_dips=90.0,
                fault_offsets=0.0, fake_nodes=0, n1000=None, title=""):
    """A Grid from arrays, as ``lithfill.Grid(lon, lat, triangles, ...)`` builds it.

    Parameters
    ----------
    lon, lat : array_like, shape (n,)
        The nodes' east longitude and north latitude, degrees.
    triangles : array_like of int, shape (m, 3)
        The elements' corners as 0-based indices into the nodes, counterclockwise
        (``grid.triangles`` of another grid).
    elevation : float or array_like, shape (n,)
        The nodes' elevation, m (above sea level positive).
    heat_flow : float or array_like, shape (n,)
        The nodes' heat-flow, W/m**2; 0.3 (the default) marks a node whose
        heat-flow the fill replaces.
    faults : array_like of int, shape (k, 4), optional
        The fault elements' nodes n1..n4 as 0-based indices.
    fault_dips : float or array_like, shape (k, 2)
        Dips at n1 and n2, degrees from the horizontal: -90..90 as a grid file
        has them, or 0..180 as ``grid.fault_dips`` gives them.
    fault_offsets : float or array_like, shape (k,)
        Offsets of the fault elements, m (not negative).
    fake_nodes : int
        How many of the last nodes are fake nodes.
    n1000 : int, optional
        Fake node k is numbered n1000 + k; by default the least power of ten
        above the number of real nodes.
    title : str
        The title record (at most 80 characters are kept).

    Returns
    -------
    Grid
        The grid the program's reader reads from the .feg file the program's
        writer makes of the arrays: positions held to the file's 1e-5 degree,
        elevations and heat-flows to its 3 digits, exactly as ``read_grid`` of
        a file written by ``write_grid`` gives them.

    Raises
    ------
    TypeError
        Arrays that are not numbers.
    ValueError
        Arrays of the wrong shapes, indices out of range, dips out of range.
    InputError
        A grid the program's reader refuses, with its message.
    """
    def numbers(value, name, dtype=np.float64):
        a = np.asarray(value)
        if np.iscomplexobj(a) or not (np.issubdtype(a.dtype, np.number) or a.dtype == np.bool_):
            raise TypeError(f"{name}= takes real numbers, not {a.dtype}")
        if dtype is not np.float64:
            if not np.issubdtype(a.dtype, np.integer):
                raise TypeError(f"{name}= takes integer indices, not {a.dtype}")
        return np.ascontiguousarray(a, dtype=dtype)

    lon = numbers(lon, "lon")
    lat = numbers(lat, "lat")
    if lon.ndim != 1 or lon.shape != lat.shape:
        raise ValueError(f"lon= and lat= must be 1-D of one length, not of the shapes {lon.shape} and {lat.shape}")
    n = lon.size
    if not (np.isfinite(lon).all() and np.isfinite(lat).all()) or (np.abs(lat) > 90).any():
        raise ValueError("lon= and lat= must be finite degrees, lat= within -90..90")
    tri = numbers(triangles, "triangles", np.int64)
    if tri.ndim != 2 or tri.shape[1] != 3:
        raise ValueError(f"triangles= must be of shape (m, 3), not {tri.shape}")
    if tri.size and (tri.min() < 0 or tri.max() >= n):
        raise ValueError(f"triangles= holds indices outside 0..{n - 1} (they are 0-based node indices)")
    faults = np.zeros((0, 4), dtype=np.int64) if faults is None else numbers(faults, "faults", np.int64)
    if faults.ndim != 2 or faults.shape[1] != 4:
        raise ValueError(f"faults= must be of shape (k, 4), not {faults.shape}")
    if faults.size and (faults.min() < 0 or faults.max() >= n):
        raise ValueError(f"faults= holds indices outside 0..{n - 1} (they are 0-based node indices)")
    k = faults.shape[0]
    dips = np.ascontiguousarray(np.broadcast_to(numbers(fault_dips, "fault_dips"), (k, 2)))
    if ((dips < -90) | (dips > 180)).any():
        raise ValueError("fault_dips= must be degrees within -90..90 (or 0..180)")
    offsets = np.ascontiguousarray(np.broadcast_to(numbers(fault_offsets, "fault_offsets"), (k,)))
    elevation = np.ascontiguousarray(np.broadcast_to(numbers(elevation, "elevation"), (n,)))
    heat_flow = np.ascontiguousarray(np.broadcast_to(numbers(heat_flow, "heat_flow"), (n,)))
    fake_nodes = int(fake_nodes)
    if not 0 <= fake_nodes < n:
        raise ValueError(f"fake_nodes={fake_nodes}: from 0 to {n - 1}")
    real = n - fake_nodes
    if n1000 is None:
        n1000 = 10 ** len(str(real))
    if int(n1000) < real:
        raise ValueError(f"n1000={n1000}: fake nodes are numbered from n1000 + 1, which must be above the "
                         f"{real} real nodes")
    if not isinstance(title, str):
        raise TypeError(f"title= takes a str, not {type(title).__name__}")
    return _lithfill._grid_from_arrays(title, lon, lat, elevation, heat_flow, tri.astype(np.int32),
                                       faults.astype(np.int32), dips, offsets, fake_nodes, int(n1000))
