"""Every error of the package: a catalogue that cannot be opened or is damaged raises
CatalogError (an OSError) with zarnak-query's message for the same catalogue, at open or at the
search that meets the damage, never a short table; a bad value raises ValueError in the command
line's words."""

import math
import os
import pickle

import numpy as np
import pytest
from astropy import units as u
from astropy.coordinates import SkyCoord

import zarnak
from conftest import put_record_outside_its_zone

WHOLE_SKY = ("--ra1", "0", "--ra2", "24", "--dec1=-90", "--dec2=90")


def command_line_message(query, catalog, *options):
    run = query.run(str(catalog), *options, "--format", "csv", check=False)
    assert run.returncode == 1, run.stderr
    return run.stderr.splitlines()[0].removeprefix("zarnak-query: ")


def cut(path, bytes_off):
    os.truncate(path, os.path.getsize(path) - bytes_off)


def garble_index_line(path, line):
    with open(path, "r+b") as index:
        index.seek(30 * (line - 1) + 8)
        index.write(b"x")


def remove(path):
    if os.path.isdir(path):
        os.rmdir(path)
    else:
        os.remove(path)


# What is done to a copy of the catalogue, the file it names, its kind, and the rectangle of a
# zarnak-query search that meets the same fault.
DAMAGE = [
    pytest.param(lambda sky: remove(sky / "zone1200.cat"), "zone1200.cat", "cannot-open",
                 ("--ra1", "0", "--ra2", "1", "--dec1=30", "--dec2=31"), id="no star file"),
    pytest.param(lambda sky: remove(sky / "zone0150.acc"), "zone0150.acc", "cannot-open",
                 ("--ra1", "0", "--ra2", "1", "--dec1=-75", "--dec2=-74"), id="no index"),
    pytest.param(lambda sky: (remove(sky / "zone0300.cat"), os.mkdir(sky / "zone0300.cat")),
                 "zone0300.cat", "cannot-open",
                 ("--ra1", "0", "--ra2", "1", "--dec1=-60", "--dec2=-59"), id="a folder"),
    pytest.param(lambda sky: cut(sky / "zone0900.cat", 5), "zone0900.cat", "damaged-star-file",
                 ("--ra1", "0", "--ra2", "1", "--dec1=0", "--dec2=1"), id="not whole records"),
    pytest.param(lambda sky: cut(sky / "zone0975.cat", 120), "zone0975.cat",
                 "damaged-star-file", ("--ra1", "0", "--ra2", "1", "--dec1=8", "--dec2=9"),
                 id="shorter than its index"),
    pytest.param(lambda sky: garble_index_line(sky / "zone0450.acc", 1), "zone0450.acc",
                 "damaged-index", ("--ra1", "0", "--ra2", "1", "--dec1=-40", "--dec2=-39"),
                 id="first index line"),
    pytest.param(lambda sky: garble_index_line(sky / "zone0600.acc", 40), "zone0600.acc",
                 "damaged-index", ("--ra1", "9.75", "--ra2", "10", "--dec1=-25", "--dec2=-24"),
                 id="a middle index line"),
    pytest.param(lambda sky: cut(sky / "zone1500.acc", 600), "zone1500.acc", "damaged-index",
                 ("--ra1", "0", "--ra2", "1", "--dec1=62", "--dec2=63"), id="index cut short"),
]


@pytest.mark.parametrize("damage, file, kind, rectangle", DAMAGE)
def test_opening_a_damaged_catalogue_raises_the_command_lines_message(sky_copy, query, damage,
                                                                       file, kind, rectangle):
    damage(sky_copy)
    with pytest.raises(zarnak.CatalogError) as raised:
        zarnak.Catalog(sky_copy)
    error = raised.value
    assert isinstance(error, OSError)
    assert error.filename == str(sky_copy / file) and error.kind == kind
    assert str(error) == command_line_message(query, sky_copy, *rectangle)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.filename, copy.kind) == (type(error), str(error),
                                                                 error.filename, error.kind)


def test_a_missing_folder_names_its_first_zone_file(tmp_path, query):
    missing = tmp_path / "no such folder"
    with pytest.raises(zarnak.CatalogError) as raised:
        zarnak.Catalog(missing)
    assert str(raised.value) == command_line_message(query, missing, *WHOLE_SKY)
    assert str(raised.value).startswith(f"Cannot open the zone file {missing}/zone0000.cat: ")


def test_damage_found_by_a_search_raises_and_never_returns_a_short_listing(sky_copy, query):
    put_record_outside_its_zone(sky_copy, 900, 500)
    cat = zarnak.Catalog(sky_copy)  # nothing to see at open
    expected = command_line_message(query, sky_copy, *WHOLE_SKY)
    assert "zone0900.cat is damaged: record 500 lies at declination" in expected
    searches = [
        lambda: cat.box(0, 360, -90, 90),
        lambda: cat.box(0, 360, -90, 90, as_array=True, sort="rmag", limit=3),
        lambda: cat.box(300, 60, -10, 10),
        lambda: cat.cone(0, 0, 180),
        lambda: cat.match(np.arange(0, 360, 0.5), np.zeros(720), 2.0),
        lambda: cat.match(np.arange(0, 360, 0.5), np.zeros(720), 2.0, nearest=True),
    ]
    for search in searches:
        with pytest.raises(zarnak.CatalogError) as raised:
            search()
        assert str(raised.value) == expected
    # A zone at a time: every zone before the damaged one, whole, then the error.
    zones = []
    with pytest.raises(zarnak.CatalogError) as raised:
        for stars in cat.iter_box(0, 360, -90, 90, as_array=True):
            zones.append(len(stars))
    assert str(raised.value) == expected
    assert zones == [n for zone, n in cat.zones.items() if zone < 900]
    # The search is still good elsewhere.
    assert len(cat.box(0, 360, -90, -75.0000001)) == cat.zones[0] + cat.zones[75]


def test_a_star_file_cut_after_opening_is_found_by_the_next_search(sky_copy, query):
    cat = zarnak.Catalog(sky_copy)
    assert len(cat.cone(180, 0, 3)) > 0
    cut(sky_copy / "zone0900.cat", 1200)
    with pytest.raises(zarnak.CatalogError) as raised:
        cat.cone(180, 0, 3)
    assert raised.value.kind == "damaged-star-file"
    assert str(raised.value) == command_line_message(
        query, sky_copy, "--ra", "12", "--dec", "0", "--radius", "180")


C = SkyCoord("05h35m17s -05d23m28s")

BAD_VALUES = [
    # call, message
    (lambda c: c.cone(83, 95, 1), "dec (degrees): 95.0 is beyond the pole"),
    (lambda c: c.cone(83, -90.5, 1), "dec (degrees): -90.5 is beyond the pole"),
    (lambda c: c.cone(83, 95 * u.deg, 1), "dec: 95.0 deg is beyond the pole"),
    (lambda c: c.cone(361, 0, 1), "ra (degrees): 361.0 is outside 0 to 360"),
    (lambda c: c.cone(-1e-9, 0, 1), "ra (degrees): -1e-09 is outside 0 to 360"),
    (lambda c: c.cone(math.nan, 0, 1), "ra (degrees): nan is not a number"),
    (lambda c: c.cone(10, np.float32("nan"), 1), "dec (degrees): nan is not a number"),
    (lambda c: c.cone(10, 0, math.nan), "radius (degrees): nan is not a number"),
    (lambda c: c.cone(10, 0, -1), "radius (degrees): -1.0 is not more than 0"),
    (lambda c: c.cone(10, 0, 0), "radius (degrees): 0.0 is not more than 0"),
    (lambda c: c.cone(10, 0, 181), "radius (degrees): 181.0 is outside 0 to 180 degrees"),
    (lambda c: c.cone(10, 0, -2 * u.arcmin), "radius: -2.0 arcmin is not more than 0"),
    (lambda c: c.cone(10, 0, 1 * u.m), 'radius: "1.0 m" is not an angle'),
    (lambda c: c.cone(10, 0, "wide"), 'radius: "wide" is not an angle'),
    (lambda c: c.cone(10, "north", 1), 'dec: "north" is not an angle'),
    (lambda c: c.cone(10, 0), "radius: missing: a cone needs a radius"),
    (lambda c: c.cone(C, 1, 2), "dec: the position already holds the declination"),
    (lambda c: c.cone(10, 0, 1, faint=120), "faint: 120.0 is outside -2 to 99.9"),
    (lambda c: c.cone(10, 0, 1, bright=-3), "bright: -3.0 is outside -2 to 99.9"),
    (lambda c: c.cone(10, 0, 1, faint="dim"), 'faint: "dim" is not a number'),
    (lambda c: c.cone(10, 0, 1, faint=10, bright=12),
     "faint: the faint end of the band is brighter than bright"),
    (lambda c: c.cone(10, 0, 1, sort="mag"),
     'sort: "mag" is not one of ra, dec, bmag, rmag, dist'),
    (lambda c: c.box(0, 1, 0, 1, sort="dist"), 'sort: "dist" needs a cone: a box has no centre'),
    (lambda c: c.cone(10, 0, 1, limit=0), "limit: 0 is not a whole number of 1 or more"),
    (lambda c: c.cone(10, 0, 1, limit=2.5), "limit: 2.5 is not a whole number of 1 or more"),
    (lambda c: c.box(0, 10, 5, 1),
     "The input values are unacceptables: dec1 (5.0) is north of dec2 (1.0)."),
    (lambda c: c.box(0, 400, 0, 1), "ra2 (degrees): 400.0 is outside 0 to 360"),
    (lambda c: c.iter_box(0, 10, 0, 91), "dec2 (degrees): 91.0 is beyond the pole"),
    (lambda c: c.iter_cone(10, 0, -1), "radius (degrees): -1.0 is not more than 0"),
    (lambda c: c.match([1, np.nan], [0, 0], 1), "ra (degrees): nan is not a number (target 1)"),
    (lambda c: c.match([1, 2], [0, 91], 1), "dec (degrees): 91.0 is beyond the pole (target 1)"),
    (lambda c: c.match([1, 400], [0, 0], 1), "ra (degrees): 400.0 is outside 0 to 360 (target 1)"),
    (lambda c: c.match([1, 2], [0], 1),
     "ra and dec: (2,) and (1,) values, not one of each for every target in a line"),
    (lambda c: c.match([1], [0]), "radius: missing: a cross-match needs a radius"),
    (lambda c: c.match([1], [0], 0), "radius (degrees): 0.0 is not more than 0"),
    (lambda c: c.query_region(C), "radius or width: one of them is needed, for a cone or a box"),
    (lambda c: c.query_region(C, radius=1, width=1),
     "radius and width: give one of them, for a cone or a box"),
    (lambda c: c.query_region(C, height=1), "height needs width: a box has both"),
    (lambda c: c.query_region(C, width="-1 arcmin"), "width: -1 arcmin is not more than 0"),
    (lambda c: c.query_region("M 42", radius=1),
     'coordinates: "M 42" is not a position (names of objects are not looked up: give the '
     'position, e.g. "05h35m17s -05d23m28s")'),
    (lambda c: c.query_region(SkyCoord([1, 2], [3, 4], unit="deg"), width=1),
     "coordinates: a box is around one position; give radius for several"),
]


@pytest.mark.parametrize("call, message", BAD_VALUES, ids=[m for _, m in BAD_VALUES])
def test_a_bad_value_raises_value_error_in_the_command_lines_words(sky, call, message):
    with pytest.raises(ValueError) as raised:
        result = call(sky)
        next(iter(result))  # an iterator's arguments are checked before its first zone
    assert str(raised.value) == message
