"""Ctrl+C: SIGINT sent to the test's own process during a long pass over the large catalogue
ends the search with KeyboardInterrupt within a fraction of a second, its threads joined, and
the catalogue searches on afterwards."""

import gc
import os
import signal
import threading
import time

import numpy as np
import pytest

ANSWER_WITHIN = 1.0  # seconds from the signal to the KeyboardInterrupt, on a loaded machine too
SIGNAL_AFTER = 0.1


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


def many_targets():
    rng = np.random.default_rng(3)
    n = 100_000
    return rng.uniform(0, 360, n), np.degrees(np.arcsin(rng.uniform(-1, 1, n)))


def whole_sky_zone_by_zone(catalog):
    for _ in catalog.iter_box(0, 360, -90, 90, as_array=True):
        time.sleep(0.01)


PASSES = [
    pytest.param(lambda c: c.cone(0, 0, 180, as_array=True), id="whole-sky cone"),
    pytest.param(lambda c: c.box(0, 360, -90, 90), id="whole-sky box"),
    pytest.param(lambda c: c.box(0, 360, -90, 90, sort="rmag", as_array=True),
                 id="whole sky sorted"),
    pytest.param(lambda c: c.match(*many_targets(), 0.2, as_array=True), id="cross-match"),
    pytest.param(whole_sky_zone_by_zone, id="zone by zone"),
    pytest.param(lambda c: list(c.iter_cone(0, 0, 180)), id="zone by zone into Tables"),
]


@pytest.mark.parametrize("long_pass", PASSES)
def test_ctrl_c_stops_a_long_pass_at_once(large_sky, long_pass):
    threads = threads_of_this_process()
    sent = {}

    def interrupt():
        sent["at"] = time.perf_counter()
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(SIGNAL_AFTER, interrupt)
    started = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            long_pass(large_sky)
        answered = time.perf_counter() - sent["at"]
    finally:
        timer.cancel()
        timer.join()
    assert sent["at"] - started >= SIGNAL_AFTER
    assert answered < ANSWER_WITHIN, answered
    gc.collect()
    assert threads_of_this_process() == threads
    assert len(large_sky.cone(83.8, -5.4, 0.1, as_array=True)) > 0


def test_a_signal_handler_that_does_not_raise_lets_the_search_finish(large_sky):
    calls = []
    previous = signal.signal(signal.SIGINT, lambda number, frame: calls.append(number))
    timer = threading.Timer(SIGNAL_AFTER, os.kill, (os.getpid(), signal.SIGINT))
    try:
        timer.start()
        stars = large_sky.box(0, 360, -90, 90, sort="rmag", as_array=True)
    finally:
        timer.join()
        signal.signal(signal.SIGINT, previous)
    assert calls == [signal.SIGINT]
    assert len(stars) == len(large_sky)
