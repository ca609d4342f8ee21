#!/usr/bin/python3
"""zarnak-query --samp to TOPCAT (Debian's, on a display of the test's own) through astropy's
hub: TOPCAT answers the call with success, lists one new table per send, selects it in its
window, and holds there every row and column zarnak-query writes, under the name sent; for a
client named in any case, by a file URL or over http, and to every client at once (with a
recording astropy client beside TOPCAT). TOPCAT is asked what it holds with its own
table.get.stil, which serves the table as TOPCAT holds it, read back with astropy.

  samp_topcat_test.py QUERY SAMPLE WORK [SCREENSHOT]

QUERY is zarnak-query, SAMPLE the zarnak-sample that writes the catalogue, WORK a folder of
the test's own; the screen at the end (TOPCAT's window listing the tables) goes to SCREENSHOT,
WORK/topcat.png by default. Exits 77 (skipped) where topcat or astropy is not installed.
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
    Display, PeerProcess, Topcat, fail, finish, hub_variable, sample_sky)

if not Topcat.installed():
    print("skipped: topcat is not installed (Debian's package topcat)")
    sys.exit(77)

query_exe, sample_exe, work = sys.argv[1:4]
screenshot = sys.argv[4] if len(sys.argv) > 4 else os.path.join(work, "topcat.png")
os.makedirs(work, exist_ok=True)

sky = sample_sky(sample_exe, work)


def cone(radius):
    return ["--ra", "5:35:17", "--dec", "-5:23:28", "--radius", str(radius)]


def run_query(args, env):
    start = time.monotonic()
    done = subprocess.run([query_exe, *args], env=env, capture_output=True, text=True,
                          timeout=60)
    return done.returncode, done.stderr, time.monotonic() - start


# (case, the search, the name TOPCAT lists the table by, --samp options, what zarnak-query
#  says, clients besides TOPCAT that get the table). Each search finds another number of stars,
# so each of TOPCAT's tables is told from the others.
RECTANGLE = ["--ra1", "5:20:0", "--ra2", "5:50:0", "--dec1", "-7:0:0", "--dec2", "-4:0:0"]
CASES = [
    ("a cone to TOPCAT named, by a file URL", cone(120), "zarnak-query cone",
     ["--samp", "topcat"], ["topcat loaded the list"], []),
    ("a rectangle to TOPCAT named in other case, over http", RECTANGLE,
     "zarnak-query rectangle", ["--samp", "TOPCAT", "--samp-url", "http"],
     ["topcat loaded the list"], []),
    ("a cone to every client", cone(90), "zarnak-query cone", ["--samp"],
     ["topcat loaded the list", "watcher loaded the list"], ["watcher"]),
]

with Display(work) as display, PeerProcess(work, "hub", "--client=watcher") as peer:
    env = dict(os.environ, SAMP_HUB=hub_variable(peer.lockfile))
    topcat = Topcat(work, display, peer, watcher="watcher")
    print(f"TOPCAT registered with the hub {topcat.start_seconds:.1f} s after it started")
    try:
        seen_counts = set()
        for index, (case, search, name, samp, texts, others) in enumerate(CASES, start=1):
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
            for text in texts:
                if text not in err:
                    fail(case, f"standard error lacks {text!r}: {err!r}")
            try:
                held = topcat.table(index)
            except RuntimeError as error:
                fail(case, str(error))
                continue
            if held["rows"] != reference["rows"]:
                fail(case, f"TOPCAT holds {len(held['rows'])} rows, not the {count} zarnak-query "
                           f"writes (first {held['rows'][:1]} against {reference['rows'][:1]})")
            if held["columns"] != reference["columns"]:
                fail(case, f"TOPCAT's columns are {held['columns']}, not {reference['columns']}")
            if held["name"] != name:
                fail(case, f"TOPCAT names the table {held['name']!r}, not {name!r}")
            current = topcat.current_table()
            if len(current["rows"]) != count:
                fail(case, f"TOPCAT's window shows a table of {len(current['rows'])} rows, not "
                           f"the {count} just sent")
            try:
                extra = topcat.table(index + 1, timeout=0)
                fail(case, f"TOPCAT got the table twice (a table {index + 1} of "
                           f"{len(extra['rows'])} rows)")
            except RuntimeError:
                pass
            loads = [m for m in peer.messages() if m["mtype"] == "table.load.votable"]
            got = sorted(m["client"] for m in loads)
            if got != sorted(others):
                fail(case, f"besides TOPCAT the table reached {got}, not {others}")
            for m in loads:
                if m.get("rows") != reference["rows"] or m["params"].get("name") != name:
                    fail(case, f"{m['client']} read other rows or name: "
                               f"{m['params'].get('name')!r} {m.get('read_error', '')}")
            peer.seen.clear()
        time.sleep(0.5)
        display.screenshot(screenshot)
        print(f"the screen: {screenshot}")
    finally:
        topcat.stop()

finish("TOPCAT holds every table sent")
