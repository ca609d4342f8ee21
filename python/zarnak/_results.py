"""Listings as astropy Tables over the arrays the compiled module filled (no value is copied but
the masks of the magnitudes), and the separations of a cross-match as astropy computes them."""

import math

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


def separation_degrees(lon1, lat1, lon2, lat2):
    """The angle between two positions (degrees), by Vincenty's formula, in the steps of
    astropy's SkyCoord.separation(), as numpy arrays of degrees."""
    import numpy as np
    dlon = _RADIANS_PER_DEGREE * (lon2 - lon1)
    lat1 = _RADIANS_PER_DEGREE * lat1
    lat2 = _RADIANS_PER_DEGREE * lat2
    sdlon = np.sin(dlon)
    cdlon = np.cos(dlon)
    slat1 = np.sin(lat1)
    slat2 = np.sin(lat2)
    clat1 = np.cos(lat1)
    clat2 = np.cos(lat2)
    num1 = clat2 * sdlon
    num2 = clat1 * slat2 - slat1 * clat2 * cdlon
    denominator = slat1 * slat2 + clat1 * clat2 * cdlon
    return _DEGREES_PER_RADIAN * np.arctan2(np.hypot(num1, num2), denominator)


def chord(separation_deg):
    """The distance on the unit sphere for an angle in degrees, as search_around_sky gives it
    for positions without distances: 2 sin(sep / 2)."""
    import numpy as np
    return 2 * np.sin(_RADIANS_PER_DEGREE * (separation_deg / 2.0))
