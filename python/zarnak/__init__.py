"""Zarnak from Python: the stars of a local copy of the USNO-SA1.0 catalogue family (USNO-SA1.0,
A1.0, A2.0, SA2.0) in cones, boxes and cross-matches, as astropy Tables or numpy arrays, read at
the speed of zarnak-query and with its columns.

    >>> import zarnak
    >>> from astropy.coordinates import SkyCoord
    >>> import astropy.units as u
    >>> cat = zarnak.Catalog("/data/usno")
    >>> stars = cat.cone(SkyCoord("05h35m17s -05d23m28s"), 10 * u.arcmin)
    >>> idx, matched, sep2d, _ = cat.match(detections, 3 * u.arcsec)

See help(zarnak.Catalog) for the searches and the columns.
"""

from ._errors import CatalogError
from ._catalog import Catalog, MatchResult

__all__ = ["Catalog", "CatalogError", "MatchResult"]
__version__ = "@PROJECT_VERSION@"
