#!/usr/bin/python3
"""zarnak-query --samp against a real SAMP hub and real clients (astropy's, through
samp_peer.py): the table reaches every client, or the one named, with a URL that astropy reads
back into every row zarnak-query writes as a VOTable; clients that refuse or never reply; a
client named that is not there; no hub; a hub that answers garbage, one that never answers,
one that trickles its answer, and one that shuts down while zarnak-query waits; lockfiles that
are not ones.

  samp_clients_test.py QUERY SAMPLE WORK [RUNNER...]

QUERY is zarnak-query (run through RUNNER, e.g. the Wine runner and its prefix, when given),
SAMPLE the zarnak-sample that writes the catalogue, WORK a folder of the test's own. Through a
runner the program is a Windows one: the hub's lockfile is named by a Z: URL, and the table
goes by --samp-url http, as the clients on Linux cannot open the Windows program's files.
Exits 77 (skipped) where astropy is missing, or SAMPLE (a Linux build's, for the Windows one) is.
"""
import os
import subprocess
import sys
import time
import urllib.parse

try:
    import astropy.samp  # noqa: F401
    from astropy.io.votable import parse as parse_votable
except ImportError as error:
    print(f"skipped: {error}")
    sys.exit(77)

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from samp_desktop import (  # noqa: E402
    PeerProcess, fail, finish, hub_variable as hub_variable_of, sample_sky)

query_exe, sample_exe, work = sys.argv[1:4]
runner = sys.argv[4:]
if not os.access(sample_exe, os.X_OK):
    print(f"skipped: no {sample_exe} (the Windows suite takes it from a Linux build)")
    sys.exit(77)
os.makedirs(work, exist_ok=True)
NOT_SENT = 3

sky = sample_sky(sample_exe, work)
CONE = ["--catalog", sky, "--ra", "5:35:17", "--dec", "-5:23:28", "--radius", "120"]


def hub_variable(lockfile):
    """SAMP_HUB for the lockfile, as the program under test names files."""
    return hub_variable_of(lockfile, windows=bool(runner))


def run_query(args, env_changes, background=False):
    env = dict(os.environ)
    for key, value in env_changes.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    if runner and "--samp" in args and "--samp-url" not in " ".join(args):
        args = args + ["--samp-url", "http"]
    command = runner + [query_exe, *args]
    if background:
        return subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
    start = time.monotonic()
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stderr, time.monotonic() - start


def reference_rows():
    """The rows of the cone as zarnak-query writes them to a VOTable file, read by astropy."""
    path = os.path.join(work, "reference.vot")
    code, err, _ = run_query([*CONE, "--format", "votable", "--output", path], {})
    if code != 0:
        raise SystemExit(f"zarnak-query --output reference.vot: {err}")
    table = parse_votable(path).get_first_table().to_table()
    import numpy

    def plain(value):
        if value is numpy.ma.masked:
            return None
        if isinstance(value, numpy.generic):
            value = value.item()
        return value.decode() if isinstance(value, bytes) else value
    return [[plain(row[name]) for name in table.colnames] for row in table]


REFERENCE = reference_rows()
if len(REFERENCE) < 10:
    raise SystemExit(f"the cone holds {len(REFERENCE)} stars: too few to test with")


def check_loads(case, peer, clients, url_scheme):
    """Each client of `clients` got one table.load.votable whose URL astropy read into the
    reference rows; no other client got one."""
    loads = [m for m in peer.messages() if m["mtype"] == "table.load.votable"]
    got = sorted(m["client"] for m in loads)
    if got != sorted(clients):
        fail(case, f"the table reached {got}, not {sorted(clients)}")
    for m in loads:
        params = m["params"]
        if not params.get("url", "").startswith(url_scheme):
            fail(case, f"{m['client']} got the URL {params.get('url')!r}")
        if not params.get("table-id") or not params.get("name"):
            fail(case, f"{m['client']} got no table-id or name: {params}")
        if m["sender_name"] != "zarnak-query":
            fail(case, f"the sender's samp.name is {m['sender_name']!r}")
        if "read_error" in m:
            fail(case, f"{m['client']} could not read the table: {m['read_error']}")
        elif m["rows"] != REFERENCE:
            fail(case, f"{m['client']} read {len(m['rows'])} rows, not the {len(REFERENCE)} "
                       f"of the VOTable file (first {m['rows'][:1]} against {REFERENCE[:1]})")
    return loads


def check_removed(case, loads):
    for m in loads:
        url = m["params"].get("url", "")
        if url.startswith("file://") and not runner:
            path = urllib.parse.unquote(urllib.parse.urlsplit(url).path)
            if os.path.exists(path):
                fail(case, f"the temporary table {path} is left behind")


def expect(case, code, err, want_code, texts):
    if code != want_code:
        fail(case, f"exit code {code}, not {want_code}; standard error: {err!r}")
    for text in texts:
        if text not in err:
            fail(case, f"standard error lacks {text!r}: {err!r}")


# --- the table reaching the clients ----------------------------------------------------------

# (case, clients of the peer, --samp value or None, extra options, exit code, texts on stderr,
#  clients that get the table)
SENDING = [
    ("every client", ["topcat", "aladin"], None, [], 0,
     ["topcat loaded the list", "aladin loaded the list"], ["topcat", "aladin"]),
    ("a named client, in other case", ["topcat", "Aladin"], "ALADIN", [], 0,
     ["Aladin loaded the list"], ["Aladin"]),
    ("a client that refuses, one that never replies", ["topcat", "refuser:error", "mute:silent"],
     None, ["--samp-timeout", "2"], 0,
     ["topcat loaded the list", "refuser did not load the list: refused by the test",
      "mute did not reply within 2 s"], ["topcat", "refuser", "mute"]),
    ("only a client that refuses", ["refuser:error"], None, [], NOT_SENT,
     ["refuser did not load the list: refused by the test"], ["refuser"]),
    ("served over http", ["topcat"], "topcat", ["--samp-url", "http"], 0,
     ["topcat loaded the list"], ["topcat"]),
    ("a short name, a part of the client's", ["topcat", "SAOImageDS9"], "ds9", [], 0,
     ["SAOImageDS9 loaded the list"], ["SAOImageDS9"]),
    ("a client killed without unregistering", ["ghost:dead", "topcat"], None,
     ["--samp-timeout", "2"], 0, ["topcat loaded the list", "ghost did not"], ["topcat"]),
]
if not runner:
    SENDING.append(("the --output file sent and kept", ["topcat"], None,
                    ["--output", os.path.join(work, "kept.vot")], 0, ["topcat loaded the list"],
                    ["topcat"]))

for case, clients, name, extra, want_code, texts, receivers in SENDING:
    peer = PeerProcess(work, "hub", *[f"--client={c}" for c in clients])
    try:
        samp = ["--samp"] + ([name] if name else [])
        code, err, seconds = run_query([*CONE, *samp, *extra], {"SAMP_HUB": hub_variable(peer.lockfile)})
        print(f"{case}: exit {code} in {seconds:.2f} s")
        expect(case, code, err, want_code, texts)
        time.sleep(0.3)
        scheme = "http://127.0.0.1:" if "http" in extra or runner else "file:///"
        loads = check_loads(case, peer, receivers, scheme)
        if "--output" in extra:
            if not os.path.exists(extra[extra.index("--output") + 1]):
                fail(case, "the --output file sent is gone")
        else:
            check_removed(case, loads)
    finally:
        peer.stop()

# A client named that is not there: nothing is searched or sent, the clients there are named.
peer = PeerProcess(work, "hub", "--client=topcat", "--client=Aladin")
try:
    code, err, _ = run_query([*CONE, "--samp", "ds9"], {"SAMP_HUB": hub_variable(peer.lockfile)})
    expect("a client not there", code, err, NOT_SENT,
           ['no SAMP client named "ds9" loads tables; there are: ', "topcat", "Aladin"])
    if "Matching entries" in err:
        fail("a client not there", "the catalogue was searched")
    time.sleep(0.3)
    if peer.messages():
        fail("a client not there", f"a client got {peer.messages()[0]['mtype']}")
finally:
    peer.stop()

# The hub shutting down while zarnak-query waits for a client that never replies: it ends at
# once, long before its timeout, saying so.
peer = PeerProcess(work, "hub", "--client=mute:silent")
try:
    process = run_query([*CONE, "--samp", "--samp-timeout", "60"],
                        {"SAMP_HUB": hub_variable(peer.lockfile)}, background=True)
    arrived = peer.next("message", 60)
    start = time.monotonic()
    peer.send(cmd="shutdown")
    try:
        _, err = process.communicate(timeout=30)
        seconds = time.monotonic() - start
        print(f"the hub shutting down: zarnak-query ended {seconds:.2f} s after the shutdown")
        expect("the hub shutting down", process.returncode, err, NOT_SENT,
               ["mute did not reply before the SAMP hub went away"])
        if arrived is None:
            fail("the hub shutting down", "the table never reached the client")
    except subprocess.TimeoutExpired:
        process.kill()
        fail("the hub shutting down", "zarnak-query still waits 30 s after the hub went away")
finally:
    peer.stop()

# --- no hub, and hubs that are not ones --------------------------------------------------------

missing = os.path.join(work, "no such folder", "lockfile")
home = os.path.join(work, "home without a hub")
os.makedirs(home, exist_ok=True)
NO_HUB = [
    ("SAMP_HUB names a missing lockfile", {"SAMP_HUB": hub_variable(missing)},
     ["no SAMP hub is running: there is no lockfile", "lockfile"]),
    ("SAMP_HUB of another form", {"SAMP_HUB": "http://127.0.0.1:1/"},
     ['SAMP_HUB="http://127.0.0.1:1/" is not of the form std-lockurl:URL']),
]
if not runner:  # Wine keeps a profile of its own
    NO_HUB.append(("no SAMP_HUB and no lockfile at home", {"SAMP_HUB": None, "HOME": home},
                   ["no SAMP hub is running: there is no lockfile " + os.path.join(home, ".samp")]))
# A lockfile that is not one: a folder; on Linux also one that other users may write.
folder = os.path.join(work, "a folder as the lockfile")
os.makedirs(folder, exist_ok=True)
NO_HUB.append(("SAMP_HUB names a folder", {"SAMP_HUB": hub_variable(folder)},
               ["no SAMP hub: the lockfile ", "a folder as the lockfile is a folder, not a file"]))
if not runner:
    open_lockfile = os.path.join(work, "lockfile others may write")
    with open(open_lockfile, "w") as f:
        f.write("samp.secret=s\nsamp.hub.xmlrpc.url=http://127.0.0.1:1/xmlrpc\n")
    os.chmod(open_lockfile, 0o666)
    NO_HUB.append(("SAMP_HUB names a lockfile others may write",
                   {"SAMP_HUB": hub_variable(open_lockfile)},
                   ["no SAMP hub: the lockfile " + open_lockfile +
                    " is not trusted: other users may write it (mode 0666)"]))
for case, env, texts in NO_HUB:
    code, err, seconds = run_query([*CONE, "--samp"], env)
    print(f"{case}: exit {code} in {seconds:.3f} s: {err.strip()}")
    expect(case, code, err, NOT_SENT, texts)
    if len(err.strip().splitlines()) != 1:
        fail(case, f"not one line: {err!r}")

# (kind of garbage, what zarnak-query says)
GARBAGE = [
    ("text", "answered samp.hub.register with no XML-RPC response"),
    ("html", "answered samp.hub.register with no XML-RPC response"),
    ("deep", "values nested more than 24 deep"),
    ("wrongtype", "answered samp.hub.register with no samp.private-key and samp.self-id"),
    ("fault", "refused samp.hub.register: the test's hub refuses"),
]
for kind, text in GARBAGE:
    peer = PeerProcess(work, "garbage", "--kind", kind)
    try:
        code, err, seconds = run_query([*CONE, "--samp"], {"SAMP_HUB": hub_variable(peer.lockfile)})
        print(f"a hub answering {kind}: exit {code} in {seconds:.2f} s: {err.strip()}")
        expect(f"a hub answering {kind}", code, err, NOT_SENT, [text])
    finally:
        peer.stop()

# Hubs that hold a call: each call has one deadline (1 s) for the whole of it, so zarnak-query
# gives up soon after it whatever the hub sends meanwhile, never when the hub lets go (a minute
# later). The bound leaves room for the program's start (under Wine, some seconds).
GIVES_UP_WITHIN = 10 if runner else 5
STALLING = [
    ("a hub that never answers", "silent", []),
    ("a hub that trickles its headers", "trickle", ["--kind", "headers"]),
    ("a hub that trickles its answer's body", "trickle", ["--kind", "body"]),
]
for case, mode, args in STALLING:
    peer = PeerProcess(work, mode, *args)
    try:
        code, err, seconds = run_query([*CONE, "--samp"], {"SAMP_HUB": hub_variable(peer.lockfile)})
        print(f"{case}: exit {code} in {seconds:.2f} s: {err.strip()}")
        expect(case, code, err, NOT_SENT, ["did not answer samp.hub.register within 1 s"])
        if seconds > GIVES_UP_WITHIN:
            fail(case, f"zarnak-query took {seconds:.1f} s, not at most {GIVES_UP_WITHIN} s")
    finally:
        peer.stop()

finish("all SAMP cases passed")
