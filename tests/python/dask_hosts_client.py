"""The client of the test across hosts, run in a network namespace of its own:

    dask_hosts_client.py SCHEDULER CATALOG DETECTIONS OUT MODE WORKERS

connects to the scheduler at SCHEDULER (tcp://ADDRESS:PORT), waits for the WORKERS (a count, or
for "fail" the address of one), matches the detections of
DETECTIONS (a pickled pandas DataFrame) with the catalogue at CATALOG on the workers, and
pickles what it saw into OUT:

    pairs   every pair and the nearest, and each worker's count of catalogue openings
    kill    the nearest pairs of detections made on the workers (scattered_partitions), after
            a worker that holds results was killed in the middle: it prints "kill ADDRESS"
            and waits for a line on its input before going on
    fail    the match on the worker at that address alone, which must fail: the error's type
            and attributes
"""

import pickle
import sys
import time

from astropy import units as u
from distributed import Client, futures_of

import zarnak
import zarnak.dask
from dask_support import (RADIUS, partitioned, scattered_partitions, tasks_run_again,
                          worker_in_the_middle)

WAIT = 120
KILL_PARTITIONS = (40, 200_000)  # partitions, detections in each, made on the workers


def pairs_mode(client, catalog, frame):
    parts = partitioned(frame, 12)
    found = {}
    for nearest in (False, True):
        pairs = zarnak.dask.match(parts, catalog, RADIUS, nearest=nearest)
        found[nearest] = client.compute(pairs).result(timeout=WAIT)
    return {"pairs": found, "opens": client.run(zarnak.dask.catalog_opens)}


def kill_mode(client, catalog, frame):
    parts, _ = scattered_partitions(*KILL_PARTITIONS)
    pairs = client.persist(zarnak.dask.match(parts, catalog, 3 * u.arcsec, nearest=True))
    victim = worker_in_the_middle(client, futures_of(pairs), WAIT)
    print("kill", victim, flush=True)
    sys.stdin.readline()
    got = client.compute(pairs).result(timeout=WAIT)
    return {"pairs": got, "victim": victim, "workers": list(client.scheduler_info()["workers"]),
            "run again": tasks_run_again(client)}


def fail_mode(client, catalog, frame, host):
    deadline = time.monotonic() + WAIT
    while True:
        found = [w for w in client.scheduler_info()["workers"]
                 if w.removeprefix("tcp://").rsplit(":", 1)[0] == host]
        if found:
            worker = found[0]
            break
        if time.monotonic() > deadline:
            raise TimeoutError(f"no worker at {host}")
        time.sleep(0.1)
    pairs = zarnak.dask.match(partitioned(frame), catalog, RADIUS)
    try:
        client.compute(pairs, workers=[worker], allow_other_workers=False).result(timeout=WAIT)
    except zarnak.CatalogError as error:
        return {"type": type(error).__name__, "message": str(error), "filename": error.filename,
                "kind": error.kind, "host": error.host}
    return {"type": None}


def main():
    scheduler, catalog, detections, out, mode, workers = sys.argv[1:7]
    frame = None
    if detections != "-":
        with open(detections, "rb") as file:
            frame = pickle.load(file)
    with Client(scheduler, timeout=WAIT) as client:
        if mode != "fail":
            client.wait_for_workers(int(workers), timeout=WAIT)
        if mode == "pairs":
            result = pairs_mode(client, catalog, frame)
        elif mode == "kill":
            result = kill_mode(client, catalog, frame)
        else:
            result = fail_mode(client, catalog, frame, workers)
    with open(out, "wb") as file:
        pickle.dump(result, file)


if __name__ == "__main__":
    main()
