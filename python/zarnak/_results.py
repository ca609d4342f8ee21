"""Listings as astropy Tables over the arrays the compiled module filled (no value is copied but
the masks of the magnitudes), and the separations of a cross-match as astropy computes them."""

import math
import os

from . import _columns


def table(arrays, meta, distance_column=None):
    """An astropy Table of the columns in `arrays` (name -> numpy array), with their units,
    UCDs and descriptions, and `meta` as the table's metadata."""
    import numpy as np
    from astropy.table import Column, MaskedColumn, Table
    described = list(_columns.STAR_COLUMNS)
    if distance_column is not None:
        described.append(distance_column)
    columns = []
    for name, unit, ucd, description in described:
        data = arrays[name]
        if name in ("bmag", "rmag"):
            column = MaskedColumn(data, name=name, mask=np.isnan(data), unit=unit,
                                  description=description, meta={"ucd": ucd}, copy=False)
        else:
            column = Column(data, name=name, unit=unit, description=description,
                            meta={"ucd": ucd}, copy=False)
        columns.append(column)
    return Table(columns, meta=meta, copy=False)


# astropy's factors between degrees and radians (those of its units, deg = pi / 180 rad), so
# that a separation comes out as astropy's own does, to the last bit.
_RADIANS_PER_DEGREE = math.pi / 180.0
_DEGREES_PER_RADIAN = 1.0 / _RADIANS_PER_DEGREE


# Pairs are taken this many at a time, so that the steps' arrays stay small and warm.
_PAIRS_AT_ONCE = 1 << 16


def separations(target_ra, target_dec, target, star_ra, star_dec, from_star=False):
    """For each pair of a target (index `target` into the targets' arrays) and a star: the
    angle between them in degrees and the distance on the unit sphere, as astropy computes them
    (search_around_sky from the target to the star; match_coordinates_sky, `from_star`, from
    the star to the target)."""
    import numpy as np
    count = len(target)
    sep, chord = np.empty(count), np.empty(count)

    def pairs(begin):
        end = min(count, begin + _PAIRS_AT_ONCE)
        which = target[begin:end]
        lon1, lat1 = target_ra[which], target_dec[which]
        lon2, lat2 = star_ra[begin:end], star_dec[begin:end]
        if from_star:
            lon1, lat1, lon2, lat2 = lon2, lat2, lon1, lat1
        _separation(lon1, lat1, lon2, lat2, sep[begin:end])
        _chord(sep[begin:end], chord[begin:end])

    starts = range(0, count, _PAIRS_AT_ONCE)
    threads = min(len(starts), os.cpu_count() or 1, 8)
    if threads <= 1:
        for begin in starts:
            pairs(begin)
    else:  # numpy lets go of the GIL in each step: the pieces are computed side by side
        from concurrent.futures import ThreadPoolExecutor
        with ThreadPoolExecutor(max_workers=threads) as pool:
            for _ in pool.map(pairs, starts):
                pass
    return sep, chord


def _separation(lon1, lat1, lon2, lat2, out):
    """The angle between two positions (degrees) by Vincenty's formula, into `out`: the
    operations of astropy's SkyCoord.separation() in its order, so the same bits."""
    import numpy as np
    k = _RADIANS_PER_DEGREE
    cdlon = np.subtract(lon2, lon1)
    np.multiply(k, cdlon, out=cdlon)
    sdlon = np.sin(cdlon)
    np.cos(cdlon, out=cdlon)
    rlat1 = np.multiply(k, lat1)
    slat1, clat1 = np.sin(rlat1), np.cos(rlat1)
    rlat2 = np.multiply(k, lat2)
    slat2, clat2 = np.sin(rlat2), np.cos(rlat2)
    num1 = np.multiply(clat2, sdlon, out=sdlon)
    # num2 = clat1 * slat2 - slat1 * clat2 * cdlon
    num2 = np.multiply(clat1, slat2)
    np.multiply(slat1, clat2, out=rlat1)
    np.multiply(rlat1, cdlon, out=rlat1)
    np.subtract(num2, rlat1, out=num2)
    # denominator = slat1 * slat2 + clat1 * clat2 * cdlon
    np.multiply(clat1, clat2, out=rlat2)
    np.multiply(rlat2, cdlon, out=rlat2)
    np.multiply(slat1, slat2, out=slat2)
    np.add(slat2, rlat2, out=slat2)
    np.hypot(num1, num2, out=num1)
    np.arctan2(num1, slat2, out=num1)
    np.multiply(_DEGREES_PER_RADIAN, num1, out=out)


def _chord(separation_deg, out):
    """The distance on the unit sphere for an angle in degrees, as search_around_sky gives it
    for positions without distances: 2 sin(sep / 2)."""
    import numpy as np
    np.divide(separation_deg, 2.0, out=out)
    np.multiply(_RADIANS_PER_DEGREE, out, out=out)
    np.sin(out, out=out)
    np.multiply(2, out, out=out)
