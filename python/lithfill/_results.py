"""A fill's results in the shapes of the scientific Python stack: xarray and pandas."""

import numpy as np

from . import _lithfill
from ._lithfill import FIELD_ATTRIBUTES, FIELDS, FLAGS, FillResult, Grid

_MANTLE_KINDS = {1: "S-wave travel-time anomalies (s)", 2: "depths of the lithosphere/asthenosphere boundary (m)"}


def to_xarray(self):
    """The result as an xarray.Dataset on a ``node`` dimension.

    Returns
    -------
    xarray.Dataset
        The six fields (float64, with CF ``units`` and ``long_name``), the
        flags (bool, one variable each, named ``flag_<name>``), ``lon`` and
        ``lat`` (degrees) and ``node_number`` (as in the grid file) as
        coordinates, and ``mantle_kind`` as an attribute.

    Raises
    ------
    ImportError
        When xarray is not installed.
    """
    import xarray as xr

    coords = {
        "node_number": ("node", self.node_numbers, {"long_name": "node number in the grid file"}),
        "lon": ("node", self.lon, {"units": "degrees_east", "standard_name": "longitude", "long_name": "longitude"}),
        "lat": ("node", self.lat, {"units": "degrees_north", "standard_name": "latitude", "long_name": "latitude"}),
    }
    data = {name: ("node", getattr(self, name), dict(FIELD_ATTRIBUTES[name])) for name in FIELDS}
    flags = self.flags
    for name in FLAGS:
        data["flag_" + name] = ("node", flags[name], {"long_name": "node flag: " + name.replace("_", " ")})
    kind = int(self.mantle_kind)
    attrs = {"mantle_kind": kind, "mantle_kind_meaning": _MANTLE_KINDS.get(kind, "unknown")}
    return xr.Dataset(data, coords=coords, attrs=attrs)


def to_dataframe(self):
    """The result as a pandas.DataFrame, one row a node, indexed by node number.

    Returns
    -------
    pandas.DataFrame
        Columns lon, lat, the six fields and the ``flag_<name>`` columns; the
        units are in ``DataFrame.attrs["units"]``.
    """
    import pandas as pd

    columns = {"lon": self.lon, "lat": self.lat}
    columns.update({name: getattr(self, name) for name in FIELDS})
    flags = self.flags
    columns.update({"flag_" + name: np.asarray(flags[name]) for name in FLAGS})
    frame = pd.DataFrame(columns, index=pd.Index(self.node_numbers, name="node_number"))
    frame.attrs["units"] = {name: FIELD_ATTRIBUTES[name]["units"] for name in FIELDS}
    frame.attrs["mantle_kind"] = int(self.mantle_kind)
    return frame


def points_as_xarray(points, template):
    """fill_points' values as an xarray.Dataset on the dimensions and coordinates of the DataArray template."""
    import xarray as xr

    data = {name: (template.dims, points[name], dict(FIELD_ATTRIBUTES[name])) for name in FIELDS}
    for name in FLAGS:
        data["flag_" + name] = (template.dims, points["flags"][name],
                                {"long_name": "point flag: " + name.replace("_", " ")})
    kind = int(points["mantle_kind"])
    attrs = {"mantle_kind": kind, "mantle_kind_meaning": _MANTLE_KINDS.get(kind, "unknown"),
             "notes": "\n".join(points["notes"])}
    return xr.Dataset(data, coords=template.coords, attrs=attrs)


def _triangulation_class():
    import matplotlib.tri

    class Triangulation(matplotlib.tri.Triangulation):
        """A matplotlib Triangulation of a grid as lithfill-map draws it.

        Points 0..num_nodes-1 are the nodes, in node order (fake nodes
        included); the points after them are those of the pieces of elements
        cut at the map's edge meridian (or drawn as bands to a pole). Each
        point's value is a weighted sum of node values: ``values(field)``
        gives them, for ``tripcolor(tri, tri.values(result.crust))``.

        Attributes
        ----------
        nodes, weights : numpy.ndarray, shape (points, 3)
            Each point's nodes (0-based) and their weights (summing to 1).
        west, east : float
            The longitudes of the map's edges, degrees.
        """

        def values(self, field):
            """The values at the points of a field given at the nodes.

            Parameters
            ----------
            field : array_like, shape (num_nodes,)
                Values in node order, as ``result.crust``.

            Returns
            -------
            numpy.ndarray
                float64 values, one per point of the triangulation.

            Raises
            ------
            ValueError
                A field of another length than the nodes.
            """
            v = np.asarray(field, dtype=np.float64)
            if v.shape != (self.num_nodes,):
                raise ValueError(f"field= has the shape {v.shape}, not ({self.num_nodes},): one value a node")
            return (v[self.nodes] * self.weights).sum(axis=1)

    return Triangulation


def triangulation(self, centre=None):
    """The grid's triangles as a matplotlib Triangulation, cut as lithfill-map cuts them.

    An element that crosses the map's edge meridian is cut there and drawn on
    both sides, and an element around a pole is drawn as bands reaching it, by
    the map program's own code; fake nodes are drawn where they are.

    Parameters
    ----------
    centre : float, optional
        The central meridian of a global grid's map, degrees (the edges are
        180 degrees from it); by default the map program's choice, the mean
        longitude of the nodes rounded to a degree. A regional grid is drawn
        over its own extent.

    Returns
    -------
    Triangulation
        A ``matplotlib.tri.Triangulation`` whose first points are the nodes;
        ``tri.values(field)`` gives a node field's values at all its points.

    Raises
    ------
    ImportError
        When matplotlib is not installed.
    """
    x, y, triangles, nodes, weights, west, east = _lithfill._surface(self, np.nan if centre is None else float(centre))
    t = _triangulation_class()(x, y, triangles)
    t.nodes, t.weights, t.west, t.east = nodes, weights, west, east
    t.num_nodes = int(self.num_nodes if isinstance(self, Grid) else self.lon.size)
    return t


FillResult.triangulation = triangulation
Grid.triangulation = triangulation
FillResult.to_xarray = to_xarray
FillResult.to_dataframe = to_dataframe
