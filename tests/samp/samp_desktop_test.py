#!/usr/bin/python3
"""zarnak-query --samp to Debian's TOPCAT or Aladin (on a display of the test's own) through
astropy's hub: the program answers the call with success, holds one new table per send under
the name sent, and there every row and column zarnak-query writes; for the client named in any
case, by a file URL or over http, and to every client at once (with a recording astropy client
beside it). The program is asked what it holds with its own SAMP MTypes: TOPCAT's
table.get.stil serves a table as TOPCAT holds it, Aladin's script command export writes a
plane; astropy reads them back. TOPCAT must also show the table just sent selected in its
window.

  samp_desktop_test.py topcat|aladin QUERY SAMPLE WORK [SCREENSHOT]

QUERY is zarnak-query, SAMPLE the zarnak-sample that writes the catalogue, WORK a folder of
the test's own; the screen at the end goes to SCREENSHOT, WORK/RECEIVER.png by default. Exits
77 (skipped) where the program or astropy is not installed.
"""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import astropy.samp  # noqa: F401
except ImportError as error:
    print(f"skipped: {error}")
    sys.exit(77)
from samp_desktop import (  # noqa: E402
    Aladin, Display, PeerProcess, Topcat, fail, finish, hub_variable, sample_sky)

receiver_kind, query_exe, sample_exe, work = sys.argv[1:5]
Receiver = {"topcat": Topcat, "aladin": Aladin}[receiver_kind]
if not Receiver.installed():
    print(f"skipped: {Receiver.COMMAND[0]} is not installed (Debian's package "
          f"{Receiver.COMMAND[0]})")
    sys.exit(77)
screenshot = sys.argv[5] if len(sys.argv) > 5 else os.path.join(work, f"{receiver_kind}.png")
os.makedirs(work, exist_ok=True)
sky = sample_sky(sample_exe, work)
NAME = Receiver.NAME


def cone(radius):
    return ["--ra", "5:35:17", "--dec", "-5:23:28", "--radius", str(radius)]


def run_query(args, env):
    start = time.monotonic()
    done = subprocess.run([query_exe, *args], env=env, capture_output=True, text=True,
                          timeout=60)
    return done.returncode, done.stderr, time.monotonic() - start


# (case, the search, the name the table is sent by, --samp options, clients besides the
#  program that get the table). Each search finds another number of stars, so each table the
# program holds is told from the others.
RECTANGLE = ["--ra1", "5:20:0", "--ra2", "5:50:0", "--dec1", "-7:0:0", "--dec2", "-4:0:0"]
CASES = [
    (f"a cone to {NAME} named, by a file URL", cone(120), "zarnak-query cone",
     ["--samp", NAME], []),
    (f"a rectangle to {NAME} named in other case, over http", RECTANGLE,
     "zarnak-query rectangle", ["--samp", NAME.swapcase(), "--samp-url", "http"], []),
    ("a cone to every client", cone(90), "zarnak-query cone", ["--samp"], ["watcher"]),
]

with Display(work) as display, PeerProcess(work, "hub", "--client=watcher") as peer:
    env = dict(os.environ, SAMP_HUB=hub_variable(peer.lockfile))
    receiver = Receiver(work, display, peer, watcher="watcher", centre=(83.82, -5.39))
    print(f"{NAME} took messages {receiver.start_seconds:.1f} s after it started")
    try:
        seen_counts = set()
        names_sent = []
        for index, (case, search, name, samp, others) in enumerate(CASES, start=1):
            search = ["--catalog", sky, *search]
            reference_path = os.path.join(work, f"reference-{index}.vot")
            code, err, _ = run_query([*search, "--format", "votable", "--output",
                                      reference_path], {})
            if code != 0:
                raise SystemExit(f"zarnak-query --output {reference_path}: {err}")
            reference = peer.read_table("file://" + reference_path)
            count = len(reference["rows"])
            if count < 10 or count in seen_counts:
                raise SystemExit(f"{case}: {count} stars, no case of its own")
            seen_counts.add(count)

            code, err, seconds = run_query([*search, *samp], env)
            print(f"{case}: exit {code} in {seconds:.2f} s: {err.strip()!r}")
            if code != 0:
                fail(case, f"exit code {code}; standard error: {err!r}")
            for who in [NAME, *others]:
                if f"{who} loaded the list" not in err:
                    fail(case, f"standard error does not say {who} loaded the list: {err!r}")
            repeat = names_sent.count(name)
            names_sent.append(name)
            try:
                held = receiver.sent_table(index, name, repeat)
            except RuntimeError as error:
                fail(case, str(error))
                continue
            if held["rows"] != reference["rows"]:
                fail(case, f"{NAME} holds {len(held['rows'])} rows, not the {count} zarnak-query "
                           f"writes (first {held['rows'][:1]} against {reference['rows'][:1]})")
            if held["columns"] != reference["columns"]:
                fail(case, f"{NAME}'s columns are {held['columns']}, not {reference['columns']}")
            if held["name"] != name:
                fail(case, f"{NAME} names the table {held['name']!r}, not {name!r}")
            selected = receiver.selected_rows()
            if selected not in (None, count):
                fail(case, f"{NAME}'s window shows a table of {selected} rows, not the {count} "
                           f"just sent")
            extra = receiver.next_table(index, name, repeat)
            if extra is not None:
                fail(case, f"{NAME} got the table twice (once more with {len(extra['rows'])} "
                           f"rows)")
            loads = [m for m in peer.messages() if m["mtype"] == "table.load.votable"]
            got = sorted(m["client"] for m in loads)
            if got != sorted(others):
                fail(case, f"besides {NAME} the table reached {got}, not {others}")
            for m in loads:
                if m.get("rows") != reference["rows"] or m["params"].get("name") != name:
                    fail(case, f"{m['client']} read other rows or name: "
                               f"{m['params'].get('name')!r} {m.get('read_error', '')}")
            peer.seen.clear()
        time.sleep(1)
        display.screenshot(screenshot)
        print(f"the screen: {screenshot}")
    finally:
        receiver.stop()

finish(f"{NAME} holds every table sent")
