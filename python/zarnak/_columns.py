"""The columns of a listing, as zarnak-query's data formats have them: name, unit, UCD and
description. The values are filled by the compiled module (see python/star_columns.h)."""

# name, unit, UCD (UCD1+), description
STAR_COLUMNS = (
    ("id", None, "meta.id;meta.main",
     "zone and record number in the zone's star file, counted from 1"),
    ("ra", "deg", "pos.eq.ra;meta.main", "right ascension (ICRS, equinox J2000)"),
    ("dec", "deg", "pos.eq.dec;meta.main", "declination (ICRS, equinox J2000)"),
    ("bmag", "mag", "phot.mag;em.opt.B",
     "blue magnitude; masked where the catalogue gives more than 25.0 (unreliable)"),
    ("rmag", "mag", "phot.mag;em.opt.R",
     "red magnitude; masked where the catalogue gives more than 25.0 (unreliable)"),
    ("gsc", None, "meta.code", "correlated with an entry of the Guide Star Catalog"),
    ("field", None, "meta.id;obs.field", "field (plate) number"),
    ("q", None, "meta.code.qual", "quality digit"),
)
CONE_DISTANCE = ("dist", "arcmin", "pos.angDistance", "distance from the centre of the cone")
TARGET_DISTANCE = ("dist", "arcmin", "pos.angDistance", "distance from the target")

# Magnitudes above this are unreliable: NaN in the arrays, masked in a Table.
UNRELIABLE_ABOVE = 25.0

DESCRIPTION = "Stars of the USNO-SA1.0 catalogue family, listed by zarnak"
