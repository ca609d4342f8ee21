"""What the tests of zarnak.dask share, and the client program of the test across hosts: the
detections, and the pairs one in-process Catalog.match gives for them, made from its arrays
column by column, which the pairs from the workers must equal to the bit."""

import numpy as np
import pandas as pd
from astropy import units as u

from conftest import targets_over_the_sky

RADIUS = 18 * u.arcmin  # the matches' radius: some stars for most detections, several for many
STAR_COLUMNS = ("id", "ra", "dec", "bmag", "rmag", "gsc", "field", "q", "dist")


def detections(count=3000, seed=31):
    """Detections all over the sky, by the poles and across 0 h, with an index of their own
    (named, not 0..n-1) and columns of several types beside the position."""
    rng = np.random.default_rng(seed)
    ra, dec = targets_over_the_sky(rng, count)
    index = pd.Index(np.arange(count, dtype=np.int64) * 10 + 7, name="detection")
    return pd.DataFrame({"ra": ra, "dec": dec,
                         "flux": rng.uniform(1, 100, count).astype(np.float32),
                         "night": [f"n{i % 5}" for i in range(count)]}, index=index)


def scattered(seed, count):
    """`count` detections spread evenly over the sky, numbered from seed * count: a partition
    made where it is matched."""
    rng = np.random.default_rng(seed)
    index = pd.RangeIndex(seed * count, (seed + 1) * count, name="detection")
    return pd.DataFrame({"ra": rng.uniform(0, 360, count),
                         "dec": np.degrees(np.arcsin(rng.uniform(-1, 1, count)))}, index=index)


def scattered_partitions(partitions, count):
    """A Dask DataFrame of `partitions` partitions of scattered(seed, count), each made by the
    worker that matches it, and the same detections in one pandas DataFrame."""
    import dask.dataframe as dd
    parts = dd.from_map(scattered, range(partitions), count=count, meta=scattered(0, 0))
    return parts, pd.concat([scattered(seed, count) for seed in range(partitions)])


def partitioned(frame, partitions=7):
    """A Dask DataFrame of `frame` in uneven partitions, one of them empty."""
    import dask.dataframe as dd
    parts = dd.from_pandas(frame, npartitions=partitions)
    divisions = list(parts.divisions)
    empty_from = int(frame.index[1]) + 1  # no index value between two detections
    divisions[1:1] = [empty_from, empty_from + 1]
    return parts.repartition(divisions=divisions)


def expected_pairs(catalog, frame, radius, nearest, **band):
    """The pairs of one in-process Catalog.match of all the detections, as zarnak.dask gives
    them: the detection's index and columns, the star's columns, the separation."""
    target, stars, sep, _ = catalog.match(frame["ra"].to_numpy(), frame["dec"].to_numpy(),
                                          radius, nearest=nearest, as_array=True, **band)
    pairs = {name: frame[name].to_numpy()[target] for name in frame.columns}
    for name in STAR_COLUMNS:
        column = stars[name]
        if name == "id":
            column = np.array([value.decode() for value in column], dtype=object)
        pairs[name + "_star" if name in frame.columns else name] = column
    pairs["sep2d"] = sep
    return pd.DataFrame(pairs, index=frame.index[target])


def assert_same_pairs(got, expected):
    """The same pairs in the same order, every value and type the same (NaN where NaN)."""
    assert len(got) > 0
    pd.testing.assert_frame_equal(got, expected, check_exact=True)


def _activity(dask_worker):
    return len(dask_worker.data), dask_worker.state.executing_count


def worker_in_the_middle(client, futures, wait):
    """The address of a worker that holds results of `futures` and is running one of the rest,
    once there is one: killing it loses work done and work under way."""
    import time
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        if all(f.status == "finished" for f in futures):
            raise AssertionError("the match ended before a worker could be killed")
        for worker, (held, running) in client.run(_activity).items():
            if held and running:
                return worker
        time.sleep(0.005)
    raise AssertionError("no worker ever held a result while matching")


def _run_again(dask_scheduler):
    return sum(1 for task in dask_scheduler.tasks.values() if task.suspicious)


def tasks_run_again(client):
    """How many tasks the scheduler ran again after the worker running them was lost."""
    return client.run_on_scheduler(_run_again)
