"""What the tests of the Python package share: the catalogues CTest writes (ZARNAK_SKY, a small
one; ZARNAK_LARGE_SKY, a large one), zarnak-query to hold the listings against, and the
comparison of two listings column by column."""

import os
import shutil
import struct
import subprocess

import numpy as np
import pytest
from astropy.table import Table

import zarnak


def _environment(name):
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set: run these tests through CTest", returncode=2)
    return value


@pytest.fixture(scope="session")
def sky_path():
    return _environment("ZARNAK_SKY")


@pytest.fixture(scope="session")
def sky(sky_path):
    return zarnak.Catalog(sky_path)


@pytest.fixture(scope="session")
def large_sky():
    return zarnak.Catalog(_environment("ZARNAK_LARGE_SKY"))


@pytest.fixture(scope="session")
def sample_program():
    return _environment("ZARNAK_SAMPLE")


@pytest.fixture
def sky_copy(sky_path, tmp_path):
    """A copy of the small catalogue, to damage."""
    copy = tmp_path / "sky"
    shutil.copytree(sky_path, copy)
    return copy


def put_record_outside_its_zone(sky, zone, number):
    """Record `number` (from 1) of `zone` moved to the south pole: damage only its scan finds."""
    with open(sky / f"zone{zone:04d}.cat", "r+b") as stars:
        stars.seek(12 * (number - 1) + 4)
        stars.write(struct.pack(">I", 1000))


def targets_over_the_sky(rng, n):
    """(ra, dec) of `n` targets spread evenly over the sky, with some by each side of 0 h and by
    each pole (degrees)."""
    ra = rng.uniform(0, 360, n)
    dec = np.degrees(np.arcsin(rng.uniform(-1, 1, n)))
    ra[:40] = rng.uniform(359.7, 360, 40)
    ra[40:80] = rng.uniform(0, 0.3, 40)
    dec[80:100] = rng.uniform(89.6, 90, 20)
    dec[100:120] = rng.uniform(-90, -89.6, 20)
    return ra, dec


def decimal(value):
    """A number as a text zarnak-query reads back as the same double."""
    return np.format_float_positional(value, unique=True, trim="-")


def hours(degrees):
    """Right ascension in hours for zarnak-query, read back as exactly the double that the
    package's degrees / 15 gives."""
    return decimal(degrees / 15.0)


class Query:
    """zarnak-query on a catalogue, its listing read back from a FITS table (the command line's
    exact values)."""

    def __init__(self, program, tmp_path):
        self.program = program
        self.tmp_path = tmp_path
        self.runs = 0

    def run(self, catalog, *options, check=True):
        return subprocess.run([self.program, "--catalog", catalog, *options], capture_output=True,
                              text=True, check=check)

    def fits(self, catalog, *options):
        self.runs += 1
        out = self.tmp_path / f"listing{self.runs}.fits"
        self.run(catalog, *options, "--format", "fits", "--output", str(out))
        return Table.read(out, hdu="STARS")


@pytest.fixture
def query(tmp_path):
    return Query(_environment("ZARNAK_QUERY"), tmp_path)


def plain(column):
    """A column's values as a plain numpy array, NaN where masked."""
    if np.ma.isMaskedArray(column):
        if column.dtype.kind == "f":
            return np.ma.getdata(column).copy() if not np.ma.getmaskarray(column).any() else \
                np.where(np.ma.getmaskarray(column), np.nan, np.ma.getdata(column))
        assert not np.ma.getmaskarray(column).any()
        return np.asarray(np.ma.getdata(column))
    return np.asarray(column)


def assert_same_listing(stars, expected, columns=("id", "ra", "dec", "bmag", "rmag", "gsc",
                                                  "field", "q")):
    """The same stars in the same order with the same values and types (to the bit: equal
    floats, NaN where the other has NaN)."""
    assert len(stars) == len(expected)
    for name in columns:
        got, want = plain(stars[name]), plain(expected[name])
        if want.dtype.kind in "SU":
            assert got.dtype == np.dtype("S13"), name
            got, want = got.astype("U13"), want.astype("U13")
        assert got.dtype.kind == want.dtype.kind and got.itemsize == want.itemsize, name
        assert np.array_equal(got, want, equal_nan=got.dtype.kind == "f"), name
