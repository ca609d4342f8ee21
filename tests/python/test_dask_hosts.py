"""zarnak.dask across hosts: a scheduler and three workers, each in a network namespace of its
own on a bridge the test makes (10.87.0.0/24, inside those namespaces only), started with
Dask's commands as a user starts them (``dask scheduler``, ``dask worker``), and the client in
a namespace of its own, so that every task, result and heartbeat crosses TCP between them.

- the pairs are exactly those of one in-process Catalog.match (every pair and the nearest);
- a worker's host killed in the middle of a match: the others run its tasks and the result is
  still exact;
- a host whose copy of the catalogue is missing or damaged (another folder mounted at the path
  for its worker alone) fails the computation with CatalogError naming the file and that
  worker.

Making namespaces needs root: without it, or where the system refuses them, the test exits
with code 77 (which CTest reports as skipped) and says why. Every process the test starts is
ended and every namespace deleted when it ends, and at its start those left by a run that was
killed."""

import os
import pickle
import shutil
import signal
import subprocess
import sys

import pytest
from astropy import units as u

import zarnak
from conftest import put_record_outside_its_zone
from dask_hosts_client import KILL_PARTITIONS
from dask_support import (RADIUS, assert_same_pairs, detections, expected_pairs,
                          scattered_partitions)

SKIPPED = 77  # CTest's SKIP_RETURN_CODE for this test
WAIT = 120  # seconds for any one step
PREFIX = "zarnak-test-"
SUBNET = "10.87.0"
SCHEDULER = f"{SUBNET}.2"
WORKERS = [f"{SUBNET}.11", f"{SUBNET}.12", f"{SUBNET}.13"]
ODD_WORKER = f"{SUBNET}.14"
CLIENT = f"{SUBNET}.100"
HERE = os.path.dirname(os.path.abspath(__file__))
DASK = shutil.which("dask") or "dask"


def ip(*arguments):
    return subprocess.run(["ip", *arguments], check=True, capture_output=True, text=True,
                          timeout=WAIT)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def remove_namespace(name):
    """Ends the processes left in a namespace of these tests, then deletes it."""
    pids = ip("netns", "pids", name).stdout.split()
    for pid in pids:
        try:
            os.kill(int(pid), signal.SIGKILL)
        except ProcessLookupError:
            pass
    ip("netns", "del", name)


def remove_left_over_namespaces():
    """The namespaces of runs of this test whose process is gone (a run killed on time-out)."""
    listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True,
                            timeout=WAIT).stdout
    for line in listed.splitlines():
        name = line.split()[0] if line.split() else ""
        owner = name[len(PREFIX):].split("-")[0]
        if name.startswith(PREFIX) and owner.isdigit() and not alive(int(owner)):
            remove_namespace(name)


class Hosts:
    """Network namespaces, one for each host, on a bridge in a namespace of its own."""

    def __init__(self):
        self.tag = f"{PREFIX}{os.getpid()}"
        self.switch = f"{self.tag}-switch"
        self.namespaces = []
        self.processes = {}  # address -> Popen
        self.links = 0

    def make_switch(self):
        ip("netns", "add", self.switch)
        self.namespaces.append(self.switch)
        ip("-n", self.switch, "link", "add", "br0", "type", "bridge")
        ip("-n", self.switch, "link", "set", "br0", "up")

    def add(self, address):
        """A host of its own at `address`, its cable to the bridge."""
        name = f"{self.tag}-{address.rsplit('.', 1)[1]}"
        ip("netns", "add", name)
        self.namespaces.append(name)
        self.links += 1
        port = f"port{self.links}"
        ip("link", "add", "eth0", "netns", name, "type", "veth", "peer", "name", port, "netns",
           self.switch)
        ip("-n", self.switch, "link", "set", port, "master", "br0")
        ip("-n", self.switch, "link", "set", port, "up")
        ip("-n", name, "addr", "add", f"{address}/24", "dev", "eth0")
        ip("-n", name, "link", "set", "eth0", "up")
        ip("-n", name, "link", "set", "lo", "up")
        return name

    def run(self, address, command, **options):
        """`command` on the host at `address`, in a process group of its own."""
        name = f"{self.tag}-{address.rsplit('.', 1)[1]}"
        process = subprocess.Popen(["ip", "netns", "exec", name, *command],
                                   start_new_session=True, **options)
        self.processes[address] = process
        return process

    def stop(self, address, sig=signal.SIGTERM):
        process = self.processes.pop(address)
        for s in (sig, signal.SIGKILL):
            try:
                os.killpg(process.pid, s)
            except ProcessLookupError:
                break
            try:
                process.wait(timeout=10)
                break
            except subprocess.TimeoutExpired:
                continue

    def close(self):
        for address in list(self.processes):
            self.stop(address)
        for name in reversed(self.namespaces):
            remove_namespace(name)
        self.namespaces = []


def skip(reason):
    """Ends the test as skipped, saying why (pytest prints the reason)."""
    pytest.exit(f"skipped: zarnak.dask across hosts: {reason}", returncode=SKIPPED)


@pytest.fixture(scope="module")
def hosts(tmp_path_factory):
    if os.geteuid() != 0:
        skip("making network namespaces needs root; run as root to test across hosts")
    if shutil.which("ip") is None or shutil.which("unshare") is None:
        skip("the ip command (iproute2) or unshare (util-linux) is missing")
    remove_left_over_namespaces()
    made = Hosts()
    try:
        made.make_switch()
        made.add(SCHEDULER)
    except subprocess.CalledProcessError as refused:
        made.close()
        skip(f"this system refuses network namespaces: {' '.join(refused.cmd)}: "
             f"{refused.stderr.strip()}")
    try:
        for address in [*WORKERS, ODD_WORKER, CLIENT]:
            made.add(address)
        work = tmp_path_factory.mktemp("hosts")
        made.run(SCHEDULER, [DASK, "scheduler", "--host", SCHEDULER, "--port", "8786",
                             "--no-dashboard", "--dashboard-address", f"{SCHEDULER}:0",
                             "--no-show", "--idle-timeout", "900"],
                 stdout=open(work / "scheduler.log", "w"), stderr=subprocess.STDOUT,
                 env=with_tests_on_path())
        made.work = work
        for address in WORKERS:
            start_worker(made, address)
        yield made
    finally:
        made.close()


def worker_command(address, work):
    folder = work / f"worker-{address}"
    folder.mkdir(exist_ok=True)
    return [DASK, "worker", f"tcp://{SCHEDULER}:8786", "--host", address, "--nthreads", "1",
            "--no-dashboard", "--dashboard-address", f"{address}:0", "--local-directory",
            str(folder), "--death-timeout", "60"]


def start_worker(hosts, address, mount=None):
    """A worker on its host; with `mount` (source, path) that host sees folder `source` at
    `path`, and no other process does."""
    command = worker_command(address, hosts.work)
    if mount:
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", *mount, *command]
    log = open(hosts.work / f"worker-{address}.log", "w")
    hosts.run(address, command, stdout=log, stderr=subprocess.STDOUT, env=with_tests_on_path())


def client(hosts, catalog, frame, mode, *extra, kill=None):
    """The client program in its namespace; `kill` is called with the worker it names."""
    detections_file = "-"
    if frame is not None:
        detections_file = hosts.work / f"{mode}-detections.pickle"
        with open(detections_file, "wb") as file:
            pickle.dump(frame, file)
    out = hosts.work / f"{mode}-out.pickle"
    process = hosts.run(CLIENT, [sys.executable, os.path.join(HERE, "dask_hosts_client.py"),
                                 f"tcp://{SCHEDULER}:8786", str(catalog), str(detections_file),
                                 str(out), mode, *extra],
                        env=with_tests_on_path(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        text=True)
    try:
        if kill is not None:
            line = process.stdout.readline().split()
            assert line[:1] == ["kill"], f"the client said {line}"
            kill(line[1])
            process.stdin.write("\n")
            process.stdin.flush()
        process.wait(timeout=WAIT)
    finally:
        hosts.processes.pop(CLIENT, None)
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    assert process.returncode == 0, "the client failed (see its output above)"
    with open(out, "rb") as file:
        return pickle.load(file)


def with_tests_on_path():
    """The environment, with this folder on Python's path: the client's helpers, the making of
    detections on the workers and the question to the scheduler are the tests' own."""
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join([HERE, environment.get("PYTHONPATH", "")])
    return environment


def host_of(address):
    return address.removeprefix("tcp://").rsplit(":", 1)[0]


def test_workers_on_three_hosts_give_exactly_the_pairs_of_one_match(hosts, sky):
    frame = detections()
    seen = client(hosts, sky.path, frame, "pairs", "3")
    for nearest in (False, True):
        assert_same_pairs(seen["pairs"][nearest], expected_pairs(sky, frame, RADIUS, nearest))
    opens = {host_of(worker): count for worker, count in seen["opens"].items()}
    assert sorted(opens) == WORKERS
    path = os.path.abspath(sky.path)
    assert all(count.get(path, 0) <= 1 for count in opens.values())
    assert sum(count.get(path, 0) for count in opens.values()) >= 2


def test_a_host_killed_in_the_middle_of_a_match_changes_nothing(hosts, large_sky):
    killed = []

    def kill(worker):
        killed.append(host_of(worker))
        hosts.stop(host_of(worker), signal.SIGKILL)  # the worker and its nanny, at once

    try:
        seen = client(hosts, large_sky.path, None, "kill", "3", kill=kill)
    finally:
        for host in killed:  # back for the other tests
            start_worker(hosts, host)
    assert killed and killed[0] in WORKERS
    assert host_of(seen["victim"]) == killed[0]
    assert killed[0] not in {host_of(w) for w in seen["workers"]}
    assert seen["run again"] >= 1
    _, frame = scattered_partitions(*KILL_PARTITIONS)
    assert_same_pairs(seen["pairs"], expected_pairs(large_sky, frame, 3 * u.arcsec, True))


def damaged_copy(sky, folder):
    shutil.copytree(sky.path, folder)
    put_record_outside_its_zone(folder, 900, 500)


HOST_FAULTS = [
    pytest.param(lambda sky, folder: folder.mkdir(), "cannot-open", "zone0000.cat",
                 "Cannot open the zone file {path}/zone0000.cat: No such file or directory.",
                 id="no catalogue at the path"),
    pytest.param(damaged_copy, "damaged-star-file", "zone0900.cat",
                 "The zone file {path}/zone0900.cat is damaged: record 500 lies at declination",
                 id="a damaged zone"),
]


@pytest.mark.parametrize("fault, kind, file, message", HOST_FAULTS)
def test_a_host_that_cannot_read_its_copy_fails_the_computation(hosts, sky, tmp_path, fault,
                                                                  kind, file, message):
    own = tmp_path / "host-copy"
    fault(sky, own)
    path = os.path.abspath(sky.path)
    start_worker(hosts, ODD_WORKER, mount=(str(own), path))
    try:
        seen = client(hosts, sky.path, detections(), "fail", ODD_WORKER)
    finally:
        hosts.stop(ODD_WORKER)
    assert seen["type"] == "CatalogError"
    assert host_of(seen["host"]) == ODD_WORKER
    assert (seen["kind"], seen["filename"]) == (kind, os.path.join(path, file))
    assert seen["message"].startswith(message.format(path=path))
    assert seen["message"].endswith(f" (on worker {seen['host']} on host {os.uname().nodename})")
    # The catalogue at the path is whole for everyone else.
    assert len(zarnak.Catalog(path)) == len(sky)
