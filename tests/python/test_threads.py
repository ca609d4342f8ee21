"""Threads of a pipeline search at once: the GIL is released while the C++ side reads, and the
results of searches run together are those of the same searches one after the other."""

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np


def searches(sky):
    """Searches of every kind, each a function returning numpy arrays to compare."""
    rng = np.random.default_rng(7)
    ra = rng.uniform(0, 360, 500)
    dec = np.degrees(np.arcsin(rng.uniform(-1, 1, 500)))
    found = []
    for i in range(6):
        found.append(lambda i=i: sky.cone(i * 60.0, -60 + 24 * i, 4.0, as_array=True))
        found.append(lambda i=i: sky.box(i * 50.0, i * 50.0 + 40, -30 + 10 * i, 10 * i,
                                         as_array=True))
        found.append(lambda i=i: sky.box(350.0 - i, 10.0 + i, -5, 5, sort="rmag", limit=30,
                                         as_array=True))
        found.append(lambda i=i: sky.match(ra[i::6], dec[i::6], 1.0, nearest=i % 2 == 0,
                                           as_array=True).stars)
        found.append(lambda i=i: np.concatenate(list(sky.iter_cone(i * 60.0, 0, 30.0,
                                                                   as_array=True))))
    found.append(lambda: sky.box(0, 360, -90, 90, as_array=True))
    return found


def test_threads_searching_at_once_find_what_one_after_the_other_finds(sky):
    queries = searches(sky)
    alone = [query() for query in queries]
    assert all(len(result) > 0 for result in alone)
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            together = list(pool.map(lambda query: query(), queries * 2))
            for got, want in zip(together, alone * 2):
                assert got.dtype == want.dtype
                for name in want.dtype.names:
                    assert np.array_equal(got[name], want[name],
                                          equal_nan=want.dtype[name].kind == "f"), name


def test_the_gil_is_released_while_the_catalogue_is_read(large_sky):
    """A whole-sky cone (read on one thread, seconds long) leaves the interpreter to the other
    threads: the main thread's loop goes on with no pause near the search's length."""
    done = threading.Event()
    timing = {}

    def search():
        start = time.perf_counter()
        timing["rows"] = len(large_sky.cone(0, 0, 180, as_array=True))
        timing["seconds"] = time.perf_counter() - start
        done.set()

    worker = threading.Thread(target=search)
    worker.start()
    longest_pause, spins, last = 0.0, 0, time.perf_counter()
    while not done.is_set():
        spins += 1
        now = time.perf_counter()
        longest_pause, last = max(longest_pause, now - last), now
    worker.join()
    assert timing["rows"] == len(large_sky)
    assert timing["seconds"] > 0.5
    assert longest_pause < min(0.25, timing["seconds"] / 4), (longest_pause, timing)
    assert spins > 10000
