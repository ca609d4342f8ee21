"""Memory: a whole-sky listing into numpy takes the arrays' own size and little more; a pass a
zone at a time holds a few zones, however large the sky. Each measured in a process of its own
(its peak resident size, VmHWM, which a process does not inherit from the one that started it)."""

import subprocess
import sys

import pytest

MEASURE = """
import sys, zarnak
def peak():  # the process's peak resident size, in bytes
    with open("/proc/self/status") as status:
        return next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmHWM:"))
cat = zarnak.Catalog(sys.argv[1])
cat.cone(10, 10, 1, as_array=True)
before = peak()
rows = 0
if sys.argv[2] == "whole":
    stars = cat.box(0, 360, -90, 90, as_array=True)
    rows, size = len(stars), stars.nbytes
else:
    size = 0
    search = cat.iter_box(0, 360, -90, 90, as_array=True) if sys.argv[2] == "iter_box" else \\
        cat.iter_cone(0, 0, 180, as_array=True)
    for stars in search:
        rows += len(stars)
        size = max(size, stars.nbytes)
print(rows, size, peak() - before)
"""

MB = 1 << 20


def peak(catalog, kind):
    run = subprocess.run([sys.executable, "-c", MEASURE, catalog.path, kind],
                         capture_output=True, text=True, check=True)
    rows, size, grown = (int(n) for n in run.stdout.split())
    return rows, size, grown


def test_a_whole_sky_listing_takes_its_arrays_and_little_more(large_sky):
    rows, size, grown = peak(large_sky, "whole")
    assert rows == len(large_sky)
    assert 0.9 * size <= grown <= size + 100 * MB, (size, grown)


@pytest.mark.parametrize("kind", ["iter_box", "iter_cone"])
def test_a_pass_a_zone_at_a_time_holds_a_few_zones(large_sky, kind):
    rows, largest_zone, grown = peak(large_sky, kind)
    assert rows == len(large_sky)
    whole = rows * 50  # the bytes of every row
    assert grown <= 5 * largest_zone + 50 * MB < whole / 2, (largest_zone, grown, whole)
