"""zarnak.dask on a LocalCluster of worker processes: the pairs of a match computed partition by
partition on the workers are exactly those of one in-process Catalog.match (every pair and the
nearest, before and after moving the detections into bands of declination), each worker
opening the catalogue once; the catalogue read as a Dask DataFrame is the whole-sky listing
with the divisions it claims; a worker killed in the middle of a match changes nothing in the
result; a worker that cannot read the catalogue fails the computation with CatalogError naming
the file and the worker."""

import os
import signal
import socket

import numpy as np
import pandas as pd
import pytest
from astropy import units as u
from distributed import Client, LocalCluster, futures_of

import zarnak
from conftest import put_record_outside_its_zone
import zarnak.dask
from dask_support import (RADIUS, assert_same_pairs, detections, expected_pairs, partitioned,
                          scattered_partitions, tasks_run_again, worker_in_the_middle)

WAIT = 120  # seconds, the longest any computation here may take


def local_cluster(tmp_path, workers):
    """Worker processes, every server of the cluster (the HTTP ones too) on the loopback."""
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address="127.0.0.1:0",
                        worker_dashboard_address="127.0.0.1:0", local_directory=str(tmp_path),
                        silence_logs=40)


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    with local_cluster(tmp_path_factory.mktemp("dask"), 3) as cluster, Client(cluster) as c:
        c.wait_for_workers(3, timeout=WAIT)
        yield c


def computed(client, collection):
    return client.compute(collection).result(timeout=WAIT)


@pytest.fixture(scope="module")
def frame():
    return detections()


MATCHES = [
    pytest.param(dict(nearest=False), id="every pair"),
    pytest.param(dict(nearest=True), id="nearest"),
    pytest.param(dict(nearest=False, faint=16.5, bright=9.0), id="every pair in a band"),
]


@pytest.mark.parametrize("options", MATCHES)
def test_the_workers_give_exactly_the_pairs_of_one_match(client, sky, frame, options):
    band = {key: value for key, value in options.items() if key != "nearest"}
    expected = expected_pairs(sky, frame, RADIUS, **options)
    parts = partitioned(frame)
    pairs = zarnak.dask.match(parts, sky.path, RADIUS, **options)
    assert pairs.npartitions == parts.npartitions and pairs.divisions == parts.divisions
    got = computed(client, pairs)
    assert_same_pairs(got, expected)
    assert got.dtypes.equals(pairs._meta.dtypes)
    if options["nearest"]:
        assert got.index.is_unique and 0.5 * len(frame) < len(got) < len(frame)
    else:
        assert not got.index.is_unique and len(got) > 0.9 * len(frame)
    if band:
        assert len(got) < 0.9 * len(expected_pairs(sky, frame, RADIUS, options["nearest"]))
    # Given as a Catalog, to a partition at a time through Dask's own scheduler of threads.
    again = zarnak.dask.match(parts, sky, RADIUS, **options).compute(scheduler="threads")
    assert_same_pairs(again, expected)


def test_matches_that_differ_in_one_argument_are_computed_apart(client, sky, sky_copy, frame):
    parts = partitioned(frame)
    matches = [(sky.path, RADIUS, {}), (sky.path, RADIUS, dict(nearest=True)),
               (sky.path, RADIUS, dict(faint=16.5)), (sky.path, 0.3, {}),
               (sky.path, 0.2, {}), (sky_copy, 0.2, dict(bright=12.0))]
    computations = [zarnak.dask.match(parts, path, radius, **options)
                    for path, radius, options in matches]
    assert len({pairs._name for pairs in computations}) == len(matches)
    for future, (_, radius, options) in zip(client.compute(computations), matches):
        got = future.result(timeout=WAIT)
        nearest = options.pop("nearest", False)
        assert_same_pairs(got, expected_pairs(sky, frame, radius, nearest, **options))


def test_each_worker_opens_the_catalogue_once_for_all_its_tasks(client, sky, frame):
    many = partitioned(frame, 24)
    computed(client, zarnak.dask.match(many, sky.path, RADIUS, nearest=True))
    opens = client.run(zarnak.dask.catalog_opens)
    assert len(opens) == 3
    assert all(worker.get(os.path.abspath(sky.path), 0) <= 1 for worker in opens.values())
    assert sum(worker.get(os.path.abspath(sky.path), 0) for worker in opens.values()) >= 2


def test_the_detections_columns_are_chosen_and_named_apart_from_the_stars(client, sky, frame):
    parts = partitioned(frame)
    pairs = zarnak.dask.match(parts, sky.path, RADIUS, columns=["night", "ra"],
                              suffixes=("_det", ""))
    got = computed(client, pairs)
    expected = expected_pairs(sky, frame, RADIUS, False)
    assert list(got.columns) == ["night", "ra_det", "id", "ra", "dec", "bmag", "rmag", "gsc",
                                 "field", "q", "dist", "sep2d"]
    assert np.array_equal(got["ra_det"], expected["ra"]) and got["night"].equals(expected["night"])
    assert np.array_equal(got["ra"], expected["ra_star"])
    positions = frame.rename(columns={"ra": "alpha", "dec": "delta"})[["alpha", "delta"]]
    named = zarnak.dask.match(partitioned(positions), sky.path, RADIUS, ra="alpha", dec="delta")
    assert np.array_equal(computed(client, named)["sep2d"], expected["sep2d"])


BAD_ARGUMENTS = [
    (dict(radius=0), "radius (degrees): 0.0 is not more than 0"),
    (dict(ra="alpha"), "ra: the detections have no column 'alpha'"),
    (dict(columns=["flux", "mag"]), "columns: the detections have no column 'mag'"),
    (dict(suffixes=("_x", "_x")), "suffixes: the detections' and the stars' must differ"),
    (dict(faint=120), "faint: 120.0 is outside -2 to 99.9"),
]


@pytest.mark.parametrize("change, message", BAD_ARGUMENTS, ids=[m for _, m in BAD_ARGUMENTS])
def test_a_bad_argument_raises_value_error_before_any_task(sky, frame, change, message):
    arguments = dict(radius=RADIUS)
    arguments.update(change)
    with pytest.raises(ValueError) as raised:
        zarnak.dask.match(partitioned(frame), sky.path, **arguments)
    assert str(raised.value) == message


def test_detections_by_declination_give_the_same_pairs(client, sky, frame):
    parts = partitioned(frame)
    banded = zarnak.dask.by_declination(parts, 6)
    assert banded.npartitions == 6
    pieces = [computed(client, banded.get_partition(i)) for i in range(6)]
    edges = np.degrees(np.arcsin(np.linspace(-1, 1, 7)))
    for piece, south, north in zip(pieces, edges, edges[1:]):
        assert len(piece) > 0 and piece["dec"].is_monotonic_increasing
        assert (piece["dec"] >= south - 1e-9).all() and (piece["dec"] <= north + 1e-9).all()
    assert_same_pairs(pd.concat(pieces).sort_index(), frame)
    for nearest in (False, True):
        got = computed(client, zarnak.dask.match(banded, sky.path, RADIUS, nearest=nearest))
        # The pairs of each detection as before, the detections in another order.
        order = lambda pairs: pairs.reset_index().sort_values(["detection", "id"],
                                                              kind="stable").set_index("detection")
        assert_same_pairs(order(got), order(expected_pairs(sky, frame, RADIUS, nearest)))


def test_the_catalogue_as_a_dask_dataframe_is_the_whole_sky_with_its_divisions(client, sky):
    stars = zarnak.dask.read_catalog(sky, partition_stars=2500)
    partitions = zarnak.dask.catalog_partitions(sky, 2500)
    assert stars.npartitions == len(partitions) > 2 * len(sky.zones)
    assert stars.known_divisions and list(stars.columns) == ["ra", "dec", "bmag", "rmag", "gsc",
                                                             "field", "q"]
    whole = sky.box(0, 360, -90, 90, as_array=True)
    got = computed(client, stars)
    assert got.index.name == "id" and got.index.is_monotonic_increasing
    assert np.array_equal(got.index.to_numpy().astype("S13"), whole["id"])
    for name in stars.columns:
        assert got[name].dtype == whole[name].dtype
        assert np.array_equal(got[name].to_numpy(), whole[name], equal_nan=name.endswith("mag"))
    # Each partition holds what its bounds say, and Dask's divisions are its first and last ids.
    for number, bounds in enumerate(partitions):
        part = computed(client, stars.get_partition(number))
        assert 0 < len(part) == bounds.stars and (len(part) <= 2500 or
                                                  bounds.end_bin - bounds.first_bin == 1)
        assert part.index[0] == stars.divisions[number]
        assert part.index[-1] < stars.divisions[number + 1] or number == len(partitions) - 1
        assert (part["ra"] >= bounds.ra_min).all() and (part["ra"] < bounds.ra_max).all()
        assert (part["dec"] >= bounds.dec_min).all() and (part["dec"] <= bounds.dec_max).all()
        assert (part.index.str[:4] == f"{bounds.zone:04d}").all()
    # A selection by id reads only the partitions the divisions name.
    zone = stars.loc["0900-00000001":"0900-00000400"]
    assert zone.npartitions == 1
    assert np.array_equal(computed(client, zone)["ra"], whole["ra"][whole["id"] >= b"0900"][:400])
    chosen = zarnak.dask.read_catalog(sky.path, columns=["rmag", "dec"])
    assert list(computed(client, chosen.head(3, compute=False)).columns) == ["rmag", "dec"]


@pytest.mark.parametrize("columns, message", [
    (["id"], "columns: id is the index"),
    (["ra", "mag"], "columns: 'mag' is not one of ra, dec, bmag, rmag, gsc, field, q")])
def test_a_catalogue_column_that_is_not_one_raises_value_error(sky, columns, message):
    with pytest.raises(ValueError) as raised:
        zarnak.dask.read_catalog(sky, columns=columns)
    assert str(raised.value) == message


def test_a_worker_that_cannot_read_the_catalogue_fails_the_computation(client, sky_copy, frame):
    workers = set(client.scheduler_info()["workers"])
    host = socket.gethostname()

    def failure(computation):
        with pytest.raises(zarnak.CatalogError) as raised:
            computed(client, computation)
        error = raised.value
        assert error.host in workers
        assert str(error).endswith(f" (on worker {error.host} on host {host})")
        return error

    missing = sky_copy.parent / "nowhere"
    error = failure(zarnak.dask.match(partitioned(frame), missing, RADIUS))
    assert error.kind == "cannot-open" and error.filename == str(missing / "zone0000.cat")
    assert str(error).startswith(f"Cannot open the zone file {missing}/zone0000.cat: ")

    put_record_outside_its_zone(sky_copy, 900, 500)
    with pytest.raises(zarnak.CatalogError) as in_process:
        zarnak.Catalog(sky_copy).match(frame["ra"], frame["dec"], RADIUS)
    for computation in (zarnak.dask.match(partitioned(frame), sky_copy, RADIUS, nearest=True),
                        zarnak.dask.read_catalog(sky_copy)):
        error = failure(computation)
        assert error.kind == "damaged-star-file"
        assert error.filename == str(sky_copy / "zone0900.cat")
        assert str(error).startswith(str(in_process.value) + " (on worker ")


def test_a_worker_killed_in_the_middle_of_a_match_changes_nothing(tmp_path, large_sky):
    parts, frame = scattered_partitions(40, 200_000)
    expected = expected_pairs(large_sky, frame, 3 * u.arcsec, True)
    with local_cluster(tmp_path, 3) as cluster, Client(cluster) as client:
        client.wait_for_workers(3, timeout=WAIT)
        pids = client.run(os.getpid)
        pairs = client.persist(zarnak.dask.match(parts, large_sky.path, 3 * u.arcsec,
                                                 nearest=True))
        victim = worker_in_the_middle(client, futures_of(pairs), WAIT)
        os.kill(pids[victim], signal.SIGKILL)
        got = client.compute(pairs).result(timeout=WAIT)
        assert victim not in client.scheduler_info()["workers"]
        assert tasks_run_again(client) >= 1
    assert len(expected) > 1000
    assert_same_pairs(got, expected)


def test_without_dask_zarnak_imports_alone(sky_path):
    import subprocess
    import sys
    code = ("import sys; sys.modules['dask'] = None\n"
            "import zarnak\n"
            "assert len(zarnak.Catalog(sys.argv[1])) > 0\n"
            "try:\n"
            "    import zarnak.dask\n"
            "except ImportError as error:\n"
            "    print(error)\n")
    run = subprocess.run([sys.executable, "-c", code, sky_path], capture_output=True, text=True,
                         timeout=WAIT, check=True)
    assert run.stdout.startswith("zarnak.dask needs Dask's DataFrames (dask is missing; ")
    assert "python3-dask" in run.stdout
