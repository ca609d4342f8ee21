"""What the user passed, read into the degrees (arcminutes for a radius) the compiled module
takes, and checked with zarnak-query's words: a ValueError says which argument, the value, and
what is wrong with it.

astropy is imported only to read astropy objects and strings: a number or a numpy array needs
nothing but numpy, and an argument cannot be an astropy object unless astropy is loaded.
"""

import math
import numbers
import sys

MAGNITUDE_RANGE = (-2.0, 99.9)  # from the brightest the filters take to the faintest a record holds
SORT_KEYS = ("ra", "dec", "bmag", "rmag", "dist")


def _loaded_units():
    """astropy.units if astropy is loaded, else None."""
    return sys.modules.get("astropy.units")


def _shown(value):
    return repr(float(value)) if isinstance(value, numbers.Real) else str(value)


def _is_quantity(value):
    units = _loaded_units()
    return units is not None and isinstance(value, units.Quantity)


def is_position(value):
    """Whether `value` is a position (an astropy SkyCoord or frame, or a text such as
    "05h35m17s -05d23m28s") rather than a number."""
    if isinstance(value, str):
        return True
    coordinates = sys.modules.get("astropy.coordinates")
    return coordinates is not None and isinstance(
        value, (coordinates.SkyCoord, coordinates.BaseCoordinateFrame))


def _number(value, what):
    if isinstance(value, (bool, str, bytes)) or value is None:
        raise ValueError(f'{what}: "{value}" is not a number')
    try:
        return float(value)
    except (TypeError, ValueError):
        raise ValueError(f'{what}: "{value}" is not a number') from None


def _angle_quantity(value, what):
    """A Quantity of angle from a Quantity or a text such as "10 arcmin" or "0.5d"."""
    from astropy import units as u
    from astropy.coordinates import Angle
    if isinstance(value, str):
        text = value
        try:
            value = Angle(text)  # "10 arcmin", "0.5d", "1d30m"
        except (TypeError, ValueError, u.UnitsError):
            try:
                value = u.Quantity(text)
            except (TypeError, ValueError):
                raise ValueError(f'{what}: "{text}" is not an angle') from None
    if not value.unit.is_equivalent(u.deg):
        raise ValueError(f'{what}: "{value}" is not an angle')
    if not value.isscalar:
        raise ValueError(f'{what}: "{value}" is not one angle')
    return value


def angle(value, what, unit="deg"):
    """(value in `unit`, how to show it): a number is in degrees; a Quantity or a text in its
    own unit."""
    if isinstance(value, str) or _is_quantity(value):
        quantity = _angle_quantity(value, what)
        return float(quantity.to_value(unit)), str(value), what
    degrees = _number(value, f"{what} (degrees)")
    return degrees * (60.0 if unit == "arcmin" else 1.0), _shown(degrees), f"{what} (degrees)"


def _not_nan(number, shown, named):
    if math.isnan(number):
        raise ValueError(f"{named}: {shown} is not a number")


def right_ascension(value, what="ra"):
    degrees, shown, named = angle(value, what)
    _not_nan(degrees, shown, named)
    if not 0.0 <= degrees <= 360.0:
        raise ValueError(f"{named}: {shown} is outside 0 to 360")
    return degrees


def declination(value, what="dec"):
    degrees, shown, named = angle(value, what)
    _not_nan(degrees, shown, named)
    if not -90.0 <= degrees <= 90.0:
        raise ValueError(f"{named}: {shown} is beyond the pole")
    return degrees


def _positive_angle(value, what, unit, most, most_shown):
    """An angle in `unit`, more than 0 and at most `most` (which the message says as
    `most_shown`)."""
    number, shown, named = angle(value, what, unit=unit)
    _not_nan(number, shown, named)
    if not number > 0:
        raise ValueError(f"{named}: {shown} is not more than 0")
    if number > most:
        raise ValueError(f"{named}: {shown} is outside 0 to {most_shown}")
    return number


def radius_arcmin(value, what="radius"):
    """A cone's radius in arcminutes, more than 0 and at most 180 degrees."""
    return _positive_angle(value, what, "arcmin", 10800.0, "180 degrees")


def extent_degrees(value, what):
    """The width or the height of a box in degrees, more than 0 and at most 360."""
    return _positive_angle(value, what, "deg", 360.0, "360")


def band(faint, bright):
    """(faint, bright): each end of the magnitude band, open (an infinity) when None."""
    low, high = MAGNITUDE_RANGE

    def end(value, what, open_end):
        if value is None:
            return open_end
        number = _number(value, what)
        _not_nan(number, _shown(number), what)
        if not low <= number <= high:
            raise ValueError(f"{what}: {_shown(number)} is outside -2 to 99.9")
        return number

    f = end(faint, "faint", math.inf)
    b = end(bright, "bright", -math.inf)
    if f < b:
        raise ValueError("faint: the faint end of the band is brighter than bright")
    return f, b


def sort_key(sort, centre):
    """The sort key for the compiled module ("" for catalogue order)."""
    if sort is None:
        return ""
    if not isinstance(sort, str) or sort not in SORT_KEYS:
        raise ValueError(f'sort: "{sort}" is not one of {", ".join(SORT_KEYS)}')
    if sort == "dist" and not centre:
        raise ValueError('sort: "dist" needs a cone: a box has no centre')
    return sort


def limit_count(limit):
    """How many rows to keep (0 for all)."""
    if limit is None:
        return 0
    if isinstance(limit, bool) or not isinstance(limit, numbers.Integral) or limit < 1:
        raise ValueError(f"limit: {limit!r} is not a whole number of 1 or more")
    return int(limit)


def sky_position(position, what="coordinates"):
    """(ra, dec) in degrees (ICRS) of a SkyCoord or frame of one position, or of a text such as
    "05h35m17s -05d23m28s" or "83.82 -5.39" (degrees)."""
    points = sky_positions(position, what)
    if points[0].shape != ():
        raise ValueError(f"{what}: {len(points[0])} positions where one is wanted")
    return float(points[0]), float(points[1])


def sky_positions(position, what="coordinates"):
    """(ra, dec) numpy arrays in degrees (ICRS), of the shape of the positions."""
    from astropy import units as u
    from astropy.coordinates import SkyCoord
    if isinstance(position, str):
        text = position
        try:
            position = SkyCoord(text, frame="icrs")
        except (TypeError, ValueError, u.UnitsError):
            try:
                position = SkyCoord(text, frame="icrs", unit=(u.deg, u.deg))
            except (TypeError, ValueError, u.UnitsError):
                raise ValueError(
                    f'{what}: "{text}" is not a position (names of objects are not looked up: '
                    'give the position, e.g. "05h35m17s -05d23m28s")') from None
    elif not isinstance(position, SkyCoord):
        position = SkyCoord(position)
    icrs = position.icrs
    return icrs.ra.deg, icrs.dec.deg


def target_arrays(ra, dec):
    """The targets of a cross-match as two contiguous float64 arrays of degrees, each value
    checked as a cone's centre; a target at ra 360 is at 0, as in astropy."""
    import numpy as np
    if is_position(ra):
        ra, dec = sky_positions(ra, "ra")
        ra, dec = np.atleast_1d(ra), np.atleast_1d(dec)
    else:
        ra, dec = _degrees_array(ra, "ra"), _degrees_array(dec, "dec")
    if ra.ndim != 1 or dec.ndim != 1 or ra.shape != dec.shape:
        raise ValueError(f"ra and dec: {ra.shape} and {dec.shape} values, not one of each for "
                         "every target in a line")
    for values, what, bad in ((ra, "ra", lambda v: (v < 0) | (v > 360)),
                              (dec, "dec", lambda v: (v < -90) | (v > 90))):
        nan = np.isnan(values)
        if nan.any():
            raise ValueError(f"{what} (degrees): nan is not a number "
                             f"(target {int(np.argmax(nan))})")
        wrong = bad(values)
        if wrong.any():
            i = int(np.argmax(wrong))
            trouble = "is outside 0 to 360" if what == "ra" else "is beyond the pole"
            raise ValueError(f"{what} (degrees): {values[i]!r} {trouble} (target {i})")
    if (ra == 360.0).any():
        ra = np.where(ra == 360.0, 0.0, ra)
    return np.ascontiguousarray(ra, dtype=np.float64), np.ascontiguousarray(dec, dtype=np.float64)


def _degrees_array(values, what):
    import numpy as np
    if values is None:
        raise ValueError(f"{what}: no values")
    if _is_quantity(values):
        from astropy import units as u
        if not values.unit.is_equivalent(u.deg):
            raise ValueError(f'{what}: "{values.unit}" is not a unit of angle')
        return np.atleast_1d(values.to_value(u.deg)).astype(np.float64, copy=False)
    try:
        array = np.atleast_1d(np.asarray(values, dtype=np.float64))
    except (TypeError, ValueError):
        raise ValueError(f"{what} (degrees): not an array of numbers") from None
    return array
