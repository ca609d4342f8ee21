"""zarnak.Catalog: a catalogue folder and its searches."""

import math
import os
from collections import namedtuple

from . import _arguments as args
from . import _columns
from . import _results
from ._zarnak import Band as _Band
from ._zarnak import Catalog as _Core

MatchResult = namedtuple("MatchResult", ["target", "stars", "sep2d", "dist3d"])
MatchResult.__doc__ = """What Catalog.match returns, in the order of astropy's search_around_sky
(idx1, idx2, sep2d, dist3d), with the star rows themselves in place of idx2.

target: the index of each pair's target (numpy int64).
stars: each pair's star, an astropy Table (or with as_array=True a numpy structured array) with
    the listing's columns and ``dist``, the distance in arcminutes.
sep2d: the angle between the target and the star, an astropy Angle in degrees as
    search_around_sky gives it (with as_array=True a float64 array of degrees).
dist3d: the distance on the unit sphere, 2 sin(sep2d / 2), a dimensionless Quantity (with
    as_array=True a float64 array).
"""


class Catalog:
    """A catalogue folder of the USNO-SA1.0 family (USNO-SA1.0, A1.0, A2.0, SA2.0): the 24 zones'
    star files ``zoneNNNN.cat`` and indexes ``zoneNNNN.acc`` in one folder, as on the discs.

    Opening it opens and checks every zone's files (each index line read whole, each star file's
    length against its index), so a wrong folder or a damaged index raises
    :class:`zarnak.CatalogError` here rather than half-way through a search.

    Positions are decimal degrees (ICRS, equinox J2000) given as floats, or astropy ``SkyCoord``,
    ``Angle`` and ``Quantity`` objects where you have them; radii are degrees or a ``Quantity``
    (``10 * u.arcmin``). A search returns an astropy ``Table`` with the columns of zarnak-query's
    data formats::

        id     "ZZZZ-NNNNNNNN": zone and record number in its star file, counted from 1
        ra     right ascension, degrees (float64, exactly the record's value)
        dec    declination, degrees (float64)
        bmag   blue magnitude (float32), masked above 25.0 (unreliable)
        rmag   red magnitude (float32), masked above 25.0
        gsc    correlated with a Guide Star Catalog entry (bool)
        field  field (plate) number (int16)
        q      quality digit (int16)
        dist   distance from the centre or the target, arcminutes (cones and matches)

    or, with ``as_array=True``, a numpy structured array with the same fields (NaN for a masked
    magnitude), for which astropy is not imported. Every search releases the GIL while it reads,
    so threads search at once; Ctrl+C stops it with KeyboardInterrupt.

    A Catalog pickles as its path: a copy opens the same folder again.

    Example::

        >>> import zarnak
        >>> cat = zarnak.Catalog("/data/usno")
        >>> len(cat)
        54787624
        >>> stars = cat.cone(83.82, -5.39, 10 / 60)   # a 10' cone, as an astropy Table
    """

    def __init__(self, path):
        """Opens the catalogue in folder `path` (a str or a path-like object).

        Raises:
            CatalogError: a zone file or index cannot be opened or read, or is damaged.
        """
        self._path = os.fsdecode(os.fspath(path))
        self._core = _Core(self._path)

    @property
    def path(self):
        """The catalogue's folder, as it was given."""
        return self._path

    @property
    def zones(self):
        """The zones and the stars of each: a dict from the zone number (0, 75, ..., 1725: the
        zone's south polar distance in tenths of a degree) to its count of stars."""
        return dict(self._core.zones)

    def __len__(self):
        """The number of stars in the catalogue (every zone's star file)."""
        return self._core.stars

    def __repr__(self):
        return f"zarnak.Catalog({self._path!r})  # {len(self)} stars"

    def __reduce__(self):
        return (type(self), (self._path,))

    # The searches.

    def cone(self, ra, dec=None, radius=None, *, faint=None, bright=None, sort=None, limit=None,
             as_array=False):
        """Every star within `radius` of a centre: the great-circle distance from the centre to
        the star at most the radius. A cone may cross 0 h and may hold a pole.

        Args:
            ra, dec: the centre in degrees (floats, Angles or Quantities); or `ra` a SkyCoord
                or a text such as "05h35m17s -05d23m28s", and then the radius may follow it:
                ``cat.cone(SkyCoord("05h35m17s -05d23m28s"), 10 * u.arcmin)``.
            radius: degrees, a Quantity or a text such as "10 arcmin"; more than 0, at most
                180 degrees.
            faint, bright: the magnitude band: a star is dropped when both its magnitudes are
                fainter than `faint`, or both brighter than `bright` (-2 to 99.9). Each end is
                open unless given, so stars with unreliable magnitudes are listed too.
            sort: None (catalogue order: zone by zone, each in file order), or "ra", "dec",
                "bmag", "rmag", "dist", ascending, ties in catalogue order.
            limit: keep only the first `limit` rows (after sorting).
            as_array: a numpy structured array instead of an astropy Table.

        Returns:
            The stars, with a ``dist`` column (arcminutes from the centre).

        Raises:
            ValueError: a value out of its range ("dec (degrees): 95.0 is beyond the pole").
            CatalogError: the catalogue cannot be read; no partial table is returned.
        """
        ra, dec, radius = self._centre(ra, dec, radius)
        band = args.band(faint, bright)
        sort = args.sort_key(sort, centre=True)
        count = args.limit_count(limit)
        found = self._core.cone(ra, dec, radius, _Band(*band), sort, count, as_array)
        if as_array:
            return found
        meta = {"QUERY": "cone", "RA": ra, "DEC": dec, "RADIUS": radius}
        return _results.table(found, self._meta(meta, band, sort, count), _columns.CONE_DISTANCE)

    def box(self, ra1, ra2, dec1, dec2, *, faint=None, bright=None, sort=None, limit=None,
            as_array=False):
        """Every star in a box of right ascension and declination, every bound included.

        Args:
            ra1, ra2: the right ascensions of the box's sides, degrees (0 to 360). With ra1 >
                ra2 the box runs through 0 h: from ra1 up to 360 and from 0 up to ra2.
            dec1, dec2: its southern and northern declination, degrees (-90 to 90, dec1 <= dec2).
            faint, bright: the magnitude band, as for :meth:`cone`; both ends open unless given.
                (zarnak-query's rectangle takes -2.0 to 25.0 unless told otherwise.)
            sort: None (catalogue order), "ra", "dec", "bmag" or "rmag".
            limit: keep only the first `limit` rows (after sorting).
            as_array: a numpy structured array instead of an astropy Table.

        Returns:
            The stars, in catalogue order (zone by zone, each in file order) unless sorted.

        Raises:
            ValueError: a value out of its range, or dec1 north of dec2.
            CatalogError: the catalogue cannot be read; no partial table is returned.
        """
        ra1, ra2, dec1, dec2 = self._box(ra1, ra2, dec1, dec2)
        band = args.band(faint, bright)
        sort = args.sort_key(sort, centre=False)
        count = args.limit_count(limit)
        found = self._core.box(ra1, ra2, dec1, dec2, _Band(*band), sort, count, as_array)
        if as_array:
            return found
        meta = {"QUERY": "box", "RA1": ra1, "RA2": ra2, "DEC1": dec1, "DEC2": dec2}
        return _results.table(found, self._meta(meta, band, sort, count))

    def match(self, ra, dec=None, radius=None, *, nearest=False, faint=None, bright=None,
              as_array=False):
        """Cross-matches targets with the catalogue in one pass over it: every pair of a
        target and a star within `radius` of each other, or with `nearest` the nearest star of
        each target that has one within `radius`.

        It returns what astropy's ``search_around_sky(targets, stars, radius)`` returns, with
        the stars themselves for its second index, so code written for astropy changes one
        line::

            idx, stars, sep2d, dist3d = cat.match(detections, 3 * u.arcsec)

        Args:
            ra, dec: the targets: arrays of degrees (or Quantities), or `ra` a SkyCoord array,
                and then the radius may follow it: ``cat.match(coords, 2 * u.arcsec)``.
            radius: degrees or a Quantity; more than 0, at most 180 degrees.
            nearest: keep only the nearest star of each target (as match_coordinates_sky, but
                only within the radius).
            faint, bright: the magnitude band, as for :meth:`cone`.
            as_array: numpy arrays only (a structured array of the stars), without astropy.

        Returns:
            A :class:`MatchResult` (target, stars, sep2d, dist3d), its pairs grouped by target
            in the targets' order, a target's stars in catalogue order (``nearest``: one).

        Raises:
            ValueError: a target out of its range or NaN (the message names the target).
            CatalogError: the catalogue cannot be read.
        """
        if args.is_position(ra) and radius is None:
            radius, dec = dec, None
        if radius is None:
            raise ValueError("radius: missing: a cross-match needs a radius")
        ra, dec = args.target_arrays(ra, dec)
        arcmin = args.radius_arcmin(radius)
        band = args.band(faint, bright)
        target, found = self._core.match(ra, dec, arcmin, nearest, _Band(*band), as_array)
        # As match_coordinates_sky gives them (from the star to the target) for the nearest, as
        # search_around_sky (from the target to the star) for every pair.
        sep, dist3d = _results.separations(ra, dec, target, found["ra"], found["dec"],
                                           from_star=nearest)
        if as_array:
            return MatchResult(target, found, sep, dist3d)
        from astropy import units as u
        from astropy.coordinates import Angle
        meta = {"QUERY": "match", "TARGETS": len(ra), "RADIUS": arcmin, "NEAREST": bool(nearest)}
        stars = _results.table(found, self._meta(meta, band, "", 0), _columns.TARGET_DISTANCE)
        return MatchResult(target, stars, Angle(sep, u.deg), u.Quantity(dist3d, u.one))

    def query_region(self, coordinates, radius=None, width=None, height=None, *, faint=None,
                     bright=None, as_array=False):
        """The stars around a position, with the arguments of astroquery's
        ``Vizier.query_region``, so a pipeline that asks VizieR for USNO-A2.0 switches to the
        local copy in one line::

            stars = Vizier.query_region(c, radius="10 arcmin", catalog="I/252")[0]
            stars = cat.query_region(c, radius="10 arcmin")

        There is no row limit and nothing goes over the network: a name such as "M 42" is not
        looked up; give its position.

        Args:
            coordinates: a SkyCoord (or frame) of one position, or a text astropy reads as one
                ("05h35m17s -05d23m28s"; a text without units, such as "83.82 -5.39", is in
                degrees, as astroquery reads it); a SkyCoord of several
                positions with `radius` lists the stars around each, with a leading ``_q``
                column (the position's number, from 1, as VizieR numbers them).
            radius: a cone: a Quantity, a text such as "10 arcmin", or degrees.
            width, height: a box centred on the position instead: its extent in declination is
                `height` (`width` when not given), its extent in right ascension `width` along
                the parallel through the centre (width / cos(dec) in right ascension); a box
                that reaches a pole takes every right ascension.
            faint, bright: the magnitude band, as for :meth:`cone`.
            as_array: a numpy structured array instead of an astropy Table.

        Returns:
            The stars; a cone's with ``dist`` (arcminutes from the position).

        Raises:
            ValueError: neither or both of radius and width, or a value that cannot be read.
            CatalogError: the catalogue cannot be read.
        """
        if height is not None and width is None:
            raise ValueError("height needs width: a box has both")
        if radius is None and width is None:
            raise ValueError("radius or width: one of them is needed, for a cone or a box")
        if radius is not None and width is not None:
            raise ValueError("radius and width: give one of them, for a cone or a box")
        ra, dec = args.sky_positions(coordinates)
        if getattr(ra, "shape", ()) != ():
            if radius is None:
                raise ValueError("coordinates: a box is around one position; give radius for "
                                 "several")
            return self._around_each(ra, dec, radius, faint, bright, as_array)
        ra, dec = float(ra), float(dec)
        if radius is not None:
            return self.cone(ra, dec, radius, faint=faint, bright=bright, as_array=as_array)
        w = args.extent_degrees(width, "width")
        h = w if height is None else args.extent_degrees(height, "height")
        return self.box(*_box_around(ra, dec, w, h), faint=faint, bright=bright,
                        as_array=as_array)

    def _around_each(self, ra, dec, radius, faint, bright, as_array):
        import numpy as np
        result = self.match(np.ravel(ra), np.ravel(dec), radius, faint=faint, bright=bright,
                            as_array=as_array)
        number = (result.target + 1).astype(np.int32)
        stars = result.stars
        if as_array:
            from numpy.lib import recfunctions
            return recfunctions.merge_arrays(
                (number.astype([("_q", np.int32)]), stars), flatten=True)
        stars.add_column(number, name="_q", index=0)
        stars["_q"].description = "number of the position asked for, from 1"
        return stars

    # A zone at a time.

    def iter_box(self, ra1, ra2, dec1, dec2, *, faint=None, bright=None, as_array=False):
        """The stars of :meth:`box` (its arguments but `sort` and `limit`), in the same order, a
        zone at a time: a table (or a structured array) for each zone that has stars in the
        box, read while the one before is in your hands, so that a whole-sky pass holds a few
        zones, never the sky::

            for stars in cat.iter_box(0, 360, -90, 90, as_array=True):
                total += len(stars)

        A failure raises CatalogError after the zones before it, never a short zone.
        """
        ra1, ra2, dec1, dec2 = self._box(ra1, ra2, dec1, dec2)
        band = args.band(faint, bright)
        meta = {"QUERY": "box", "RA1": ra1, "RA2": ra2, "DEC1": dec1, "DEC2": dec2}
        stream = self._core.stream_box(ra1, ra2, dec1, dec2, _Band(*band), as_array)
        return self._zones(stream, self._meta(meta, band, "", 0), None, as_array)

    def iter_cone(self, ra, dec=None, radius=None, *, faint=None, bright=None, as_array=False):
        """The stars of :meth:`cone` (its arguments but `sort` and `limit`), in catalogue order,
        a zone at a time, as :meth:`iter_box` gives a box's: a table (or a structured array)
        for each zone that has stars in the cone, with the ``dist`` column::

            for stars in cat.iter_cone(0, 90, 30, faint=12):
                print(stars["id"][0][:4], len(stars))  # the zone, its stars near the pole

        A failure raises CatalogError after the zones before it, never a short zone.
        """
        ra, dec, radius = self._centre(ra, dec, radius)
        band = args.band(faint, bright)
        meta = {"QUERY": "cone", "RA": ra, "DEC": dec, "RADIUS": radius}
        stream = self._core.stream_cone(ra, dec, radius, _Band(*band), as_array)
        return self._zones(stream, self._meta(meta, band, "", 0), _columns.CONE_DISTANCE,
                           as_array)

    @staticmethod
    def _zones(stream, meta, distance_column, as_array):
        try:
            while True:
                found = stream.next()
                if found is None:
                    return
                yield found if as_array else _results.table(found, dict(meta), distance_column)
        finally:
            stream.close()

    # The arguments.

    @staticmethod
    def _centre(ra, dec, radius):
        if args.is_position(ra):
            if radius is None:
                radius, dec = dec, None
            if dec is not None:
                raise ValueError("dec: the position already holds the declination")
            ra, dec = args.sky_position(ra)
        if dec is None:
            raise ValueError("dec: missing: a cone needs a centre's ra and dec")
        if radius is None:
            raise ValueError("radius: missing: a cone needs a radius")
        return args.right_ascension(ra), args.declination(dec), args.radius_arcmin(radius)

    @staticmethod
    def _box(ra1, ra2, dec1, dec2):
        ra1, ra2 = args.right_ascension(ra1, "ra1"), args.right_ascension(ra2, "ra2")
        dec1, dec2 = args.declination(dec1, "dec1"), args.declination(dec2, "dec2")
        if dec1 > dec2:
            raise ValueError(f"The input values are unacceptables: dec1 ({dec1!r}) is north of "
                             f"dec2 ({dec2!r}).")
        return ra1, ra2, dec1, dec2

    def _meta(self, query, band, sort, limit):
        meta = {"DESCRIP": _columns.DESCRIPTION, "CATALOG": self._path, "RADESYS": "ICRS",
                "EQUINOX": 2000.0}
        meta.update(query)
        faint, bright = band
        if not math.isinf(faint):
            meta["MAGFAINT"] = faint
        if not math.isinf(bright):
            meta["MAGBRITE"] = bright
        if sort:
            meta["SORT"] = sort
        if limit:
            meta["LIMIT"] = limit
        return meta


def _box_around(ra, dec, width, height):
    """The sides (ra1, ra2, dec1, dec2) of a box of `width` by `height` degrees centred on a
    position."""
    dec1, dec2 = max(dec - height / 2, -90.0), min(dec + height / 2, 90.0)
    half = width / 2 / math.cos(math.radians(dec)) if abs(dec) < 90.0 else math.inf
    if dec1 <= -90.0 or dec2 >= 90.0 or half >= 180.0:
        return 0.0, 360.0, dec1, dec2
    return (ra - half) % 360.0, (ra + half) % 360.0, dec1, dec2
