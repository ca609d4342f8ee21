"""The SAMP peers of the tests as a test drives them: samp_peer.py in a process of its own
(PeerProcess), a display of the test's own (Xvfb with openbox, Display), and Debian's TOPCAT
and Aladin started on it against the peer's hub (Topcat, Aladin), each asked over SAMP what it
holds. Every program gets a home folder of the test's own, so no lockfile, preferences or cache
of the desktop's user is read or written.

    with Display(work) as display, PeerProcess(work, "hub", "--client=watcher") as peer:
        topcat = Topcat(work, display, peer, watcher="watcher")
        ...                       # send a table to TOPCAT
        table = topcat.table(1)   # {"rows": [...], "name": ..., "columns": [...]}
        # or: Aladin(work, display, peer, "watcher", centre=(RA, DEC)), aladin.plane(NAME)
        display.screenshot(path)
        topcat.stop()

Import with /usr/bin/python3 (astropy is Debian's).
"""
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_SCRIPT = os.path.join(HERE, "samp_peer.py")


# --- what every SAMP test script shares -------------------------------------------------------

failures = []


def fail(case, message):
    """Records a failure of `case` and says it at once."""
    failures.append(f"{case}: {message}")
    print(f"FAIL {case}: {message}", file=sys.stderr)


def finish(passed):
    """Exits 1 after the failures recorded, if any, or says `passed`."""
    if failures:
        print(f"{len(failures)} failures", file=sys.stderr)
        sys.exit(1)
    print(passed)


def sample_sky(sample_exe, work):
    """The catalogue of the SAMP tests (400 000 stars, seed 5), written by zarnak-sample into
    WORK/sky unless it is there already; its folder."""
    sky = os.path.join(work, "sky")
    if not os.path.exists(os.path.join(sky, "zone0825.acc")):
        os.makedirs(sky, exist_ok=True)
        subprocess.run([sample_exe, sky, "--stars", "400000", "--seed", "5"], check=True,
                       stderr=subprocess.DEVNULL)
    return sky


class PeerProcess:
    """samp_peer.py MODE, its events read on a thread of their own."""

    def __init__(self, work, mode, *args):
        self.work = os.path.join(work, f"peer-{mode}-{time.monotonic_ns()}")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", PEER_SCRIPT, mode, self.work, *args], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.events = queue.Queue()
        self.seen = []
        threading.Thread(target=self.read, daemon=True).start()
        ready = self.next("ready", 60)
        if ready is None:
            self.stop()
            raise SystemExit(f"samp_peer.py {mode} did not start")
        self.lockfile = ready["lockfile"]
        self.clients = ready["clients"]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def read(self):
        for line in self.process.stdout:
            if line.startswith("{"):
                self.events.put(json.loads(line))

    def next(self, event, timeout=30, stop_at=()):
        """The next record of `event` (or of one of `stop_at`) within `timeout` seconds, None
        if none came; the records passed over are kept for messages()."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                record = self.events.get(timeout=deadline - time.monotonic())
            except queue.Empty:
                break
            if record.get("event") == event or record.get("event") in stop_at:
                return record
            self.seen.append(record)
        return None

    def messages(self):
        """Every message the clients recorded so far."""
        while True:
            try:
                self.seen.append(self.events.get_nowait())
            except queue.Empty:
                break
        return [r for r in self.seen if r.get("event") == "message"]

    def send(self, **command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()

    def ask(self, event, timeout=30, **command):
        """Sends a command and returns its answer, the record of `event`; raises RuntimeError
        when the peer reports the command failed or does not answer in time."""
        self.send(**command)
        record = self.next(event, timeout, stop_at=("error",))
        if record is None:
            raise RuntimeError(f"samp_peer.py did not answer {command['cmd']} in {timeout} s")
        if record["event"] == "error":
            raise RuntimeError(f"samp_peer.py {command['cmd']}: {record['error']}")
        return record

    def client_names(self):
        return [c["name"] for c in self.ask("clients", cmd="clients")["clients"]]

    def call(self, sender, recipient, mtype, params):
        """The response to a call from the peer's client `sender`, waited for."""
        return self.ask("reply", 30, cmd="call", to=recipient, mtype=mtype, params=params,
                        **{"from": sender})["response"]

    def read_table(self, url):
        """The table at `url` as astropy reads it: {"rows", "name", "columns"}."""
        record = self.ask("table", 60, cmd="read", url=url)
        if "error" in record:
            raise RuntimeError(f"astropy cannot read {url}: {record['error']}")
        return record

    def stop(self):
        try:
            self.send(cmd="quit")
            self.process.stdin.close()
        except (BrokenPipeError, ValueError, OSError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def hub_variable(lockfile, windows=False):
    """SAMP_HUB naming the lockfile, as a Linux program (or a Windows one under Wine) names
    files."""
    if windows:
        return "std-lockurl:file:///Z:" + urllib.parse.quote(lockfile)
    return "std-lockurl:file://" + urllib.parse.quote(lockfile)


def stop_group(process, grace=10):
    """Ends a process started with start_new_session=True and everything it started."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    except ProcessLookupError:
        pass


class Display:
    """An X display of its own: Xvfb on the first free display number, with openbox."""

    def __init__(self, work, size="1280x1024"):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            stop_group(self.xvfb)
            raise SystemExit("Xvfb did not start")
        self.name = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def screenshot(self, path):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True,
                       timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        stop_group(self.openbox)
        stop_group(self.xvfb)


class JavaClient:
    """A SAMP client from Debian that runs on Java, on `display`, registered with the hub of
    `peer` and asked by the peer's client `watcher`. Each says what it holds of the tables sent
    by sent_table(), next_table() and selected_rows()."""

    NAME = ""      # its samp.name
    COMMAND = []   # how it starts

    @classmethod
    def installed(cls):
        return shutil.which(cls.COMMAND[0]) is not None

    def __init__(self, work, display, peer, watcher, start_timeout=60, centre=(0.0, 0.0)):
        self.work = work
        self.centre = centre  # (ra, dec) in degrees of the sky the tables sent lie in
        self.peer = peer
        self.watcher = watcher
        self.home = os.path.join(work, f"{self.COMMAND[0]}-home")
        os.makedirs(self.home, exist_ok=True)
        self.env = dict(display.env, HOME=self.home, SAMP_HUB=hub_variable(peer.lockfile),
                        JAVA_TOOL_OPTIONS=f"-Duser.home={self.home} -Djsamp.localhost=127.0.0.1")
        self.prepare()
        self.log_path = os.path.join(work, f"{self.COMMAND[0]}.log")
        self.started = time.monotonic()
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(self.COMMAND, env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=log, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        try:
            self.id = self.wait_ready(start_timeout)
        except BaseException:
            self.stop()
            raise
        self.start_seconds = time.monotonic() - self.started

    def prepare(self):
        pass

    def wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"{self.NAME} ended with status {self.process.returncode}; "
                                   f"its output: {self.log_tail()}")
            for client in self.peer.ask("clients", cmd="clients")["clients"]:
                if client["name"] == self.NAME and self.answers_ping():
                    return client["id"]
            time.sleep(0.25)
        raise RuntimeError(f"{self.NAME} did not register with the hub within {timeout} s; "
                           f"its output: {self.log_tail()}")

    def answers_ping(self):
        try:
            response = self.call("samp.app.ping", {})
        except RuntimeError:
            return False
        return response.get("samp.status") == "samp.ok"

    def call(self, mtype, params):
        return self.peer.call(self.watcher, self.NAME, mtype, params)

    def log_tail(self, lines=15):
        try:
            with open(self.log_path, errors="replace") as log:
                return "".join(log.readlines()[-lines:])
        except OSError:
            return ""

    def stop(self):
        stop_group(self.process)


class Topcat(JavaClient):
    """TOPCAT, asked for the tables it holds with its table.get.stil, which serves one of them
    (by its number in TOPCAT's table list) as a VOTable of TOPCAT's own writing."""

    NAME = "topcat"
    COMMAND = ["topcat", "-samp", "-nohub"]

    def table(self, index, timeout=20):
        """Table number `index` of TOPCAT's list, as {"rows", "name", "columns"}; waits up to
        `timeout` s for it to be listed. Raises RuntimeError when it is not."""
        deadline = time.monotonic() + timeout
        while True:
            response = self.call("table.get.stil", {"format": "votable", "index": str(index)})
            if response.get("samp.status") == "samp.ok":
                return self.peer.read_table(response["samp.result"]["url"])
            if time.monotonic() > deadline:
                why = response.get("samp.error", {}).get("samp.errortxt", response)
                raise RuntimeError(f"TOPCAT lists no table {index}: {why}")
            time.sleep(0.1)

    def sent_table(self, index, name, repeat):
        """The table of the `index`th send (from 1) as table() gives it; the name sent and
        `repeat`, how many tables of that name were sent before, matter to Aladin only."""
        return self.table(index)

    def next_table(self, index, name, repeat):
        """A table listed after that of the `index`th send, None if there is none."""
        try:
            return self.table(index + 1, timeout=0)
        except RuntimeError:
            return None

    def selected_rows(self):
        """How many rows the table selected in TOPCAT's window has."""
        return len(self.current_table()["rows"])

    def current_table(self):
        """The table selected in TOPCAT's window, as table() gives it."""
        response = self.call("table.get.stil", {"format": "votable"})
        if response.get("samp.status") != "samp.ok":
            raise RuntimeError(f"TOPCAT has no current table: {response}")
        return self.peer.read_table(response["samp.result"]["url"])


class Aladin(JavaClient):
    """Aladin, asked for the catalogue planes it holds with its script.aladin.send: the script
    command export writes a plane as a VOTable of Aladin's own writing. Started with -local (no
    tests of the network, which fail offline and leave it unable to take SAMP messages) over a
    FITS image of 10 by 10 degrees of sky around `centre`: Aladin draws a catalogue plane in the
    projection of an image, and without one (it fetches a survey from the network otherwise) it
    fails on the table sent and never replies."""

    NAME = "Aladin"
    COMMAND = ["aladin"]

    def prepare(self):
        import numpy
        from astropy.io import fits
        image = numpy.random.default_rng(1).normal(100, 5, (300, 300)).astype("float32")
        header = fits.Header()
        header.update(CTYPE1="RA---TAN", CTYPE2="DEC--TAN", CRVAL1=self.centre[0],
                      CRVAL2=self.centre[1], CRPIX1=150.5, CRPIX2=150.5, CDELT1=-2 / 60,
                      CDELT2=2 / 60, CUNIT1="deg", CUNIT2="deg", RADESYS="ICRS")
        path = os.path.join(self.work, "aladin-field.fits")
        fits.PrimaryHDU(image, header).writeto(path, overwrite=True)
        self.COMMAND = ["aladin", "-local", "-noreleasetest", "-nolog", "-noplugin", path]
        # Aladin finds the hub by ~/.samp only, not by SAMP_HUB.
        shutil.copy(self.peer.lockfile, os.path.join(self.home, ".samp"))

    def answers_ping(self):
        # Aladin registers before it subscribes to anything and takes messages only once its
        # window is made: ready when the image is its plane.
        try:
            response = self.call("script.aladin.send", {"script": "get"})
        except RuntimeError:
            return False
        return response.get("samp.status") == "samp.ok"

    def sent_table(self, index, name, repeat):
        """The plane of the `index`th send, made under `name`, `repeat` of that name before
        it: Aladin names a plane name~1, name~2... when one named name is there already."""
        table = self.plane(f"{name}~{repeat}" if repeat else name)
        table["name"] = name  # found by it
        return table

    def next_table(self, index, name, repeat):
        try:
            return self.plane(f"{name}~{repeat + 1}", timeout=0)
        except RuntimeError:
            return None

    def selected_rows(self):
        return None  # Aladin has no table of its own selected

    def plane(self, name, timeout=20):
        """The catalogue plane `name` as {"rows", "name", "columns"}, exported by Aladin."""
        path = os.path.join(self.work, f"aladin-export-{time.monotonic_ns()}.xml")
        deadline = time.monotonic() + timeout
        while True:
            response = self.call("script.aladin.send", {"script": f'export "{name}" {path}'})
            if response.get("samp.status") == "samp.ok" and os.path.exists(path):
                time.sleep(0.2)
                return self.peer.read_table("file://" + path)
            if time.monotonic() > deadline:
                raise RuntimeError(f"Aladin exports no plane {name!r}: {response}")
            time.sleep(0.2)
