# Type stubs of zarnak.dask, for editors and type checkers.
from os import PathLike
from typing import Any, NamedTuple, Optional, Sequence, Union

from . import Catalog

_Catalogue = Union[str, PathLike[str], Catalog]
_DataFrame = Any  # a dask.dataframe.DataFrame

class CatalogPartition(NamedTuple):
    zone: int
    first_bin: int
    end_bin: int
    ra_min: float
    ra_max: float
    dec_min: float
    dec_max: float
    first_record: int
    stars: int

def match(detections: _DataFrame, catalog: _Catalogue, radius: Any, *, ra: str = ...,
          dec: str = ..., nearest: bool = ..., faint: Optional[float] = ...,
          bright: Optional[float] = ..., columns: Optional[Sequence[str]] = ...,
          suffixes: tuple[str, str] = ...) -> _DataFrame: ...
def by_declination(detections: _DataFrame, bands: Optional[int] = ..., *,
                   dec: str = ...) -> _DataFrame: ...
def read_catalog(catalog: _Catalogue, *, columns: Optional[Sequence[str]] = ...,
                 partition_stars: int = ...) -> _DataFrame: ...
def catalog_partitions(catalog: _Catalogue, partition_stars: int = ...
                       ) -> list[CatalogPartition]: ...
def open_catalog(path: Union[str, PathLike[str]]) -> Catalog: ...
def catalog_opens() -> dict[str, int]: ...
