"""zarnak.dask: Zarnak as the matcher of every worker of a Dask cluster.

Detections that live in a Dask DataFrame are matched partition by partition on the workers,
each by :meth:`zarnak.Catalog.match`; the catalogue itself can be read as a Dask DataFrame
partitioned by zone and right ascension. Dask's own scheduler (or its distributed one) runs the
tasks: Zarnak brings none of its own.

    >>> from dask.distributed import Client
    >>> import astropy.units as u
    >>> import zarnak.dask
    >>> client = Client("tcp://scheduler:8786")
    >>> pairs = zarnak.dask.match(detections, "/data/usno", 3 * u.arcsec, nearest=True)
    >>> pairs.to_csv("pairs-*.csv")

The catalogue is opened by the workers, at the same path on every host (a shared file system,
or a copy on each), once in each worker process, and kept open for the tasks after. A worker
that cannot read it fails the computation with :class:`zarnak.CatalogError`, its message
naming the file and the worker.

This module needs Dask with its DataFrames (Debian: python3-dask, python3-pandas; for a
cluster python3-distributed); ``import zarnak`` alone never imports Dask.
"""

import collections
import os
import socket
import threading

try:
    import dask.dataframe as dd
    import numpy as np
    import pandas as pd
except ImportError as missing:
    package = (missing.name or "?").split(".")[0]
    raise ImportError(
        f"zarnak.dask needs Dask's DataFrames ({package} is missing; on Debian: apt-get install "
        "python3-dask python3-pandas, and python3-distributed for a cluster)") from missing

from . import _arguments as args
from ._catalog import Catalog
from ._errors import CatalogError

__all__ = ["match", "read_catalog", "catalog_partitions", "by_declination", "open_catalog",
           "catalog_opens", "CatalogPartition"]

# The catalogue's layout (catalog/zone_files.h): 24 zones of 7.5 degrees of south polar
# distance, numbered by their lower bound in tenths of a degree; in each, 96 index bins of a
# quarter hour (3.75 degrees) of right ascension; positions in steps of 0.01 arcsec.
_ZONES = range(0, 1800, 75)
_ZONE_DEGREES = 7.5
_RA_BINS = 96
_BIN_DEGREES = 3.75
_HALF_STEP = 0.005 / 3600.0  # half a record's step of position, in degrees

# The columns of a star as the arrays give them, with the star's id as text.
_STAR_TYPES = collections.OrderedDict([
    ("id", np.dtype(object)), ("ra", np.dtype("f8")), ("dec", np.dtype("f8")),
    ("bmag", np.dtype("f4")), ("rmag", np.dtype("f4")), ("gsc", np.dtype(bool)),
    ("field", np.dtype("i2")), ("q", np.dtype("i2"))])
_PAIR_TYPES = collections.OrderedDict(
    [*_STAR_TYPES.items(), ("dist", np.dtype("f8")), ("sep2d", np.dtype("f8"))])


# The catalogues of this process, opened once each.

class _OpenedCatalogs:
    def __init__(self):
        self._lock = threading.Lock()
        self._opened = {}
        self.opens = collections.Counter()

    def get(self, path):
        with self._lock:
            catalog = self._opened.get(path)
            if catalog is None:
                try:
                    catalog = Catalog(path)
                except CatalogError as error:
                    raise _here(error) from None
                self._opened[path] = catalog
                self.opens[path] += 1
            return catalog


_catalogs = _OpenedCatalogs()


def open_catalog(path):
    """The :class:`zarnak.Catalog` at `path` as this process has it open: opened at the first
    call and kept, so that every task on a worker reads the catalogue it opened once. For
    tasks of your own (``map_partitions``) that search the catalogue.

    Raises:
        CatalogError: the catalogue cannot be opened here; the message names the worker.
    """
    return _catalogs.get(os.fsdecode(os.fspath(path)))


def catalog_opens():
    """How many times this process opened each catalogue (path -> count): once each, as long
    as it runs (``client.run(zarnak.dask.catalog_opens)`` asks every worker)."""
    return dict(_catalogs.opens)


def _where():
    """The worker this runs on (its address, or None outside a Dask worker) and the host's
    name."""
    address = None
    try:
        from distributed import get_worker
        address = get_worker().address
    except (ImportError, ValueError):
        pass
    return address, socket.gethostname()


def _here(error):
    """A CatalogError of this process, its message naming the worker and the host."""
    address, host = _where()
    place = f"worker {address} on host {host}" if address else f"host {host}"
    return CatalogError(f"{error} (on {place})", error.filename, error.kind, address or host)


def _catalog_path(catalog):
    """A catalogue folder as the workers open it: an absolute path, so that a worker started in
    another folder opens the same one."""
    path = catalog.path if isinstance(catalog, Catalog) else os.fsdecode(os.fspath(catalog))
    return os.path.abspath(path)


# Matching.

def match(detections, catalog, radius, *, ra="ra", dec="dec", nearest=False, faint=None,
          bright=None, columns=None, suffixes=("", "_star")):
    """Cross-matches a Dask DataFrame of detections with the catalogue, partition by partition
    on the workers: each partition's detections go to :meth:`zarnak.Catalog.match` in the
    worker that holds them, and what it finds becomes that partition's pairs.

    Args:
        detections: a Dask DataFrame with the detections' right ascension and declination in
            degrees (any partitioning; nothing is computed here).
        catalog: the catalogue folder (a path, the same on every worker) or a
            :class:`zarnak.Catalog` (its path is taken). The catalogue is opened by the
            workers, never here.
        radius: degrees or an astropy Quantity, as for :meth:`zarnak.Catalog.match`.
        ra, dec: the names of the detections' columns of position.
        nearest: keep only the nearest star of each detection within the radius.
        faint, bright: the magnitude band, as for :meth:`zarnak.Catalog.cone`.
        columns: the detections' columns to carry into the pairs (default: all of them).
        suffixes: added to a detection's column and to a star's column of the same name, as
            pandas' merge does (by default the star's gets ``_star``: ``ra_star``).

    Returns:
        A Dask DataFrame of the pairs: the detection's index (repeated for each of its pairs)
        and columns, then the star's columns (``id``, ``ra``, ``dec``, ``bmag``, ``rmag``,
        ``gsc``, ``field``, ``q`` and ``dist``, arcminutes from the detection) and ``sep2d``,
        the separation in degrees as astropy computes it. Each partition holds the pairs of one
        partition of detections, in the order :meth:`zarnak.Catalog.match` gives them (by
        detection, a detection's stars in catalogue order), so the divisions are the
        detections'. Computing it gives exactly the pairs of one Catalog.match of all the
        detections.

    Raises:
        ValueError: a bad radius, band, column name or suffix (at once); a detection out of
            its range (when computed).
        CatalogError: when computed, from a worker that cannot read the catalogue (no copy at
            the path, a damaged zone): its message names the file and the worker.
    """
    args.radius_arcmin(radius)
    args.band(faint, bright)
    meta = detections._meta
    for name, what in ((ra, "ra"), (dec, "dec")):
        if name not in meta.columns:
            raise ValueError(f"{what}: the detections have no column {name!r}")
    keep = list(meta.columns) if columns is None else list(columns)
    missing = [name for name in keep if name not in meta.columns]
    if missing:
        raise ValueError(f"columns: the detections have no column {missing[0]!r}")
    names = _pair_names(keep, suffixes)
    task = _PartitionMatch(_catalog_path(catalog), radius, ra, dec, bool(nearest), faint, bright,
                           keep, names)
    return detections.map_partitions(task, meta=task.meta(meta))


def _pair_names(keep, suffixes):
    """(the detections' columns in the pairs, the stars' columns in the pairs)."""
    left, right = suffixes
    if left == right:
        raise ValueError("suffixes: the detections' and the stars' must differ")
    clash = set(keep) & set(_PAIR_TYPES)
    detection_names = [name + left if name in clash else name for name in keep]
    star_names = [name + right if name in clash else name for name in _PAIR_TYPES]
    if len(set(detection_names + star_names)) != len(detection_names) + len(star_names):
        raise ValueError("suffixes: the renamed columns meet other columns of the same name")
    return detection_names, star_names


class _PartitionMatch:
    """The match of one partition of detections, on the worker that holds it."""

    __name__ = "zarnak-match"  # what Dask names its tasks after

    def __init__(self, path, radius, ra, dec, nearest, faint, bright, keep, names):
        self.path, self.radius, self.ra, self.dec = path, radius, ra, dec
        self.nearest, self.faint, self.bright = nearest, faint, bright
        self.keep, self.names = keep, names

    def __dask_tokenize__(self):
        return ("zarnak.dask.match", self.path, str(self.radius), self.ra, self.dec,
                self.nearest, self.faint, self.bright, tuple(self.keep),
                tuple(map(tuple, self.names)))

    def __call__(self, part):
        catalog = open_catalog(self.path)
        try:
            target, stars, sep, _ = catalog.match(
                part[self.ra].to_numpy(np.float64), part[self.dec].to_numpy(np.float64),
                self.radius, nearest=self.nearest, faint=self.faint, bright=self.bright,
                as_array=True)
        except CatalogError as error:
            raise _here(error) from None
        return self._pairs(part, target, stars, sep)

    def meta(self, detections):
        stars = {name: np.empty(0, kind) for name, kind in _PAIR_TYPES.items()}
        return self._pairs(detections, np.empty(0, np.int64), stars, stars["sep2d"])

    def _pairs(self, part, target, stars, sep):
        detection_names, star_names = self.names
        values = {name: part[column].iloc[target].array
                  for name, column in zip(detection_names, self.keep)}
        for name, column in zip(_STAR_TYPES, star_names):
            values[column] = stars[name] if name != "id" else _texts(stars[name])
        values[star_names[-2]] = stars["dist"]
        values[star_names[-1]] = sep
        return pd.DataFrame(values, index=part.index[target])


def _texts(ids):
    """Star ids as Python texts, from the arrays' bytes."""
    if ids.dtype.kind == "O":
        return ids
    return np.char.decode(ids, "ascii").astype(object)


def by_declination(detections, bands=None, *, dec="dec"):
    """The detections moved into bands of declination of equal area on the sky, a partition
    each, every partition sorted by declination and keeping the detections' own index: a
    partition's match then reads the few zones of its band instead of every zone of the sky.

    It is a shuffle (every detection crosses the cluster once): it pays when the detections'
    partitions each cover much of the sky and are matched more than once; detections already
    partitioned by place (by field, by HEALPix pixel) need none. bench/dask_bench measures it.

    Args:
        detections: a Dask DataFrame with a column of declinations in degrees.
        bands: how many bands (default: as many as the detections have partitions).
        dec: the name of the column of declination.

    Returns:
        A Dask DataFrame of the same rows and columns, in `bands` partitions (unknown
        divisions: the index is the detections' own, in declination order).
    """
    bands = detections.npartitions if bands is None else bands
    if not isinstance(bands, int) or isinstance(bands, bool) or bands < 1:
        raise ValueError(f"bands: {bands!r} is not a whole number of 1 or more")
    if dec not in detections._meta.columns:
        raise ValueError(f"dec: the detections have no column {dec!r}")
    edges = np.degrees(np.arcsin(np.linspace(-1.0, 1.0, bands + 1)))
    edges[0], edges[-1] = -90.0, 90.0
    keyed = detections.map_partitions(_keyed_by_declination, dec,
                                      meta=_keyed_by_declination(detections._meta, dec))
    banded = keyed.set_index(_DEC_KEY, divisions=list(edges))
    return banded.map_partitions(_own_index, detections._meta.index.name,
                                 meta=detections._meta, token="zarnak-by-declination")


_DEC_KEY, _INDEX_KEY = "_zarnak_band_dec", "_zarnak_index"


def _keyed_by_declination(part, dec):
    return part.assign(**{_DEC_KEY: part[dec].to_numpy(np.float64),
                          _INDEX_KEY: part.index.to_numpy()})


def _own_index(part, name):
    restored = part.set_index(_INDEX_KEY)
    restored.index.name = name
    return restored


# The catalogue as a Dask DataFrame.

CatalogPartition = collections.namedtuple(
    "CatalogPartition",
    ["zone", "first_bin", "end_bin", "ra_min", "ra_max", "dec_min", "dec_max", "first_record",
     "stars"])
CatalogPartition.__doc__ = """One partition of :func:`read_catalog`: the stars of index bins
[first_bin, end_bin) of one zone, records first_record to first_record + stars - 1 (counted
from 1) of its star file, which lie at right ascensions ra_min <= ra < ra_max and declinations
dec_min <= dec < dec_max (degrees; the last zone's band holds dec_max = +90 too)."""


def catalog_partitions(catalog, partition_stars=1 << 20):
    """The partitions :func:`read_catalog` reads, from the catalogue's index files: each zone
    cut at index bins into runs of at most `partition_stars` stars (a bin with more is a
    partition of its own), zones and bins without stars left out.

    Raises:
        CatalogError: the catalogue cannot be opened (it is opened here, and its index read).
    """
    if not isinstance(partition_stars, int) or isinstance(partition_stars, bool) \
            or partition_stars < 1:
        raise ValueError(f"partition_stars: {partition_stars!r} is not a whole number of 1 or "
                         "more")
    opened = catalog if isinstance(catalog, Catalog) else Catalog(catalog)
    partitions = []
    for zone in sorted(opened.zones):
        bins = _index_bins(opened.path, zone)
        begin = 0
        while begin < _RA_BINS:
            first, stars, end = bins[begin][0], 0, begin
            while end < _RA_BINS and (end == begin or stars + bins[end][1] <= partition_stars):
                stars += bins[end][1]
                end += 1
            if stars > 0:
                partitions.append(_partition(zone, begin, end, first, stars))
            begin = end
    return partitions


def _index_bins(path, zone):
    """(first record, count) of each index line of a zone, read as the catalogue's opening
    read and checked them: "%5.2f%12d%12d" a line."""
    with open(os.path.join(path, f"zone{zone:04d}.acc"), "rb") as index:
        lines = index.read().splitlines()
    return [(int(line[5:17]), int(line[17:29])) for line in lines[:_RA_BINS]]


def _partition(zone, begin, end, first, stars):
    dec_min = zone / 10.0 - 90.0
    dec_max = 90.0 if zone == _ZONES[-1] else dec_min + _ZONE_DEGREES
    return CatalogPartition(zone, begin, end, begin * _BIN_DEGREES, end * _BIN_DEGREES,
                            dec_min, dec_max, first, stars)


def read_catalog(catalog, *, columns=None, partition_stars=1 << 20):
    """The catalogue as a Dask DataFrame, each partition the stars of a run of index bins of one
    zone (:func:`catalog_partitions`), read by a worker with :meth:`zarnak.Catalog.box` from
    its own copy, so that Dask's tools can join, filter or write it::

        stars = zarnak.dask.read_catalog("/data/usno", columns=["ra", "dec", "rmag"])
        stars[stars.rmag < 12].to_csv("bright-*.csv")

    The index is the star's ``id`` ("ZZZZ-NNNNNNNN"), in catalogue order, with known
    divisions: a partition's first and last stars, which the index files give.

    Args:
        catalog: the catalogue folder or a :class:`zarnak.Catalog`: opened here to read its
            index files, and by the workers at the same path.
        columns: the columns besides the id (default: ra, dec, bmag, rmag, gsc, field, q).
        partition_stars: the most stars of a partition (unless one index bin holds more).

    Raises:
        CatalogError: here, the catalogue cannot be opened; when computed, a worker cannot read
            its copy, or a partition's stars are not those its index gives.
    """
    kept = [name for name in _STAR_TYPES if name != "id"] if columns is None else list(columns)
    for name in kept:
        if name == "id":
            raise ValueError("columns: id is the index")
        if name not in _STAR_TYPES:
            raise ValueError(f"columns: {name!r} is not one of {', '.join(list(_STAR_TYPES)[1:])}")
    path = _catalog_path(catalog)
    partitions = catalog_partitions(catalog if isinstance(catalog, Catalog) else path,
                                    partition_stars)
    read = _PartitionRead(path, kept)
    meta = read.frame({name: np.empty(0, kind) for name, kind in _STAR_TYPES.items()})
    if not partitions:
        return dd.from_pandas(meta, npartitions=1)
    divisions = [_star_id(p.zone, p.first_record) for p in partitions]
    last = partitions[-1]
    divisions.append(_star_id(last.zone, last.first_record + last.stars - 1))
    return dd.from_map(read, partitions, meta=meta, divisions=divisions,
                       label="zarnak-catalog", token=_token(path, kept, partitions))


def _star_id(zone, record):
    return f"{zone:04d}-{record:08d}"


def _token(path, kept, partitions):
    from dask.base import tokenize
    return tokenize("zarnak.dask.read_catalog", path, kept, partitions)


class _PartitionRead:
    """The stars of one catalogue partition, on a worker."""

    def __init__(self, path, kept):
        self.path, self.kept = path, kept

    def __call__(self, partition):
        catalog = open_catalog(self.path)
        ra_max = 360.0 if partition.end_bin == _RA_BINS else partition.ra_max - _HALF_STEP
        dec_max = 90.0 if partition.dec_max == 90.0 else partition.dec_max - _HALF_STEP
        try:
            stars = catalog.box(partition.ra_min, ra_max, partition.dec_min, dec_max,
                                as_array=True)
        except CatalogError as error:
            raise _here(error) from None
        _check_partition(self.path, partition, stars["id"])
        return self.frame(stars)

    def frame(self, stars):
        index = pd.Index(_texts(stars["id"]), name="id")
        return pd.DataFrame({name: stars[name] for name in self.kept}, index=index)


def _check_partition(path, partition, ids):
    """A partition's stars are exactly the records its index bins give, else CatalogError."""
    first = _star_id(partition.zone, partition.first_record).encode()
    last = _star_id(partition.zone, partition.first_record + partition.stars - 1).encode()
    if len(ids) == partition.stars and ids[0] == first and ids[-1] == last:
        return
    star_file = os.path.join(path, f"zone{partition.zone:04d}.cat")
    hours = f"{partition.ra_min / 15:.2f} h to {partition.ra_max / 15:.2f} h"
    found = f"{len(ids)} stars" + (f", {ids[0].decode()} to {ids[-1].decode()}" if len(ids) else "")
    raise _here(CatalogError(
        f"The zone file {star_file} is damaged: from {hours} it holds {found}, where its index "
        f"gives {partition.stars}, {first.decode()} to {last.decode()}.", star_file,
        "damaged-star-file"))
