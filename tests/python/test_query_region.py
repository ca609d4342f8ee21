"""query_region with astroquery's argument forms: a position as a SkyCoord (of any frame) or a
text, a radius as a Quantity, a text or degrees, a box of width and height; each the same
listing as the cone or the box it stands for."""

import math

import numpy as np
import pytest
from astropy import units as u
from astropy.coordinates import SkyCoord

from conftest import assert_same_listing

M42 = SkyCoord("05h35m17s -05d23m28s")


POSITIONS = [
    # the position as given, and the centre it stands for
    pytest.param(M42, M42, id="SkyCoord"),
    pytest.param("05h35m17s -05d23m28s", M42, id="text with units"),
    pytest.param("83.82 -5.39", SkyCoord(83.82 * u.deg, -5.39 * u.deg), id="text in degrees"),
    pytest.param("5:35:17 -5:23:28", SkyCoord("5:35:17 -5:23:28", unit="deg"),
                 id="text without units, in degrees as astroquery reads it"),
    pytest.param(M42.fk5, M42.fk5, id="FK5"),
    pytest.param(M42.galactic, M42.galactic, id="galactic"),
]


@pytest.mark.parametrize("coordinates, centre", POSITIONS)
@pytest.mark.parametrize("radius", [1.5 * u.deg, 90 * u.arcmin, "90 arcmin", "1.5d", 1.5],
                         ids=["degrees", "arcminutes", "text", "text in degrees", "number"])
def test_a_cone_in_every_argument_form(sky, coordinates, centre, radius):
    centre = SkyCoord(centre).icrs
    expected = sky.cone(centre.ra.deg, centre.dec.deg, 1.5)
    assert len(expected) > 10
    found = sky.query_region(coordinates, radius=radius)
    assert found.colnames[-1] == "dist"
    assert_same_listing(found, expected, expected.colnames)


BOXES = [
    # centre (ra, dec), width, height, the box's sides
    ((83.82, -5.39), 1.0, None, (83.82 - 0.5 / math.cos(math.radians(-5.39)),
                                 83.82 + 0.5 / math.cos(math.radians(-5.39)), -5.89, -4.89)),
    ((200.0, 40.0), 2 * u.deg, 30 * u.arcmin, (200 - 1 / math.cos(math.radians(40)),
                                               200 + 1 / math.cos(math.radians(40)), 39.75,
                                               40.25)),
    ((0.2, 10.0), "60 arcmin", "2 deg", ((0.2 - 0.5 / math.cos(math.radians(10))) % 360,
                                         0.2 + 0.5 / math.cos(math.radians(10)), 9.0, 11.0)),
    ((45.0, 89.0), 1.0, 4.0, (0.0, 360.0, 87.0, 90.0)),
]


@pytest.mark.parametrize("centre, width, height, sides", BOXES,
                         ids=["square", "wide", "across 0h", "reaching the pole"])
def test_a_box_of_width_and_height(sky, centre, width, height, sides):
    position = SkyCoord(centre[0] * u.deg, centre[1] * u.deg)
    found = sky.query_region(position, width=width, height=height)
    ra1, ra2, dec1, dec2 = sides
    expected = sky.box(ra1, ra2, dec1, dec2)
    assert len(expected) > 3
    assert "dist" not in found.colnames
    assert list(found["id"]) == list(expected["id"])
    assert np.all((found["dec"] >= dec1 - 1e-9) & (found["dec"] <= dec2 + 1e-9))


def test_several_positions_list_the_stars_around_each_numbered_from_1(sky):
    positions = SkyCoord([83.82, 10.0, 250.0] * u.deg, [-5.39, 60.0, -30.0] * u.deg)
    found = sky.query_region(positions, radius=0.5 * u.deg)
    assert found.colnames[0] == "_q" and found.colnames[-1] == "dist"
    for q in (1, 2, 3):
        around = sky.cone(positions[q - 1], 0.5 * u.deg)
        assert list(found[found["_q"] == q]["id"]) == list(around["id"])
    array = sky.query_region(positions, radius=0.5 * u.deg, as_array=True)
    assert array.dtype.names[0] == "_q"
    assert np.array_equal(array["_q"], found["_q"]) and np.array_equal(array["id"], found["id"])


def test_the_band_and_as_array_pass_through(sky):
    found = sky.query_region(M42, radius=2 * u.deg, faint=14, as_array=True)
    assert isinstance(found, np.ndarray)
    assert_same_listing(found, sky.cone(M42, 2 * u.deg, faint=14, as_array=True),
                        found.dtype.names)
