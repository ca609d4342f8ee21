#!/usr/bin/python3
"""zarnak-server against the cone search clients of Debian: pyvo, STILTS (cone, coneskymatch,
votlint) and astropy's VOTable reader, each answer compared star by star with zarnak-query's
listing of the same cone; the error documents of bad requests, the OVERFLOW of a row limit,
the HTTP limits and the clean stop on SIGTERM.

  scs_clients_test.py SERVER QUERY SAMPLE WORK [RUNNER...]

SERVER is zarnak-server (run through RUNNER, e.g. the Wine runner and its prefix, when given),
QUERY and SAMPLE the Linux zarnak-query and zarnak-sample it is compared with, WORK a folder of
the test's own. Exits 77 (skipped) where pyvo or STILTS is missing.
"""
import csv
import io
import math
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

try:
    import pyvo
    from astropy.io.votable import parse as parse_votable
except ImportError as error:
    print(f"skipped: {error}")
    sys.exit(77)
if shutil.which("stilts") is None:
    print("skipped: no stilts")
    sys.exit(77)

server_exe, query_exe, sample_exe, work = sys.argv[1:5]
runner = sys.argv[5:]
if not os.access(query_exe, os.X_OK) or not os.access(sample_exe, os.X_OK):
    print(f"skipped: no Linux zarnak-query to compare with ({query_exe})")
    sys.exit(77)
os.makedirs(work, exist_ok=True)
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message, file=sys.stderr)


# A catalogue folder whose name the service's page must escape (and Windows can hold).
sky = os.path.join(work, "sky & 'one'")
if not os.path.exists(os.path.join(sky, "zone1725.acc")):
    os.makedirs(sky, exist_ok=True)
    subprocess.run([sample_exe, sky, "--stars", "60000", "--seed", "3"], check=True,
                   stderr=subprocess.DEVNULL)


class Server:
    started = 0

    def __init__(self, *options):
        Server.started += 1
        self.log = open(os.path.join(work, f"server{Server.started}.log"), "w+")
        self.process = subprocess.Popen(
            runner + [server_exe, "--catalog", sky, "--listen", "127.0.0.1:0", *options],
            stdout=subprocess.PIPE, stderr=self.log, text=True, start_new_session=True)
        line = self.process.stdout.readline()
        if " at http://127.0.0.1:" not in line:
            raise SystemExit(f"zarnak-server did not start: {line!r}")
        self.url = line.strip().rsplit(" ", 1)[1]
        self.port = int(urllib.parse.urlsplit(self.url).port)

    def stop(self):
        start = time.monotonic()
        # Through a runner (Wine) the whole group gets Ctrl+C, which Wine hands to the program as
        # its console's; the program itself gets SIGTERM.
        if runner:
            os.killpg(self.process.pid, signal.SIGINT)
        else:
            self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=10)
        return code, time.monotonic() - start


def fetch(url, timeout=60):
    with urllib.request.urlopen(url, timeout=timeout) as answer:
        return answer.read()


def checked_votable(data, what):
    """The answer parsed by astropy with verify="exception", and clean under votlint."""
    table = parse_votable(io.BytesIO(data), verify="exception")
    path = os.path.join(work, "answer.vot")
    with open(path, "wb") as f:
        f.write(data)
    lint = subprocess.run(["stilts", "votlint", path], capture_output=True, text=True)
    if lint.returncode != 0 or lint.stdout.strip() or lint.stderr.strip():
        fail(f"votlint on {what}: {lint.stdout}{lint.stderr}")
    return table


def query_listing(ra, dec, radius):
    """zarnak-query's CSV of the cone: {id: row}."""
    out = subprocess.run([query_exe, "--catalog", sky, "--ra", repr(ra / 15.0), "--dec", repr(dec),
                          "--radius", repr(radius * 60.0), "--format", "csv"],
                         capture_output=True, text=True, check=True).stdout
    return {row["id"]: row for row in csv.DictReader(io.StringIO(out))}


def number(text):
    return float(text) if text not in ("", None) else None


def same_value(expected_text, got):
    expected = number(expected_text)
    if expected is None or got is None:
        return expected is None and (got is None or (isinstance(got, float) and math.isnan(got)))
    return abs(float(got) - expected) <= 1e-6 * max(1.0, abs(expected))


def compare_rows(what, expected, rows, columns):
    """rows: {id: {column: value}} from a client."""
    if set(rows) != set(expected):
        fail(f"{what}: {len(rows)} stars, zarnak-query lists {len(expected)}; "
             f"missing {sorted(set(expected) - set(rows))[:5]}, extra {sorted(set(rows) - set(expected))[:5]}")
        return
    for star, row in rows.items():
        for column in columns:
            if not same_value(expected[star][column], row[column]):
                fail(f"{what}: {star} {column} is {row[column]}, zarnak-query {expected[star][column]}")
                return


def masked(value):
    try:
        if value is None or getattr(value, "mask", False) is True:
            return None
    except Exception:
        pass
    return None if str(value) == "--" else value


server = Server()
columns = ["ra", "dec", "bmag", "rmag", "gsc", "field", "q", "dist"]
cones = [
    ("across 0 h", 0.2, 5.0, 3.0),
    ("across 0 h, west", 359.5, -20.0, 2.5),
    ("around the north pole", 40.0, 88.5, 4.0),
    ("around the south pole", 250.0, -89.2, 3.0),
    ("on the north pole", 0.0, 90.0, 2.0),
    ("of 180 degrees", 123.0, -45.0, 180.0),
    ("of half the sky", 300.0, 30.0, 90.0),
]
service = pyvo.dal.SCSService(server.url)
tested = 0
for name, ra, dec, radius in cones:
    expected = query_listing(ra, dec, radius)
    if not expected:
        fail(f"the cone {name} holds no star: a test of nothing")
    # pyvo, as a user asks.
    results = service.search(pos=(ra, dec), radius=radius)
    table = results.to_table()
    rows = {str(r["id"]): {c: masked(r[c]) for c in columns} for r in table}
    for c in ("gsc",):
        for row in rows.values():
            row[c] = None if row[c] is None else int(bool(row[c]))
    compare_rows(f"pyvo, the cone {name}", expected, rows, columns)
    for ucd in ("ID_MAIN", "POS_EQ_RA_MAIN", "POS_EQ_DEC_MAIN"):
        if sum(1 for f in results.votable.get_first_table().fields if f.ucd == ucd) != 1:
            fail(f"the cone {name}: not exactly one FIELD of UCD {ucd}")
    # The raw answer, through astropy's strict reading and votlint.
    data = fetch(f"{server.url}?RA={ra}&DEC={dec}&SR={radius}")
    checked_votable(data, f"the cone {name}")
    # STILTS cone.
    out = os.path.join(work, "stilts-cone.csv")
    subprocess.run(["stilts", "cone", f"serviceurl={server.url}", f"lon={ra}", f"lat={dec}",
                    f"radius={radius}", "verb=2", f"out={out}", "ofmt=csv"], check=True,
                   capture_output=True)
    with open(out) as f:
        rows = {r["id"]: r for r in csv.DictReader(f)}
    for row in rows.values():
        row["gsc"] = {"true": "1", "false": "0"}.get(row["gsc"], row["gsc"])
        for c in columns:
            row[c] = number(row[c])
    compare_rows(f"stilts cone, the cone {name}", expected, rows, columns)
    tested += len(expected)

# A tiny cone: one star, found around its own position.
some = query_listing(83.8, -5.4, 2.0)
star_id, star = sorted(some.items())[0]
tiny = service.search(pos=(float(star["ra"]), float(star["dec"])), radius=1e-6)
if [str(i) for i in tiny.to_table()["id"]] != [star_id]:
    fail(f"a cone of 0.0036 arcsec around {star_id} finds {list(tiny.to_table()['id'])}")

# STILTS coneskymatch: a list of positions, each matched through the service.
positions = [("p1", 0.1, 1.0), ("p2", 359.8, -3.0), ("p3", 10.0, 89.7), ("p4", 190.0, -89.6)]
radius = 1.5
listing = os.path.join(work, "positions.csv")
with open(listing, "w") as f:
    f.write("name,pra,pdec\n")
    for p in positions:
        f.write("%s,%r,%r\n" % p)
out = os.path.join(work, "coneskymatch.csv")
subprocess.run(["stilts", "coneskymatch", f"in={listing}", "ifmt=csv", "ra=pra", "dec=pdec",
                f"sr={radius}", f"serviceurl={server.url}", "find=all", "parallel=4",
                f"out={out}", "ofmt=csv"], check=True, capture_output=True)
with open(out) as f:
    matched = list(csv.DictReader(f))
for name, ra, dec in positions:
    expected = query_listing(ra, dec, radius)
    rows = {r["id"]: {c: number(r[c]) if c != "gsc" else
                      {"true": 1, "false": 0}.get(r[c]) for c in columns}
            for r in matched if r["name"] == name}
    # STILTS sends the positions rounded: the distances differ in the last digits.
    compare_rows(f"stilts coneskymatch, {name}", expected, rows, columns[:-1])

# SR=0: an empty table with every column; VERB=1: the positions alone.
empty = checked_votable(fetch(f"{server.url}?RA=10&DEC=10&SR=0"), "SR=0")
table = empty.get_first_table()
if len(table.array) != 0 or [f.name for f in table.fields] != ["id", "ra", "dec", "bmag", "rmag", "gsc", "field", "q", "dist"]:
    fail(f"SR=0: {len(table.array)} rows, columns {[f.name for f in table.fields]}")
brief = checked_votable(fetch(f"{server.url}?RA=0.2&DEC=5&SR=3&VERB=1"), "VERB=1").get_first_table()
if [f.name for f in brief.fields] != ["id", "ra", "dec", "dist"] or len(brief.array) != len(query_listing(0.2, 5.0, 3.0)):
    fail(f"VERB=1: columns {[f.name for f in brief.fields]}, {len(brief.array)} rows")

# Bad requests: the standard's error document, which pyvo raises as its query error.
bad = ["DEC=10&SR=1", "RA=10&SR=1", "RA=10&DEC=10", "RA=abc&DEC=10&SR=1", "RA=10&DEC=1e&SR=1",
       "RA=-1&DEC=10&SR=1", "RA=360.5&DEC=10&SR=1", "RA=10&DEC=-90.01&SR=1",
       "RA=10&DEC=10&SR=-0.5", "RA=10&DEC=10&SR=180.1", "RA=10&DEC=10&SR=nan",
       "RA=inf&DEC=10&SR=1", "RA=10&DEC=10&SR=", "RA=10&RA=11&DEC=10&SR=1",
       "RA=10&DEC=10&SR=1&VERB=4", "RA=10&DEC=10&SR=1&VERB=x", "RA=0x10&DEC=10&SR=1",
       "RA=%00&DEC=10&SR=1", "RA=1%3C%26&DEC=10&SR=1"]
for query in bad:
    data = fetch(f"{server.url}?{query}")
    table = checked_votable(data, f"the refused request {query}")
    errors = [i for i in table.resources[0].infos if i.name == "Error"]
    if len(errors) != 1 or not errors[0].value:
        fail(f"{query}: no INFO name=\"Error\" with a reason")
    if query.count("RA=") > 1:
        continue  # pyvo's parameters are a dict: it cannot send a parameter twice
    try:
        pyvo.dal.scs.SCSQuery(server.url, **dict(urllib.parse.parse_qsl(query, keep_blank_values=True))).execute()
        fail(f"{query}: pyvo took the answer without a query error")
    except pyvo.dal.DALQueryError:
        pass
# Other parameters are left alone, and names are read in any case.
ok = service.search(pos=(0.2, 5.0), radius=3.0, RESPONSEFORMAT="votable", CAT="x")
if len(ok) != len(query_listing(0.2, 5.0, 3.0)):
    fail("a request with other parameters does not answer the cone")
if len(checked_votable(fetch(f"{server.url}?ra=0.2&dec=5&sr=3"), "lower-case names").get_first_table().array) != len(ok):
    fail("lower-case parameter names are not read")

# The page and the availability.
page = fetch(server.url[: -len("/scs")] + "/").decode()
for text in ("sky &amp; 'one'", "24 of 24 zones", "60000 stars", "TOPCAT", "Aladin",
             f'pyvo.dal.SCSService("{server.url}")', "stilts cone"):
    if text not in page:
        fail(f"the service's page does not say {text!r}")
if "sky & 'one'" in page:
    fail("the service's page holds the folder's name unescaped")
if b"<vosi:available>true</vosi:available>" not in fetch(server.url[: -len("/scs")] + "/availability"):
    fail("/availability does not say the service is up")


def raw_exchange(data, timeout=15, hold=None):
    """Sends `data`, returns (seconds, answer) once the service closes the connection."""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", server.port), timeout=timeout) as s:
        if data:
            s.sendall(data)
        answer = b""
        while True:
            try:
                got = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not got:
                break
            answer += got
    return time.monotonic() - start, answer


# HTTP limits: a request line too long (414), a head too large (431), and heads under the limits
# answered, however many bytes they take; then a half-sent request cut off.
limit_cases = [
    ("a request line of 9 KB",
     b"GET /scs?RA=1&DEC=1&SR=1&X=" + b"a" * 9000 + b" HTTP/1.1\r\nHost: x\r\n\r\n", b"414"),
    ("a request head of 44 KB",
     b"GET / HTTP/1.1\r\n" + b"X-Filler: " + b"b" * 4000 + b"\r\n" +
     (b"X-More: " + b"c" * 4000 + b"\r\n") * 10 + b"\r\n", b"431"),
    ("a request head of 28 KB",
     b"GET / HTTP/1.1\r\nConnection: close\r\n" + (b"X-More: " + b"c" * 4000 + b"\r\n") * 7 +
     b"\r\n", b"200"),
    ("a request line of 8 KB and a head of 24 KB",
     b"GET /scs?RA=1&DEC=1&SR=0&X=" + b"a" * 8000 + b" HTTP/1.1\r\nConnection: close\r\n" +
     (b"X-More: " + b"c" * 4000 + b"\r\n") * 4 + b"\r\n", b"200"),
]
for what, request, status in limit_cases:
    _, answer = raw_exchange(request)
    if not answer.startswith(b"HTTP/1.1 " + status):
        fail(f"{what}: {answer[:40]!r}, not {status.decode()}")
seconds, answer = raw_exchange(b"GET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\nHost:", timeout=30)
if seconds > 8 or answer.startswith(b"HTTP/1.1 200"):
    fail(f"a half-sent request held its connection {seconds:.1f} s and got {answer[:20]!r}")



def head_of(size, close=True):
    """A request head of exactly `size` bytes: its line, then header lines of at most 4000."""
    head = b"GET / HTTP/1.1\r\n" + (b"Connection: close\r\n" if close else b"")
    left = size - len(head) - 2  # the header lines' bytes, before the blank line
    lines = [4000] * (left // 4000) + ([left % 4000] if left % 4000 else [])
    if lines and lines[-1] < 10:  # each line is at least "X-Fill: \r\n"
        lines[-2:] = [lines[-2] - 10, lines[-1] + 10]
    head += b"".join(b"X-Fill: " + b"f" * (n - 10) + b"\r\n" for n in lines) + b"\r\n"
    assert len(head) == size
    return head


# The head's size exactly at its limit and one byte past it; a header line past the library's
# own limit (8 KiB); and a kept-alive connection, whose limit counts each request's head anew.
for what, request, status in [
        ("a request head of 32 768 bytes", head_of(32768), b"200"),
        ("a request head of 32 769 bytes", head_of(32769), b"431"),
        ("a header line of 9 KB", b"GET / HTTP/1.1\r\nX-Long: " + b"l" * 9000 + b"\r\n\r\n", b"400")]:
    _, answer = raw_exchange(request)
    if not answer.startswith(b"HTTP/1.1 " + status):
        fail(f"{what}: {answer[:40]!r}, not {status.decode()}")
_, answer = raw_exchange(head_of(20000, close=False) + head_of(20000))
if answer.count(b"HTTP/1.1 200 OK\r\n") != 2:
    fail(f"two requests of 20 KB heads on one connection: {answer.count(b'HTTP/1.1 200')} answered")

# A head whose bytes come slowly, each long before any wait for a read would end, is cut off
# at the request's deadline (5 s), as a half-sent one is.
start = time.monotonic()
with socket.create_connection(("127.0.0.1", server.port), timeout=15) as s:
    s.sendall(b"GET / HTTP/1.1\r\n")
    answer = b""
    try:
        while time.monotonic() - start < 12:
            s.sendall(b"X-Slow: s\r\n")
            time.sleep(0.25)
    except (BrokenPipeError, ConnectionResetError):
        pass
    try:
        s.settimeout(3)
        answer = s.recv(1000)
    except (ConnectionResetError, socket.timeout):
        pass
seconds = time.monotonic() - start
if seconds > 9 or answer.startswith(b"HTTP/1.1 200"):
    fail(f"a head sent slowly held its connection {seconds:.1f} s and got {answer[:20]!r}")

# A kept-alive connection is let go 2 s after its last answer, and after 1000 requests.
with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
    s.sendall(b"GET /availability HTTP/1.1\r\n\r\n")
    answer, start = b"", None
    while True:
        got = s.recv(65536)
        if not got:
            break
        answer += got
        if start is None and b"</vosi:availability>" in answer:
            start = time.monotonic()
    idle = time.monotonic() - start
if answer.count(b"HTTP/1.1 200") != 1 or not 1.5 < idle < 4:
    fail(f"a kept-alive connection with nothing more to ask was closed after {idle:.1f} s")
_, answer = raw_exchange(b"GET /availability HTTP/1.1\r\n\r\n" * 1000)
answers = answer.split(b"HTTP/1.1 200 OK\r\n")[1:]
if len(answers) != 1000 or b"Connection: close" not in answers[-1] or \
        any(b"Connection: close" in a for a in answers[:-1]):
    fail(f"1000 requests on one connection: {len(answers)} answered, the last "
         f"{'with' if answers and b'Connection: close' in answers[-1] else 'without'} Connection: close")


def reader_of_nothing(port):
    """A connection asking a 180-degree cone (13 MB, past what the sockets hold) that reads its
    answer's first bytes only."""
    reader = socket.socket()
    reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
    reader.connect(("127.0.0.1", port))
    reader.sendall(b"GET /scs?RA=2&DEC=2&SR=180 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    reader.recv(1000)
    return reader


def log_lines(some_server, text):
    some_server.log.seek(0)
    return [line for line in some_server.log.read().splitlines() if text in line]


# A client that takes nothing of its answer is let go once the send timeout passes after its
# last byte was taken (here --send-timeout 5), and its search stops. Not under Wine, whose
# sockets take the whole answer from the server (the log counts every row written) and let the
# server see the client gone only later than the case waits: there the case says so.
if runner:
    print("not under Wine: a client that reads nothing of its answer is let go")
else:
    impatient = Server("--send-timeout", "5")
    with reader_of_nothing(impatient.port):
        start = time.monotonic()
        let_go = None
        while let_go is None and time.monotonic() - start < 20:
            time.sleep(0.1)
            for line in log_lines(impatient, '"GET /scs?RA=2&DEC=2&SR=180" 200 '):
                if "cut off: the client is gone" in line:
                    let_go = time.monotonic() - start
    if let_go is None or not 4.5 < let_go < 12:
        fail(f"a client that reads nothing of its answer was let go after {let_go} s")
    impatient.stop()

# By default (60 s) a client may stop reading for a while, as a notebook or a pipeline writing
# to a slow disk does, and still gets the whole table.
with reader_of_nothing(server.port) as reader:
    time.sleep(8)
    reader.settimeout(30)
    answer = b""
    while not answer.endswith(b"0\r\n\r\n"):
        got = reader.recv(1 << 20)
        if not got:
            break
        answer += got
start = time.monotonic()
while not log_lines(server, '"GET /scs?RA=2&DEC=2&SR=180" 200 ') and time.monotonic() - start < 5:
    time.sleep(0.1)
whole = log_lines(server, '"GET /scs?RA=2&DEC=2&SR=180" 200 ')
# Under Wine the answer's log line comes later than the case waits (as its cut does above): there
# the answer alone is checked.
if b"</VOTABLE>" not in answer or \
        (not runner and (len(whole) != 1 or "cut off" in whole[0])):
    fail(f"a client that paused 8 s got {len(answer)} bytes, and the log says {whole}")



def read_answers(s, limit=10):
    """The answers that come on `s`, as (status, headers, body), until the service closes the
    connection or 1 s passes without a byte; and whether it was closed."""
    s.settimeout(1)
    data, closed = b"", False
    while True:
        try:
            got = s.recv(65536)
        except socket.timeout:
            break
        except ConnectionResetError:
            closed = True
            break
        if not got:
            closed = True
            break
        data += got
    answers = []
    while data and len(answers) < limit:
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        status = int(lines[0].split(b" ")[1])
        headers = {k.strip().lower(): v.strip() for k, _, v in (line.partition(b":") for line in lines[1:])}
        if headers.get(b"transfer-encoding") == b"chunked":
            body = b""
            while True:
                size_line, _, rest = rest.partition(b"\r\n")
                size = int(size_line, 16)
                body, rest = body + rest[:size], rest[size + 2:]
                if size == 0:
                    break
        else:
            size = int(headers.get(b"content-length", b"0"))
            body, rest = rest[:size], rest[size:]
        answers.append((status, headers, body))
        data = rest
    return answers, closed


# Requests framed to smuggle another past a proxy, bodies the service does not read, requests
# it cannot read, the ways a client asks to close and the Host of a loopback service: the
# statuses answered on one connection, and whether the service closes it after the last (with
# the answer saying Connection: close), within a second rather than after the keep-alive 2 s.
h = b"Host: 127.0.0.1\r\n"
framing_cases = [
    ("Content-Length and Transfer-Encoding, a request in the body",
     b"GET /availability HTTP/1.1\r\n" + h + b"Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
     b"0\r\n\r\nGET /availability HTTP/1.1\r\n\r\n", [400], True),
    ("Transfer-Encoding and Content-Length, the other way round",
     b"GET /availability HTTP/1.1\r\n" + h + b"Transfer-Encoding: chunked\r\nContent-Length: 33\r\n\r\n"
     b"0\r\n\r\nGET /nothing HTTP/1.1\r\n\r\n", [400], True),
    ("a GET whose Content-Length body is a whole request",
     b"GET /availability HTTP/1.1\r\n" + h + b"Content-Length: 25\r\n\r\nGET /nothing HTTP/1.1\r\n\r\n",
     [400], True),
    ("a GET with a chunked body holding a request",
     b"GET /availability HTTP/1.1\r\n" + h + b"Transfer-Encoding: chunked\r\n\r\n"
     b"19\r\nGET /nothing HTTP/1.1\r\n\r\n\r\n0\r\n\r\n", [400], True),
    ("two Content-Lengths",
     b"GET /availability HTTP/1.1\r\n" + h + b"Content-Length: 0\r\nContent-Length: 5\r\n\r\nhello",
     [400], True),
    ("a POST with a body",
     b"POST /scs HTTP/1.1\r\n" + h + b"Content-Length: 25\r\n\r\nGET /nothing HTTP/1.1\r\n\r\n",
     [405], True),
    ("a request line that cannot be read, then header lines",
     b"GARBAGE\r\n" + h + b"Connection: close\r\nX-One: 1\r\n\r\n", [400], True),
    ("a request line that cannot be read, then a request",
     b"GARBAGE\r\n\r\nGET /availability HTTP/1.1\r\n\r\n", [400], True),
    ("Connection: Close, in capitals",
     b"GET /availability HTTP/1.1\r\nConnection: Close\r\n\r\nGET /availability HTTP/1.1\r\n\r\n",
     [200], True),
    ("Connection: keep-alive, close",
     b"GET /availability HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n"
     b"GET /availability HTTP/1.1\r\n\r\n", [200], True),
    ("a Host that names another server",
     b"GET /availability HTTP/1.1\r\nHost: attacker.example\r\n\r\n", [421], True),
    ("a Host that names another server, with the service's port",
     b"GET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\nHost: attacker.example:%d\r\n\r\n" % server.port,
     [421], True),
    ("a Host that looks like the loopback address",
     b"GET /availability HTTP/1.1\r\nHost: 127.0.0.1.attacker.example\r\n\r\n", [421], True),
    ("two Hosts", b"GET /availability HTTP/1.1\r\n" + h + h + b"\r\n", [400], True),
    # What is answered as before: an empty body, the loopback names, a path the service has not.
    ("Content-Length: 0, then a request that closes",
     b"GET /availability HTTP/1.1\r\n" + h + b"Content-Length: 0\r\n\r\n"
     b"GET /availability HTTP/1.1\r\nConnection: close\r\n\r\n", [200, 200], True),
    ("the loopback names as Host",
     b"GET /availability HTTP/1.1\r\nHost: localhost:8080\r\n\r\n"
     b"GET /availability HTTP/1.1\r\nHost: LOCALHOST.\r\n\r\n"
     b"GET /availability HTTP/1.1\r\nHost: 127.3.2.1\r\n\r\n"
     b"GET /availability HTTP/1.1\r\nHost: [::1]:80\r\nConnection: close\r\n\r\n",
     [200, 200, 200, 200], True),
    ("an unknown path, then a request",
     b"GET /nothing HTTP/1.1\r\n\r\nGET /availability HTTP/1.1\r\n\r\n", [404, 200], False),
]
for what, request, statuses, closes in framing_cases:
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(request)
        answers, closed = read_answers(s)
    got = [a[0] for a in answers]
    says_close = bool(answers) and answers[-1][1].get(b"connection") == b"close"
    if got != statuses or closed != closes or (closes and not says_close):
        fail(f"{what}: answered {got} (not {statuses}), the connection "
             f"{'closed' if closed else 'kept'}{' saying so' if says_close else ''}")
# Each of those answers' lines of the log names its client.
unnamed = [line for line in log_lines(server, "") if not line.startswith(("127.0.0.1 ", "zarnak-server:"))]
if unnamed:
    fail(f"lines of the access log without their client: {unnamed[:3]}")
if not log_lines(server, '127.0.0.1 (a request that cannot be read: "GARBAGE") 400'):
    fail("the access log has no line naming the client of a request that cannot be read")
if not log_lines(server, '"GET /availability" 400 refused: a request with both Content-Length and Transfer-Encoding'):
    fail("the access log does not say why a request with both framings was refused")



def refused_start(listen):
    """zarnak-server --listen LISTEN, expected to refuse to start: (the banner it printed if it
    started, then was stopped; its exit code; its standard error)."""
    started = subprocess.Popen(runner + [server_exe, "--catalog", sky, "--listen", listen],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True)
    banner = started.stdout.readline()  # the banner of one that starts, or nothing as it ends
    if banner:
        os.killpg(started.pid, signal.SIGINT if runner else signal.SIGTERM)
    _, error = started.communicate(timeout=30)
    return banner.strip(), started.returncode, error.strip()


# A port another server holds is refused at the start, naming it; the first server answers on.
# --listen: an IPv6 address out of brackets is refused with the way to write it, and so are a
# missing port and one out of range.
for listen, code, message in [
        (f"127.0.0.1:{server.port}", 1, f"port {server.port}: the port is in use"),
        ("::1:0", 2, "goes in brackets, as [::1]:8080"), ("::1", 2, "goes in brackets, as [::1]:8080"),
        ("127.0.0.1:", 2, "HOST:PORT"), ("127.0.0.1:65536", 2, "0 to 65535")]:
    banner, got_code, error = refused_start(listen)
    if banner or got_code != code or message not in error:
        fail(f"--listen {listen}: exit code {got_code}, {banner!r} {error!r}")
if b"<vosi:available>true" not in fetch(server.url[: -len("/scs")] + "/availability"):
    fail("the first server does not answer after a second one tried its port")
# In brackets, a loopback service on ::1 (where the system has IPv6).
if socket.has_ipv6:
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        has_v6 = True
    except OSError:
        has_v6 = False
    if has_v6:
        v6 = subprocess.Popen(runner + [server_exe, "--catalog", sky, "--listen", "[::1]:0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              start_new_session=True)
        line = v6.stdout.readline()
        if " at http://[::1]:" not in line:
            fail(f"--listen [::1]:0 does not start: {line!r}")
        else:
            v6_url = line.strip().rsplit(" ", 1)[1]
            if b"<vosi:available>true" not in fetch(v6_url[: -len("/scs")] + "/availability"):
                fail("a service on [::1] does not answer with its Host [::1]:PORT")
        if runner:
            os.killpg(v6.pid, signal.SIGINT)
        else:
            v6.terminate()
        v6.wait(timeout=10)

# SIGHUP (a POSIX signal: not under Wine) leaves the service serving.
if not runner:
    server.process.send_signal(signal.SIGHUP)
    time.sleep(0.3)
    if server.process.poll() is not None or b"<vosi:available>true" not in fetch(server.url[: -len("/scs")] + "/availability"):
        fail(f"SIGHUP ended the service (exit code {server.process.poll()})")

# Slow clients by the thousand hold no worker: 1100 connections (past the 1024 that may wait at
# once) sending their heads a byte at a time, round after round, and meanwhile a normal request
# on a new connection every half second, each answered within a second. Bounded: 1100 sockets
# on loopback for at most 6 s.
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
slow_count = 1100
if hard != resource.RLIM_INFINITY and hard < slow_count + 200:
    print(f"the slow clients' load: skipped, {hard} open files at most")
else:
    wanted = 4096 if hard == resource.RLIM_INFINITY else min(hard, 4096)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, wanted), hard))
    trickle = b"GET /scs?RA=1&DEC=1&SR=1 HTTP/1.1\r\nX-Slow: " + b"s" * 200
    slow = []
    for i in range(slow_count):
        s = socket.create_connection(("127.0.0.1", server.port))
        s.setblocking(False)
        slow.append(s)
    latencies, cut = [], set()
    start = time.monotonic()
    sent = 0
    next_probe = start + 0.5
    while time.monotonic() - start < 5 and sent < len(trickle):
        for i, s in enumerate(slow):
            if i in cut:
                continue
            try:
                s.send(trickle[sent:sent + 1])
            except (BlockingIOError, BrokenPipeError, ConnectionResetError):
                cut.add(i)
        sent += 1
        if time.monotonic() >= next_probe:
            asked = time.monotonic()
            try:
                fetch(server.url[: -len("/scs")] + "/availability", timeout=10)
                latencies.append(time.monotonic() - asked)
            except OSError:
                latencies.append(float("inf"))
            next_probe = time.monotonic() + 0.5
        time.sleep(0.05)
    for i, s in enumerate(slow):
        try:
            answer = s.recv(1000)
            if answer == b"" or answer.startswith(b"HTTP/1.1 503"):
                cut.add(i)
        except BlockingIOError:
            pass
        except OSError:
            cut.add(i)
    for s in slow:
        s.close()
    if len(latencies) < 5 or max(latencies) > 1.0:
        fail(f"normal requests beside {slow_count} slow clients took {[round(l, 3) for l in latencies]} s")
    if len(cut) < slow_count - 1024:
        fail(f"{slow_count} slow clients: {len(cut)} were closed, not the {slow_count - 1024} past the limit")
    if b"<vosi:available>true" not in fetch(server.url[: -len("/scs")] + "/availability"):
        fail("the service does not answer after the slow clients")

# The row limit: the answer is cut and says so.
limited = Server("--max-rows", "7")
many = len(query_listing(0.2, 5.0, 3.0))
cut = pyvo.dal.SCSService(limited.url).search(pos=(0.2, 5.0), radius=3.0)
status = [i.value for i in cut.votable.resources[0].infos if i.name == "QUERY_STATUS"]
if len(cut) != 7 or status != ["OVERFLOW"]:
    fail(f"--max-rows 7 on a cone of {many} stars: pyvo reads {len(cut)} rows, QUERY_STATUS {status}")
data = fetch(f"{limited.url}?RA=0.2&DEC=5&SR=3")
infos = checked_votable(data, "the cut answer").resources[0].infos
if not any(i.name == "QUERY_STATUS" and i.value == "OVERFLOW" for i in infos):
    fail("the cut answer has no QUERY_STATUS OVERFLOW")
exact = Server("--max-rows", str(many))
whole = fetch(f"{exact.url}?RA=0.2&DEC=5&SR=3")
if b"OVERFLOW" in whole or len(checked_votable(whole, "a whole answer at the limit").get_first_table().array) != many:
    fail("an answer of exactly --max-rows rows is called cut")
for s in (limited, exact):
    s.stop()

# The stop: a stalled connection and a 180-degree cone whose reader reads slowly, then SIGTERM.
stalled = socket.create_connection(("127.0.0.1", server.port))
stalled.sendall(b"GET /scs?RA=1")
slow = socket.create_connection(("127.0.0.1", server.port))
slow.sendall(b"GET /scs?RA=1&DEC=1&SR=180 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
slow.recv(1000)
time.sleep(0.3)
code, seconds = server.stop()
if code != 0 or seconds > 1.5:
    fail(f"SIGTERM with requests in flight: exit code {code} after {seconds:.2f} s")
stalled.close()
slow.close()
server.log.seek(0)
log = server.log.read()
if f'"GET /scs?RA=0.2&DEC=5&SR=3" 200 {many} rows' not in log.replace("5.0", "5").replace("3.0", "3"):
    fail("the access log has no line for a cone")
# A refused request's line says why; each head over the size has one line, and the library's
# reading of it none.
if '"GET /scs?RA=abc&DEC=10&SR=1" 200 refused: RA is not a decimal number' not in log:
    fail("the access log has no line for a refused request, with its reason")
if log.count("(a request head over the size) 431\n") != 2 or '" 431' in log:
    fail("the access log does not have one line for each of the two heads over the size")

if failures:
    print(f"{len(failures)} failures", file=sys.stderr)
    sys.exit(1)
print(f"zarnak-server: {len(cones)} cones ({tested} stars) the same through pyvo, stilts cone and "
      f"zarnak-query; coneskymatch, SR=0, VERB=1, {len(bad)} refused requests, the HTTP limits, "
      "OVERFLOW and the stop on SIGTERM as they should be")
