"""One dataset's values at points, by the program's own sampling rule."""

import numpy as np

from . import _lithfill
from ._datasets import UNITS, as_dataset


def sample(lon, lat, dataset, *, role):
    """The values one dataset gives at points, as the program samples it at a node.

    Bilinear interpolation in the dataset's cell that holds the point; a point
    beyond the grid takes the nearest edge cell; corners with missing values
    (and, for the age, ages of 200 Ma or more) are left out while the known
    ones weigh at least half. Like PyGMT's grdtrack, but with the program's
    rule.

    Parameters
    ----------
    lon, lat : array_like or xarray.DataArray
        Degrees east and north, of one shape.
    dataset : str, os.PathLike, xarray.DataArray, tuple or lithfill.Dataset
        The dataset, as ``fill`` takes it; a path is read whole once.
    role : {"elevation", "heat_flow", "age", "crust", "mantle"}
        Which dataset it is: it decides the rule for unknown values and the
        unit the messages name.

    Returns
    -------
    numpy.ndarray or xarray.DataArray
        float64 values of the shape of lon, NaN where the point has no usable
        value (an unknown age included); a DataArray on lon's coordinates when
        lon is a DataArray.

    Raises
    ------
    ValueError
        An unknown role, or lon and lat of different shapes.
    lithfill.InputError, lithfill.FileError
        A dataset that cannot be read or sampled.
    """
    if role not in UNITS:
        raise ValueError(f"role={role!r}: the roles are {', '.join(UNITS)}")
    template = lon if hasattr(lon, "dims") and hasattr(lon, "coords") else None
    x = np.asarray(lon, dtype=np.float64)
    y = np.asarray(lat, dtype=np.float64)
    if x.shape != y.shape:
        raise ValueError(f"lon and lat have the shapes {x.shape} and {y.shape}; they must be alike")
    source = as_dataset(dataset, role)
    values = _lithfill._sample(np.ascontiguousarray(x.reshape(-1)), np.ascontiguousarray(y.reshape(-1)), source,
                               UNITS[role], role == "age").reshape(x.shape)
    if template is None:
        return values
    import xarray as xr

    return xr.DataArray(values, coords=template.coords, dims=template.dims, name=role,
                        attrs={"long_name": f"{role.replace('_', ' ')} sampled by lithfill"})
