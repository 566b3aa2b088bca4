# The types of the lithfill package, for type checkers (the compiled part
# has no annotations of its own).
import os
from typing import Any, Callable, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

FIELDS: list[str]
FLAGS: list[str]
FIELD_ATTRIBUTES: dict[str, dict[str, str]]
UNITS: dict[str, int]

Path = Union[str, os.PathLike[str]]
Floats = npt.NDArray[np.float64]
Ints = npt.NDArray[np.int32]
Bools = npt.NDArray[np.bool_]
Pair = Tuple[float, float]
ArrayLike = npt.ArrayLike
DatasetLike = Union[Path, "Dataset", Any, Tuple[ArrayLike, ArrayLike, ArrayLike]]

class InputError(ValueError):
    unit: int
    lines: list[str]
    file: str
    keyword: Optional[str]
    program_message: str

class FileError(OSError):
    unit: int
    file: str
    reason: str
    keyword: Optional[str]
    program_message: str

class FileNotFound(FileError, FileNotFoundError): ...

class FloatingPointFault(FloatingPointError):
    node: int
    lon: float
    lat: float

class DatasetWarning(UserWarning): ...
class FillWarning(UserWarning): ...

class Grid:
    def __init__(self, lon: ArrayLike, lat: ArrayLike, triangles: ArrayLike, *, elevation: ArrayLike = ...,
                 heat_flow: ArrayLike = ..., faults: Optional[ArrayLike] = ..., fault_dips: ArrayLike = ...,
                 fault_offsets: ArrayLike = ..., fake_nodes: int = ..., n1000: Optional[int] = ...,
                 title: str = ...) -> None: ...
    @property
    def title(self) -> str: ...
    @property
    def num_nodes(self) -> int: ...
    @property
    def real_nodes(self) -> int: ...
    @property
    def fake_nodes(self) -> int: ...
    @property
    def n1000(self) -> int: ...
    @property
    def node_numbers(self) -> Ints: ...
    @property
    def lon(self) -> Floats: ...
    @property
    def lat(self) -> Floats: ...
    @property
    def triangles(self) -> Ints: ...
    @property
    def elements(self) -> Ints: ...
    @property
    def element_lr(self) -> Ints: ...
    @property
    def faults(self) -> Ints: ...
    @property
    def fault_elements(self) -> Ints: ...
    @property
    def fault_dips(self) -> Floats: ...
    @property
    def fault_offsets(self) -> Floats: ...
    @property
    def fault_lr(self) -> Ints: ...
    @property
    def elevation(self) -> Floats: ...
    @property
    def heat_flow(self) -> Floats: ...
    @property
    def crust(self) -> Floats: ...
    @property
    def mantle_lithosphere(self) -> Floats: ...
    @property
    def density_anomaly(self) -> Floats: ...
    @property
    def cooling_curvature(self) -> Floats: ...
    def triangulation(self, centre: Optional[float] = ...) -> "Triangulation": ...

class Triangulation:
    # A matplotlib.tri.Triangulation with the surface's nodes and weights.
    x: Floats
    y: Floats
    triangles: Ints
    nodes: Ints
    weights: Floats
    west: float
    east: float
    num_nodes: int
    def values(self, field: ArrayLike) -> Floats: ...

class Parameters:
    title: str
    f_fric: float
    c_fric: float
    biot: float
    byerly: float
    a_creep: Pair
    b_creep: Pair
    c_creep: Pair
    d_creep: Pair
    e_creep: float
    t_adiab: float
    gradie: float
    z_b_asth: float
    plt_ref: str
    i_conve: int
    v_times: float
    tr_h_max: float
    tau_max: Pair
    rho_h2o: float
    rho_bar: Pair
    rho_ast: float
    g_mean: float
    one_km: float
    radius: float
    alpha_t: Pair
    conduc: Pair
    radio: Pair
    t_surf: float
    tem_lim: Pair
    max_itr: int
    ok_to_qt: float
    ref_str: float
    ok_del_v: float
    every_p: bool
    t_lab: float
    def replace(self, **changes: Any) -> "Parameters": ...
    def to_dict(self) -> dict[str, Any]: ...
    @staticmethod
    def from_dict(values: Mapping[str, Any]) -> "Parameters": ...

class Dataset:
    @property
    def path(self) -> str: ...

class FillResult:
    @property
    def elevation(self) -> Floats: ...
    @property
    def heat_flow(self) -> Floats: ...
    @property
    def crust(self) -> Floats: ...
    @property
    def mantle_lithosphere(self) -> Floats: ...
    @property
    def density_anomaly(self) -> Floats: ...
    @property
    def cooling_curvature(self) -> Floats: ...
    @property
    def lon(self) -> Floats: ...
    @property
    def lat(self) -> Floats: ...
    @property
    def node_numbers(self) -> Ints: ...
    @property
    def triangles(self) -> Ints: ...
    @property
    def mantle_kind(self) -> int: ...
    @property
    def flags(self) -> dict[str, Bools]: ...
    @property
    def log(self) -> str: ...
    @property
    def console(self) -> str: ...
    @property
    def notes(self) -> list[str]: ...
    def write_grid(self, path: Path) -> None: ...
    def write_log(self, path: Path) -> None: ...
    def to_xarray(self) -> Any: ...
    def to_dataframe(self) -> Any: ...
    def triangulation(self, centre: Optional[float] = ...) -> "Triangulation": ...

class Points(dict[str, Any]):
    elevation: Floats
    heat_flow: Floats
    crust: Floats
    mantle_lithosphere: Floats
    density_anomaly: Floats
    cooling_curvature: Floats
    flags: dict[str, Bools]
    mantle_kind: int
    notes: list[str]
    sampled: dict[str, Floats]

def read_grid(path: Path, *, filled: bool = ...) -> Grid: ...
def write_grid(grid: Union[Grid, FillResult], path: Path) -> None: ...
def read_parameters(path: Path) -> Parameters: ...
def write_parameters(params: Parameters, path: Path) -> None: ...
def dataset(value: DatasetLike, keyword: str) -> Dataset: ...
def sample(lon: Any, lat: Any, dataset: DatasetLike, *, role: str) -> Any: ...
def fill(grid: Grid, params: Parameters, *, elevation: DatasetLike, heat_flow: DatasetLike, age: DatasetLike,
         crust: DatasetLike, mantle: DatasetLike, sample: str = ...) -> FillResult: ...
def fill_points(lon: Any, lat: Any, params: Parameters, *, node_heat_flow: ArrayLike = ...,
                node_elevation: ArrayLike = ..., elevation: DatasetLike, heat_flow: DatasetLike, age: DatasetLike,
                crust: DatasetLike, mantle: DatasetLike, threads: Optional[int] = ...,
                progress: Optional[Callable[[int, int], object]] = ..., sample: str = ...) -> Any: ...
