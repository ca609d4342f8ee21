#!/usr/bin/python3
"""zarnak-server gives its memory back after a burst of large answers: six rounds of sixteen
cones of 40 degrees at once (some 60 MB of VOTable each, read as fast as the sockets go) between
cones of 1', on a sample catalogue of 4 million stars; once the last answer is read, the
server's resident memory must come back to within 100 MB of what it was idle, within 3 s.
Bounded: 96 large and 60 small cones on loopback, some 6 GB of answers in all. Linux only (it
reads the server's /proc/PID/status).

  server_memory_test.py SERVER SAMPLE WORK
"""
import os
import socket
import subprocess
import sys
import threading
import time

server_exe, sample_exe, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
sky = os.path.join(work, "sky")
if not os.path.exists(os.path.join(sky, "zone1725.acc")):
    subprocess.run([sample_exe, sky, "--stars", "4000000", "--seed", "5"], check=True,
                   stderr=subprocess.DEVNULL)

BOUND_MB = 100
server = subprocess.Popen([server_exe, "--catalog", sky, "--listen", "127.0.0.1:0"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
line = server.stdout.readline()
if " at http://127.0.0.1:" not in line:
    raise SystemExit(f"zarnak-server did not start: {line!r}")
port = int(line.strip().rsplit(":", 1)[1].split("/")[0])


def resident_mb():
    with open(f"/proc/{server.pid}/status") as status:
        for field in status:
            if field.startswith("VmRSS:"):
                return int(field.split()[1]) / 1024
    raise SystemExit("no VmRSS in the server's status")


def cone(ra, dec, radius, verb, sizes):
    """Asks a cone and reads its answer whole; its size goes to `sizes`, or 0 if it was cut."""
    with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
        s.sendall(f"GET /scs?RA={ra}&DEC={dec}&SR={radius}&VERB={verb} HTTP/1.1\r\n"
                  "Host: 127.0.0.1\r\nConnection: close\r\n\r\n".encode())
        buffer, size, tail = bytearray(1 << 20), 0, b""
        while True:
            got = s.recv_into(buffer)
            if not got:
                break
            size += got
            tail = (tail + bytes(buffer[:got]))[-32:]
    sizes.append(size if b"</VOTABLE>" in tail and tail.endswith(b"0\r\n\r\n") else 0)


failures = []
small = []
for i in range(10):
    cone(10 * i, 5, 1 / 60, 3, small)
time.sleep(0.5)
idle = resident_mb()
rounds = []
for r in range(6):
    large = []
    threads = [threading.Thread(target=cone, args=(37 * i % 360, 13 * i % 120 - 60, 40, 1, large))
               for i in range(16)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if min(large) == 0:
        failures.append(f"round {r}: {large.count(0)} of the large answers were cut")
    for i in range(10):
        cone(17 * i + r, -20, 1 / 60, 3, small)
    rounds.append(resident_mb())
start = time.monotonic()
after = resident_mb()
while after > idle + BOUND_MB and time.monotonic() - start < 3:
    time.sleep(0.1)
    after = resident_mb()
if after > idle + BOUND_MB:
    failures.append(f"{after:.0f} MB resident 3 s after the burst, {idle:.0f} MB idle: more than "
                    f"{BOUND_MB} MB kept (after each round: {[round(m) for m in rounds]} MB)")
if min(small) == 0:
    failures.append(f"{small.count(0)} of the small answers were cut")
server.terminate()
server.wait(timeout=10)
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
if failures:
    sys.exit(1)
print(f"zarnak-server: {idle:.0f} MB idle, {[round(m) for m in rounds]} MB after each round of "
      f"16 large answers ({sum(large) / len(large) / 1e6:.0f} MB each), {after:.0f} MB after")
