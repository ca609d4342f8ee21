"""Every kind of search of the package against zarnak-query's own listing of the same catalogue:
the same stars, in the same order, with the same values, as Tables and as numpy arrays, whole
and a zone at a time."""

import numpy as np
import pytest
from astropy import units as u
from astropy.table import vstack

from conftest import assert_same_listing, decimal, hours

STAR_COLUMNS = ("id", "ra", "dec", "bmag", "rmag", "gsc", "field", "q")
CONE_COLUMNS = STAR_COLUMNS + ("dist",)
OPEN_BAND = ("--faint", "99.9", "--bright", "-2")


def band_options(faint, bright):
    return ("--faint", decimal(faint if faint is not None else 99.9),
            "--bright", decimal(bright if bright is not None else -2))


BOXES = [
    # ra1, ra2, dec1, dec2, keywords (faint, bright, sort, limit)
    pytest.param(80, 90, -10, 0, {}, id="orion"),
    pytest.param(0, 360, -90, -60, {}, id="south cap"),
    pytest.param(12.5, 27.25, 10, 17.5, {"faint": 15}, id="band across a zone edge"),
    pytest.param(200, 230, 30, 45, {"bright": 10, "faint": 18}, id="both ends"),
    pytest.param(100, 140, -5, 5, {"sort": "rmag", "limit": 50}, id="brightest 50"),
    pytest.param(100, 120, -20, 20, {"sort": "dec"}, id="by declination"),
    pytest.param(10, 12, 20, 30, {"limit": 7}, id="first 7"),
    pytest.param(300, 300.01, -90, 90, {}, id="a thin strip"),
]


@pytest.mark.parametrize("ra1, ra2, dec1, dec2, keywords", BOXES)
def test_box_is_the_command_lines_rectangle(sky, sky_path, query, ra1, ra2, dec1, dec2, keywords):
    options = ["--ra1", hours(ra1), "--ra2", hours(ra2), "--dec1=" + decimal(dec1),
               "--dec2=" + decimal(dec2), *band_options(keywords.get("faint"),
                                                        keywords.get("bright"))]
    if "sort" in keywords:
        options += ["--sort", keywords["sort"]]
    if "limit" in keywords:
        options += ["--limit", str(keywords["limit"])]
    expected = query.fits(sky_path, *options)
    assert len(expected) > 0
    table = sky.box(ra1, ra2, dec1, dec2, **keywords)
    assert_same_listing(table, expected, STAR_COLUMNS)
    assert table.colnames == list(STAR_COLUMNS)
    assert_same_listing(sky.box(ra1, ra2, dec1, dec2, **keywords, as_array=True), expected,
                        STAR_COLUMNS)
    if "sort" not in keywords and "limit" not in keywords:
        zones = list(sky.iter_box(ra1, ra2, dec1, dec2, **keywords))
        assert_same_listing(vstack(zones), expected, STAR_COLUMNS)
        assert all(len(set(z["id"].astype("U4"))) == 1 for z in zones)


def catalogue_order(listing):
    ids = np.asarray(listing["id"]).astype("U13")
    return listing[np.argsort(ids, kind="stable")]


@pytest.mark.parametrize("ra1, ra2, dec1, dec2", [(350, 10, -8, 8), (359.5, 0.25, 60, 90),
                                                  (180, 179, -30, -20)])
def test_a_box_through_0h_is_both_rectangles_in_catalogue_order(sky, sky_path, query, ra1, ra2,
                                                                 dec1, dec2):
    decs = ("--dec1=" + decimal(dec1), "--dec2=" + decimal(dec2), *OPEN_BAND)
    high = query.fits(sky_path, "--ra1", hours(ra1), "--ra2", "24", *decs)
    low = query.fits(sky_path, "--ra1", "0", "--ra2", hours(ra2), *decs)
    expected = catalogue_order(vstack([low, high], metadata_conflicts="silent"))
    assert len(expected) > 0
    assert_same_listing(sky.box(ra1, ra2, dec1, dec2), expected, STAR_COLUMNS)
    assert_same_listing(sky.box(ra1, ra2, dec1, dec2, as_array=True), expected, STAR_COLUMNS)
    assert_same_listing(vstack(list(sky.iter_box(ra1, ra2, dec1, dec2))), expected,
                        STAR_COLUMNS)


CONES = [
    # ra, dec, radius (degrees), keywords
    pytest.param(83.82, -5.39, 0.5, {}, id="M42"),
    pytest.param(359.9, -30.0, 0.75, {}, id="across 0h"),
    pytest.param(120.0, 88.5, 2.5, {}, id="holding the north pole"),
    pytest.param(10.0, -89.9, 1.0, {"faint": 16.5}, id="south pole, band"),
    pytest.param(200.0, 20.0, 1.5, {"sort": "dist", "limit": 25}, id="nearest 25"),
    pytest.param(45.0, 0.0, 1.0, {"sort": "bmag"}, id="by blue magnitude"),
    pytest.param(300.0, 45.0, 3.0, {"limit": 10}, id="first 10"),
    pytest.param(0.0, 0.0, 180.0, {"bright": 8.0}, id="the whole sky"),
]


@pytest.mark.parametrize("ra, dec, radius, keywords", CONES)
def test_cone_is_the_command_lines_cone(sky, sky_path, query, ra, dec, radius, keywords):
    options = ["--ra", hours(ra), "--dec=" + decimal(dec), "--radius", decimal(radius * 60)]
    for name in ("faint", "bright"):
        if name in keywords:
            options += [f"--{name}", decimal(keywords[name])]
    for name in ("sort", "limit"):
        if name in keywords:
            options += [f"--{name}", str(keywords[name])]
    expected = query.fits(sky_path, *options)
    assert len(expected) > 0
    table = sky.cone(ra, dec, radius, **keywords)
    assert table.colnames == list(CONE_COLUMNS)
    assert_same_listing(table, expected, CONE_COLUMNS)
    assert_same_listing(sky.cone(ra, dec, radius, **keywords, as_array=True), expected,
                        CONE_COLUMNS)
    # The same centre and radius as astropy objects.
    from astropy.coordinates import SkyCoord
    centre = SkyCoord(ra * u.deg, dec * u.deg)
    assert_same_listing(sky.cone(centre, radius * u.deg, **keywords), expected, CONE_COLUMNS)
    if "sort" not in keywords and "limit" not in keywords:
        zones = list(sky.iter_cone(ra, dec, radius, **keywords, as_array=True))
        assert_same_listing(np.concatenate(zones), expected, CONE_COLUMNS)


def test_a_table_has_the_command_lines_units_masks_and_metadata(sky):
    table = sky.cone(83.82, -5.39, 2.0, faint=20, sort="rmag", limit=40)
    assert [table[c].unit for c in CONE_COLUMNS] == [None, u.deg, u.deg, u.mag, u.mag, None, None,
                                                     None, u.arcmin]
    assert [table[c].meta["ucd"] for c in ("id", "ra", "dec")] == [
        "meta.id;meta.main", "pos.eq.ra;meta.main", "pos.eq.dec;meta.main"]
    for c in ("bmag", "rmag"):
        column = table[c]
        assert np.array_equal(column.mask, np.isnan(column.data.data))
        assert not (column.filled(0) > 25.0).any()
    assert table.meta["QUERY"] == "cone" and table.meta["RADIUS"] == 120.0
    assert table.meta["MAGFAINT"] == 20 and "MAGBRITE" not in table.meta
    assert table.meta["SORT"] == "rmag" and table.meta["LIMIT"] == 40
    assert table.meta["CATALOG"] == sky.path and table.meta["RADESYS"] == "ICRS"
    unreliable = sky.box(0, 360, -90, 90, as_array=True)
    assert np.isnan(unreliable["bmag"]).any() and np.nanmax(unreliable["bmag"]) <= 25.0


def test_the_whole_sky_is_every_star_of_the_catalogue(sky, sky_path, query):
    stars = sky.box(0, 360, -90, 90, as_array=True)
    assert len(stars) == len(sky) == sum(sky.zones.values())
    expected = query.fits(sky_path, "--ra1", "0", "--ra2", "24", "--dec1=-90", "--dec2=90",
                          *OPEN_BAND)
    assert_same_listing(stars, expected, STAR_COLUMNS)
    per_zone = [len(z) for z in sky.iter_box(0, 360, -90, 90, as_array=True)]
    assert per_zone == [n for n in sky.zones.values() if n > 0]


def test_an_empty_search_has_the_columns_and_no_row(sky):
    empty = sky.box(10, 10.0000001, 0, 0.0000001)
    assert len(empty) == 0 and empty.colnames == list(STAR_COLUMNS)
    empty = sky.cone(10, 0, 1e-9, as_array=True)
    assert len(empty) == 0 and empty.dtype.names == CONE_COLUMNS
    assert list(sky.iter_cone(10, 0, 1e-9)) == []
