#!/usr/bin/python3
"""SAMP peers for the tests: a real hub (astropy's SAMPHubServer) with recording clients
(astropy's SAMPIntegratedClient), and three hubs that are not: one that answers garbage, one
that never answers, and one that trickles its answer. Every peer listens on 127.0.0.1 only and writes a lockfile of its own, so a
test points a program at it with SAMP_HUB=std-lockurl:file://WORK/lockfile and no other SAMP
program on the desktop is touched.

  samp_peer.py hub WORK [--client NAME[:REPLY]]... [--files]
  samp_peer.py garbage WORK [--kind text|html|deep|wrongtype|fault] [--files]
  samp_peer.py silent WORK [--files]
  samp_peer.py trickle WORK [--kind headers|body] [--files]

The protocol is JSON, one object a line. On standard output the peer first writes

  {"event": "ready", "samp_hub": "std-lockurl:file:///...", "lockfile": "...",
   "clients": {"NAME": "CLIENT-ID", ...}}

and then, for hub, one line for everything that happens:

  {"event": "message", "client": NAME, "kind": "call" | "notification", "sender": ID,
   "sender_name": SAMP.NAME, "mtype": MTYPE, "params": {...},
   "rows": [[...], ...]}              (table.load.votable only: the table at params["url"] as
                                        astropy reads it, or "read_error": TEXT)
  {"event": "sent", "cmd": ..., "recipients": [...]}     a command's message went out
  {"event": "reply", "response": {...}}                    the reply to a "call" command
  {"event": "clients", "clients": [{"id": ID, "name": NAME}, ...]}
  {"event": "table", "rows": [[...], ...], "name": TABLE-NAME, "columns": [NAME, ...]}
                                        or {"event": "table", "error": TEXT}
  {"event": "shutdown"}                                    the hub stopped
  {"event": "error", "error": TEXT}                        a command failed

Each client of --client subscribes to table.load.votable, table.highlight.row and
table.select.rowList, and replies to calls as REPLY says: "ok" (the default: a
table.load.votable is read first, and answered samp.error when it cannot be read), "error"
(samp.error, "refused by the test"), "silent" (never replies), "count" (as "ok", but the
message's line has "row_count": N instead of the rows, for big tables), "dead" (registered and
subscribed to table.load.votable, with a callback address where nothing listens: a client that
was killed without unregistering).

The trickling hub answers each call with its status line and then a header line (headers) or a
byte of a body of a fault (body) every 0.4 s, for a minute before the rest.

Commands on standard input (garbage, silent and trickle take only "quit"):

  {"cmd": "highlight", "from": NAME, "to": NAME|ID|"*", "table_id": ..., "url": ..., "row": N}
  {"cmd": "select", "from": NAME, "to": NAME|ID|"*", "table_id": ..., "url": ...,
   "rows": [N, ...]}
      table.highlight.row / table.select.rowList as notifications ("*": to every client)
  {"cmd": "call", "from": NAME, "to": NAME|ID, "mtype": ..., "params": {...}}
      a call, waited for (callAndWait, 10 s)
  {"cmd": "clients"}        every registered client with its samp.name
  {"cmd": "read", "url": URL}   the table at URL, read with astropy
  {"cmd": "shutdown"}       the hub stops (samp.hub.event.shutdown to every client)
  {"cmd": "quit"}           everything stops; also at the end of standard input

The rows of a table are lists of JSON values: numbers, strings, null for a masked value.
A client NAME is matched to samp.name without case.

With --files the lines go through two files of WORK instead of standard output and input, for
a test that cannot hold the peer's pipes (a Windows program under Wine starting this Linux one):
the peer appends its lines to WORK/events and reads the commands appended to WORK/commands (it
makes both, empty, before its first line); what it would write on standard error goes to
WORK/peer.log. It stops at "quit", or ten minutes after it started, and then writes
{"event": "stopped"}.
"""
import argparse
import http.server
import json
import math
import os
import socket
import sys
import threading
import time
import urllib.request
import warnings

warnings.simplefilter("ignore")
# astropy's log goes to standard output, which is the protocol's: only its warnings, on stderr.
from astropy import log  # noqa: E402

log.setLevel("WARNING")
for handler in list(log.handlers):
    log.removeHandler(handler)
log.addHandler(__import__("logging").StreamHandler(sys.stderr))

output_lock = threading.Lock()
# The protocol's two directions: standard output and input, or two files (--files).
channel_out = sys.stdout
channel_in = sys.stdin
FILES_LIFETIME = 600  # seconds


def emit(**record):
    with output_lock:
        channel_out.write(json.dumps(record) + "\n")
        channel_out.flush()


def appended_lines(path, deadline):
    """The lines appended to the file at `path`, as they come, until `deadline`."""
    pending = b""
    with open(path, "rb") as f:
        while time.monotonic() < deadline:
            chunk = f.read()
            if not chunk:
                time.sleep(0.02)
                continue
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                yield line.decode("utf-8", "replace")


def use_files(work):
    """--files: the protocol through WORK/events and WORK/commands."""
    global channel_out, channel_in
    logged = open(os.path.join(work, "peer.log"), "w", buffering=1)
    sys.stdout = sys.stderr = logged
    for handler in list(log.handlers):
        log.removeHandler(handler)
    log.addHandler(__import__("logging").StreamHandler(logged))
    commands = os.path.join(work, "commands")
    open(commands, "ab").close()
    channel_out = open(os.path.join(work, "events"), "a", encoding="utf-8", newline="\n")
    channel_in = appended_lines(commands, time.monotonic() + FILES_LIFETIME)


def lockfile_url(path):
    return "std-lockurl:" + "file://" + urllib.request.pathname2url(os.path.abspath(path))


def write_lockfile(work, url):
    """A lockfile as a hub writes one: private to the user, as the standard profile asks."""
    path = os.path.join(work, "lockfile")
    with open(path, "w") as f:
        f.write("# a hub of the tests\n")
        f.write("samp.secret=secret-of-the-test\n")
        f.write(f"samp.hub.xmlrpc.url={url}\n")
        f.write("samp.profile.version=1.3\n")
    os.chmod(path, 0o600)
    return path


def jsonable(value):
    import numpy
    if value is None or value is numpy.ma.masked:
        return None
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    if isinstance(value, numpy.generic):
        value = value.item()
    if isinstance(value, float) and math.isnan(value):
        return None
    return value


def read_votable(url):
    """The first table of the VOTable at `url`, as astropy reads it."""
    import io
    from astropy.io.votable import parse
    with urllib.request.urlopen(url, timeout=30) as stream:
        votable = parse(io.BytesIO(stream.read()))
    return votable.get_first_table()


def table_rows(table):
    table = table.to_table()
    return [[jsonable(row[name]) for name in table.colnames] for row in table]


def read_table(url, plain=True):
    """The rows of the first table of the VOTable at `url`, as astropy reads them (their number
    only when not `plain`)."""
    table = read_votable(url)
    return table_rows(table) if plain else len(table.array)


def wait_for_quit():
    for line in channel_in:
        try:
            if json.loads(line).get("cmd") == "quit":
                return
        except ValueError:
            pass


# --- the real hub and its recording clients ---------------------------------------------------

class Peer:
    SUBSCRIPTIONS = ("table.load.votable", "table.highlight.row", "table.select.rowList")

    def __init__(self, work, clients):
        from astropy.samp import SAMPHubServer, SAMPIntegratedClient
        self.hub = SAMPHubServer(addr="127.0.0.1", lockfile=os.path.join(work, "lockfile"),
                                 web_profile=False, label="zarnak tests")
        self.hub.start()
        self.lockfile = os.path.join(work, "lockfile")
        self.clients = {}
        self.dead = []
        for spec in clients:
            name, _, reply = spec.partition(":")
            if reply == "dead":
                self.dead.append(self.dead_client(name))
                continue
            client = SAMPIntegratedClient(name=name, description="a recording client of the tests",
                                          addr="127.0.0.1")
            client.connect(hub_params=self.hub.params)
            for mtype in self.SUBSCRIPTIONS:
                client.bind_receive_call(mtype, self.on_call(name, client, reply or "ok"))
                client.bind_receive_notification(mtype, self.on_notification(name, client))
            self.clients[name] = client

    def dead_client(self, name):
        from astropy.samp import SAMPHubProxy
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            port = unused.getsockname()[1]
        proxy = SAMPHubProxy()
        proxy.connect(hub=self.hub)
        key = proxy.register(self.hub.params["samp.secret"])["samp.private-key"]
        proxy.declare_metadata(key, {"samp.name": name})
        proxy.set_xmlrpc_callback(key, f"http://127.0.0.1:{port}/")
        proxy.declare_subscriptions(key, {"table.load.votable": {}})
        return proxy

    def sender_name(self, client, sender):
        try:
            return client.get_metadata(sender).get("samp.name", "")
        except Exception:
            return ""

    def record(self, name, client, kind, sender, mtype, params, count=False):
        record = dict(event="message", client=name, kind=kind, sender=sender,
                      sender_name=self.sender_name(client, sender), mtype=mtype, params=params)
        if mtype == "table.load.votable":
            try:
                rows = read_table(params.get("url", ""), plain=not count)
                record["row_count" if count else "rows"] = rows
            except Exception as error:
                record["read_error"] = f"{type(error).__name__}: {error}"
        emit(**record)
        return record

    def on_call(self, name, client, reply):
        def receive(private_key, sender, msg_id, mtype, params, extra):
            if reply == "error":
                self.record(name, client, "call", sender, mtype, params)
                client.reply(msg_id, {"samp.status": "samp.error",
                                      "samp.error": {"samp.errortxt": "refused by the test"}})
                return
            record = self.record(name, client, "call", sender, mtype, params, reply == "count")
            if reply == "silent":
                return
            if "read_error" in record:
                client.reply(msg_id, {"samp.status": "samp.error",
                                      "samp.error": {"samp.errortxt": record["read_error"]}})
            else:
                client.reply(msg_id, {"samp.status": "samp.ok", "samp.result": {}})
        return receive

    def on_notification(self, name, client):
        def receive(private_key, sender, mtype, params, extra):
            self.record(name, client, "notification", sender, mtype, params)
        return receive

    def registered(self):
        anyone = next(iter(self.clients.values()))
        ids = anyone.get_registered_clients() + [anyone.get_public_id()]
        return [dict(id=i, name=anyone.get_metadata(i).get("samp.name", "")) for i in ids]

    def resolve(self, target):
        for client in self.registered():
            if client["name"].lower() == target.lower() or client["id"] == target:
                return client["id"]
        raise ValueError(f"no client {target!r}")

    def command(self, cmd):
        what = cmd.get("cmd")
        if what == "quit":
            return False
        if what in ("highlight", "select"):
            sender = self.clients[cmd["from"]]
            params = {"table-id": cmd.get("table_id", ""), "url": cmd.get("url", "")}
            if what == "highlight":
                message = {"samp.mtype": "table.highlight.row", "samp.params": params}
                params["row"] = str(cmd["row"])
            else:
                message = {"samp.mtype": "table.select.rowList", "samp.params": params}
                params["row-list"] = [str(r) for r in cmd["rows"]]
            if cmd.get("to", "*") == "*":
                recipients = sender.notify_all(message)
            else:
                recipient = self.resolve(cmd["to"])
                sender.notify(recipient, message)
                recipients = [recipient]
            emit(event="sent", cmd=what, recipients=list(recipients))
        elif what == "call":
            sender = self.clients[cmd["from"]]
            message = {"samp.mtype": cmd["mtype"], "samp.params": cmd.get("params", {})}
            response = sender.call_and_wait(self.resolve(cmd["to"]), message, "10")
            emit(event="reply", response=response)
        elif what == "clients":
            emit(event="clients", clients=self.registered())
        elif what == "read":
            try:
                table = read_votable(cmd["url"])
                emit(event="table", rows=table_rows(table), name=table.name,
                     columns=[field.name for field in table.fields])
            except Exception as error:
                emit(event="table", error=f"{type(error).__name__}: {error}")
        elif what == "shutdown":
            for client in self.clients.values():
                try:
                    client.disconnect()
                except Exception:
                    pass
            self.clients = {}
            self.hub.stop()
            emit(event="shutdown")
        else:
            emit(event="error", error=f"unknown command {what!r}")
        return True

    def run(self):
        emit(event="ready", samp_hub=lockfile_url(self.lockfile), lockfile=self.lockfile,
             clients={name: c.get_public_id() for name, c in self.clients.items()})
        try:
            for line in channel_in:
                if not line.strip():
                    continue
                try:
                    if not self.command(json.loads(line)):
                        break
                except Exception as error:
                    emit(event="error", error=f"{type(error).__name__}: {error}")
        finally:
            self.stop()

    def stop(self):
        for client in self.clients.values():
            try:
                client.disconnect()
            except Exception:
                pass
        if self.hub.is_running:
            self.hub.stop()


# --- a hub that answers garbage ---------------------------------------------------------------

GARBAGE = {
    "text": b"this is not XML-RPC at all\n",
    "html": b"<html><body><h1>It works!</h1></body></html>\n",
    "deep": (b"<?xml version='1.0'?><methodResponse><params><param><value>" +
             b"<array><data><value>" * 5000 + b"x" + b"</value></data></array>" * 5000 +
             b"</value></param></params></methodResponse>\n"),
    "wrongtype": (b"<?xml version='1.0'?><methodResponse><params><param><value><array><data>"
                  b"<value>c1</value></data></array></value></param></params>"
                  b"</methodResponse>\n"),
    "fault": (b"<?xml version='1.0'?><methodResponse><fault><value><struct>"
              b"<member><name>faultCode</name><value><int>1</int></value></member>"
              b"<member><name>faultString</name><value>the test's hub refuses</value></member>"
              b"</struct></value></fault></methodResponse>\n"),
}


def garbage_hub(work, kind):
    body = GARBAGE[kind]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            self.rfile.read(length)
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    path = write_lockfile(work, f"http://127.0.0.1:{server.server_address[1]}/xmlrpc")
    emit(event="ready", samp_hub=lockfile_url(path), lockfile=path, clients={})
    wait_for_quit()
    server.shutdown()


# --- hubs that take connections and hold them -----------------------------------------------

def holding_hub(work, take):
    """A hub's listener on 127.0.0.1 and its lockfile; each connection accepted is handed to
    `take`, until "quit"."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)

    def accept():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            take(connection)

    threading.Thread(target=accept, daemon=True).start()
    path = write_lockfile(work, f"http://127.0.0.1:{listener.getsockname()[1]}/xmlrpc")
    emit(event="ready", samp_hub=lockfile_url(path), lockfile=path, clients={})
    wait_for_quit()
    listener.close()


def silent_hub(work):
    held = []
    holding_hub(work, held.append)  # kept open, never read, never answered


TRICKLE_GAP = 0.4  # seconds between the pieces of an answer
TRICKLE_HOLD = 60  # seconds that an answer takes


def trickle_hub(work, kind):
    """A hub that answers a header line (kind "headers") or a byte of the body ("body") at a
    time."""
    fault = GARBAGE["fault"]

    def answer(connection):
        with connection:
            try:
                connection.recv(65536)  # the call, or its start: its bytes do not matter
                connection.sendall(b"HTTP/1.1 200 OK\r\n")
                end = time.monotonic() + TRICKLE_HOLD
                if kind == "headers":
                    line = 0
                    while time.monotonic() < end:
                        connection.sendall(f"X-Trickle-{line}: {line}\r\n".encode())
                        line += 1
                        time.sleep(TRICKLE_GAP)
                connection.sendall(b"Content-Type: text/xml\r\nConnection: close\r\n"
                                   + f"Content-Length: {len(fault)}\r\n\r\n".encode())
                sent = 0
                while kind == "body" and sent < len(fault) - 1 and time.monotonic() < end:
                    connection.sendall(fault[sent:sent + 1])
                    sent += 1
                    time.sleep(TRICKLE_GAP)
                connection.sendall(fault[sent:])
            except OSError:
                pass  # the caller gave up

    holding_hub(work, lambda connection: threading.Thread(
        target=answer, args=(connection,), daemon=True).start())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["hub", "garbage", "silent", "trickle"])
    parser.add_argument("work")
    parser.add_argument("--client", action="append", default=[])
    parser.add_argument("--kind", choices=sorted(GARBAGE) + ["headers", "body"], default="text")
    parser.add_argument("--files", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.files:
        use_files(args.work)
    try:
        if args.mode == "hub":
            Peer(args.work, args.client).run()
        elif args.mode == "garbage":
            garbage_hub(args.work, args.kind)
        elif args.mode == "trickle":
            trickle_hub(args.work, args.kind)
        else:
            silent_hub(args.work)
    finally:
        if args.files:
            emit(event="stopped")


if __name__ == "__main__":
    main()
