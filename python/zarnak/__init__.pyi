# Type stubs of the zarnak package, for editors and type checkers.
from os import PathLike
from typing import Any, Iterator, Literal, NamedTuple, Optional, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

# An angle: degrees as a number, or an astropy Angle / Quantity (or, where a text is taken, a
# text such as "10 arcmin").
_Angle = Union[float, Any]
_Position = Any  # an astropy SkyCoord or frame, or a text such as "05h35m17s -05d23m28s"
_SortKey = Literal["ra", "dec", "bmag", "rmag", "dist"]

class CatalogError(OSError):
    filename: Optional[str]
    kind: Optional[str]
    host: Optional[str]
    def __init__(self, message: str, filename: Optional[str] = ..., kind: Optional[str] = ...,
                 host: Optional[str] = ...) -> None: ...

class MatchResult(NamedTuple):
    target: npt.NDArray[np.int64]
    stars: Any  # astropy.table.Table, or a numpy structured array with as_array=True
    sep2d: Any  # astropy Angle (degrees), or a float64 array of degrees
    dist3d: Any  # dimensionless Quantity, or a float64 array

class Catalog:
    def __init__(self, path: Union[str, PathLike[str]]) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def zones(self) -> dict[int, int]: ...
    def __len__(self) -> int: ...
    @overload
    def cone(self, ra: _Angle, dec: _Angle, radius: _Angle, *, faint: Optional[float] = ...,
             bright: Optional[float] = ..., sort: Optional[_SortKey] = ...,
             limit: Optional[int] = ..., as_array: Literal[False] = ...) -> Any: ...
    @overload
    def cone(self, ra: _Position, dec: _Angle, *, faint: Optional[float] = ...,
             bright: Optional[float] = ..., sort: Optional[_SortKey] = ...,
             limit: Optional[int] = ..., as_array: Literal[False] = ...) -> Any: ...
    @overload
    def cone(self, ra: Any, dec: Any = ..., radius: Any = ..., *, faint: Optional[float] = ...,
             bright: Optional[float] = ..., sort: Optional[_SortKey] = ...,
             limit: Optional[int] = ..., as_array: Literal[True]) -> np.ndarray: ...
    def box(self, ra1: _Angle, ra2: _Angle, dec1: _Angle, dec2: _Angle, *,
            faint: Optional[float] = ..., bright: Optional[float] = ...,
            sort: Optional[Literal["ra", "dec", "bmag", "rmag"]] = ...,
            limit: Optional[int] = ..., as_array: bool = ...) -> Any: ...
    def match(self, ra: Union[npt.ArrayLike, _Position], dec: Any = ..., radius: Any = ..., *,
              nearest: bool = ..., faint: Optional[float] = ..., bright: Optional[float] = ...,
              as_array: bool = ...) -> MatchResult: ...
    def query_region(self, coordinates: _Position, radius: Optional[_Angle] = ...,
                     width: Optional[_Angle] = ..., height: Optional[_Angle] = ..., *,
                     faint: Optional[float] = ..., bright: Optional[float] = ...,
                     as_array: bool = ...) -> Any: ...
    def iter_box(self, ra1: _Angle, ra2: _Angle, dec1: _Angle, dec2: _Angle, *,
                 faint: Optional[float] = ..., bright: Optional[float] = ...,
                 as_array: bool = ...) -> Iterator[Any]: ...
    def iter_cone(self, ra: Any, dec: Any = ..., radius: Any = ..., *,
                  faint: Optional[float] = ..., bright: Optional[float] = ...,
                  as_array: bool = ...) -> Iterator[Any]: ...
