"""Ctrl-C during a burst that waits for a trigger that never comes: the burst gives up, the
unit is closed and KeyboardInterrupt is raised; another open unit goes on."""

import json
import os
import signal
import subprocess
import sys
import time

from conftest import bench, unit

# Prints its thread count right before the burst (which runs on a thread of its own), then
# what it found after the interrupt, as JSON.
CHILD = """
import json, os, sys
import spectro
spectro.simulate(json.loads(sys.argv[1]))
waiting = spectro.open(serial="WAITING")
other = spectro.open(serial="OTHER")
waiting.trigger_mode = 1
print(len(os.listdir("/proc/self/task")), flush=True)
try:
    waiting.burst(100000)
    print(json.dumps({"interrupted": False}), flush=True)
except KeyboardInterrupt:
    reopened = spectro.open(serial="WAITING")
    print(json.dumps({"interrupted": True, "closed": waiting.closed,
                      "other_pixels": other.spectrum().size, "pixels": other.pixels,
                      "reopened": reopened.serial}), flush=True)
"""


def threads_of(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


def test_ctrl_c_gives_up_a_burst_waiting_for_its_trigger():
    units = bench(unit("HR2000+", "WAITING"), unit("STS", "OTHER"), trigger=None)
    child = subprocess.Popen([sys.executable, "-c", CHILD, json.dumps(units)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        before_burst = int(child.stdout.readline())
        # The burst has started once its thread is there; it then waits for ever.
        while threads_of(child.pid) <= before_burst:
            assert child.poll() is None, child.stderr.read()
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
    assert child.returncode == 0, err
    report = json.loads(out)
    assert report == {"interrupted": True, "closed": True, "other_pixels": report["pixels"],
                      "pixels": 1024, "reopened": "WAITING"}
