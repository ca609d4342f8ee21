"""Catalog.match against astropy's search_around_sky and match_coordinates_sky on the stars of
the same catalogue (the same pairs, separations to the last bit), and against zarnak-query's
target lists (the same rows and distances)."""

import numpy as np
import pytest
from astropy import units as u
from astropy.coordinates import Angle, SkyCoord, match_coordinates_sky, search_around_sky

from conftest import assert_same_listing, decimal, hours, targets_over_the_sky

RADIUS_DEG = 0.5


@pytest.fixture(scope="module")
def all_stars(sky):
    return sky.box(0, 360, -90, 90, as_array=True)


@pytest.fixture(scope="module")
def targets(all_stars):
    """Targets all over the sky, by the poles and 0 h, and some right on stars."""
    rng = np.random.default_rng(2024)
    ra, dec = targets_over_the_sky(rng, 3000)
    on_stars = rng.choice(len(all_stars), 50, replace=False)
    ra[120:170] = all_stars["ra"][on_stars]
    dec[120:170] = all_stars["dec"][on_stars]
    return ra, dec


def star_coordinates(stars):
    return SkyCoord(stars["ra"] * u.deg, stars["dec"] * u.deg)


def test_every_pair_is_search_around_skys(sky, all_stars, targets):
    ra, dec = targets
    coords = SkyCoord(ra * u.deg, dec * u.deg)
    idx1, idx2, sep2d, dist3d = search_around_sky(coords, star_coordinates(all_stars),
                                                  RADIUS_DEG * u.deg)
    order = np.lexsort((idx2, idx1))  # by target, then in catalogue order
    idx1, idx2, sep2d, dist3d = idx1[order], idx2[order], sep2d[order], dist3d[order]
    assert len(idx1) > 5000

    for found in (sky.match(coords, RADIUS_DEG * u.deg), sky.match(ra, dec, RADIUS_DEG)):
        target, stars, sep, d3 = found
        assert isinstance(sep, Angle) and sep.unit == u.deg and d3.unit == u.one
        assert np.array_equal(target, idx1)
        assert target.dtype == idx1.dtype
        assert_same_listing(stars, all_stars[idx2])
        assert np.array_equal(sep.deg, sep2d.deg), "separations to the last bit"
        assert np.array_equal(d3.value, dist3d.value)
        # The core's own distance (from the position in hours), within a rounding of astropy's.
        assert np.allclose(stars["dist"], sep2d.to_value(u.arcmin), rtol=1e-12, atol=1e-9)

    target, stars, sep, d3 = sky.match(ra, dec, RADIUS_DEG, as_array=True)
    assert isinstance(stars, np.ndarray) and stars.dtype.names[-1] == "dist"
    assert np.array_equal(target, idx1) and np.array_equal(sep, sep2d.deg)
    assert_same_listing(stars, all_stars[idx2])


def test_nearest_is_match_coordinates_skys_within_the_radius(sky, all_stars, targets):
    ra, dec = targets
    coords = SkyCoord(ra * u.deg, dec * u.deg)
    idx, sep2d, dist3d = match_coordinates_sky(coords, star_coordinates(all_stars))
    within = np.flatnonzero(sep2d.deg <= RADIUS_DEG)
    assert 1000 < len(within) < len(ra)

    target, stars, sep, d3 = sky.match(coords, RADIUS_DEG * u.deg, nearest=True)
    assert np.array_equal(target, within)
    assert_same_listing(stars, all_stars[idx[within]])
    assert np.array_equal(sep.deg, sep2d.deg[within]), "separations to the last bit"
    assert np.allclose(d3.value, dist3d.value[within], rtol=1e-9, atol=1e-15)
    assert (sep.deg[50:] > 0).any() and (sep.deg == 0).sum() >= 50  # the targets on stars


def target_list(path, ra, dec):
    with open(path, "w") as out:
        for i, (r, d) in enumerate(zip(ra, dec)):
            out.write(f"t{i} {hours(r)} {decimal(d)}\n")
    return str(path)


@pytest.mark.parametrize("nearest", [False, True], ids=["all pairs", "nearest"])
def test_match_is_the_command_lines_target_list(sky, sky_path, query, targets, tmp_path,
                                                nearest):
    ra, dec = targets
    faint = 19.0
    options = ["--targets", target_list(tmp_path / "targets.txt", ra, dec),
               "--radius", decimal(RADIUS_DEG * 60), "--faint", decimal(faint)]
    expected = query.fits(sky_path, *options, *(["--nearest"] if nearest else []))
    expected = expected[np.char.strip(expected["id"].astype("U13")) != ""]  # nearest: no star
    target, stars, _, _ = sky.match(ra, dec, RADIUS_DEG, nearest=nearest, faint=faint)
    assert len(stars) > 1000
    assert np.array_equal(np.char.add("t", target.astype("U")),
                          np.char.strip(np.asarray(expected["target"]).astype("U")))
    assert_same_listing(stars, expected, ("id", "ra", "dec", "bmag", "rmag", "gsc", "field",
                                          "q", "dist"))
    assert stars.meta["QUERY"] == "match" and stars.meta["NEAREST"] == nearest


def test_no_target_and_no_pair(sky):
    target, stars, sep, dist3d = sky.match(np.array([]), np.array([]), 1.0)
    assert len(target) == len(stars) == len(sep) == len(dist3d) == 0
    target, stars, sep, _ = sky.match([10.0], [0.0], 1e-9, as_array=True)
    assert len(target) == 0 and stars.dtype.names[0] == "id" and sep.dtype == np.float64
