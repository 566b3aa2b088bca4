"""A fill's results in the shapes of the scientific Python stack: xarray and pandas."""

import numpy as np

from ._lithfill import FIELD_ATTRIBUTES, FIELDS, FLAGS, FillResult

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


FillResult.to_xarray = to_xarray
FillResult.to_dataframe = to_dataframe
