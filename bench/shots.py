#!/usr/bin/env python3
"""Whole-shot figures of the performance table, each next to a baseline measured in the same
run: quillfen-sim and quillfen (under quillfen-usbemu) run as a lab runs them, in a scratch
folder, and are judged from their status lines, files and resource use.

usage: shots.py BUILD_DIR   (the build folder that holds app/, sim/ and bench/)
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import h5py

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench")
SIM = os.path.join(BUILD, "sim", "quillfen-sim")
USBEMU = os.path.join(BUILD, "sim", "quillfen-usbemu")
QUILLFEN = os.path.join(BUILD, "app", "quillfen")
WAKE = os.path.join(BUILD, "bench", "quillfen-bench-wake")
# Without CAP_SYS_NICE (root keeps it otherwise) the acquisition threads are refused their
# real-time priority and take their nice step instead.
WITHOUT_REALTIME = ["setpriv", "--bounding-set=-sys_nice", "--"]

rows = []


def row(figure, value, baseline, baseline_value, ratio, target):
    rows.append((figure, value, baseline, baseline_value, ratio, target))


def write_json(folder, name, value):
    with open(os.path.join(folder, name), "w") as out:
        json.dump(value, out)


def run(folder, command, bench=None):
    """Runs a program in the folder; returns its statuses, its resource use and its exit."""
    environment = dict(os.environ)
    if bench is not None:
        environment["QUILLFEN_SIM_BENCH"] = os.path.join(folder, bench)
    with open(os.path.join(folder, "out.txt"), "w") as out, \
            open(os.path.join(folder, "err.txt"), "w") as err:
        process = subprocess.Popen(command, cwd=folder, env=environment, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    statuses = []
    with open(os.path.join(folder, "err.txt")) as err:
        for line in err:
            try:
                statuses.append(json.loads(line))
            except ValueError:
                pass
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} ended with {process.returncode}")
    return statuses, usage


def status_time(statuses, message, device="", last=False):
    times = [s["time"] for s in statuses if s["msg"] == message and s["device"] == device]
    if not times:
        raise RuntimeError(f"no status line {message!r} for {device!r}")
    return times[-1] if last else times[0]


def unit(model, serial, **keys):
    return dict({"model": model, "serial": serial, "pattern": "ramp"}, **keys)


def entry(serial, alias, spectra, trigger="Software", micros=2000):
    return {"SerialNumber": serial, "SpectrometerName": alias, "Spectra": spectra,
            "IntegrationTime_us": micros, "TriggerType": trigger,
            "DataFilePath": alias + "_{shot}.h5"}


def shot_latency(folder):
    """From the last "Armed" to "Saving." against the burst itself (its intervals' sum)."""
    write_json(folder, "bench.json", {"timing": "fast", "trigger": None,
                                      "devices": [unit("HR2000+", "A1")]})
    write_json(folder, "config.json", [entry("A1", "a1", 200)])
    latencies, bursts = [], []
    for shot in range(1, 8):
        statuses, _ = run(folder, [SIM, "-a", "-i", "config.json", "-s", str(shot)], "bench.json")
        latencies.append(status_time(statuses, "Saving.") - status_time(statuses, "Armed"))
        with h5py.File(os.path.join(folder, f"a1_{shot}.h5")) as shot_file:
            bursts.append(1000 * float(shot_file["TimeDifferences"][()].sum()))
    latency, burst = statistics.median(latencies), statistics.median(bursts)
    row("fast 1-unit shot: \"Armed\" to \"Saving.\"", f"{latency:.1f} ms",
        "the burst itself", f"{burst:.1f} ms", f"+{latency - burst:.1f} ms",
        ("<= +20 ms", latency - burst <= 20))


def pair_errors(folder, shots, offsets, command):
    devices = [unit("HR2000+", f"P{i}", trigger_offset_us=offset)
               for i, offset in enumerate(offsets)]
    write_json(folder, "bench.json", {"timing": "realtime", "trigger": {"after_armed_ms": 50},
                                      "devices": devices})
    write_json(folder, "config.json",
               [entry(f"P{i}", f"p{i}", 5, "Hardware") for i in range(len(offsets))])
    errors = []
    for shot in range(1, shots + 1):
        run(folder, command + [SIM, "-a", "-i", "config.json", "-s", str(shot)], "bench.json")
        delays = []
        for i in range(len(offsets)):
            with h5py.File(os.path.join(folder, f"p{i}_{shot}.h5")) as shot_file:
                delays.append(float(shot_file["Spectra"].attrs["RelativeDelayTime"]) * 1e6)
        for i in range(1, len(offsets)):
            errors.append(abs((delays[i] - delays[0]) - (offsets[i] - offsets[0])))
    return errors


def wake_errors(shots, offsets, realtime, burst=None):
    command = [WAKE, str(shots)] + [str(offset) for offset in offsets]
    if realtime:
        command.append("--realtime")
    if burst is not None:
        command += ["--burst", str(burst[0]), str(burst[1])]
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    return [float(value) for line in out.splitlines() for value in line.split()]


def relative_delays(folder):
    """20 realtime shots of 4 units on one trigger with known offsets: how far each pair's
    relative delay misses their offsets' difference, against bare threads woken at them, and
    against bare threads that go on waking as the shot's bursts of 5 x 2 ms wake its threads:
    the later units' first spectra come while the earlier units' bursts run, and a busy
    machine wakes a thread with a different delay than an idle one."""
    offsets = [0, 1500, 3000, 4500]
    shots = 20
    with_realtime = pair_errors(folder, shots, offsets, [])
    without = pair_errors(folder, shots, offsets, WITHOUT_REALTIME)
    bare = wake_errors(shots, offsets, True)
    bare_without = wake_errors(shots, offsets, False)
    bare_bursts = wake_errors(shots, offsets, True, burst=(5, 2000))
    median, bare_median = statistics.median(with_realtime), statistics.median(bare)
    row("relative-delay error, 20 shots x 3 pairs, median", f"{median:.0f} us",
        "4 bare threads waking at the offsets", f"{bare_median:.0f} us",
        f"{median / bare_median:.2f}", ("<= 1.10", median <= 1.1 * bare_median))
    bursts_median = statistics.median(bare_bursts)
    row("  the same, median", f"{median:.0f} us",
        "  bare threads running the same bursts", f"{bursts_median:.0f} us",
        f"{median / bursts_median:.2f}", None)
    row("  the same, max, real-time priority", f"{max(with_realtime):.0f} us",
        "  bare threads, real-time", f"{max(bare):.0f} us",
        f"{max(with_realtime) / max(bare):.2f}", None)
    row("  the same, max, without real-time priority", f"{max(without):.0f} us",
        "  bare threads, normal", f"{max(bare_without):.0f} us",
        f"{max(without) / max(bare_without):.2f}", None)


def discovery_and_setup(folder, units):
    models = ["HR2000+", "USB4000", "USB2000+", "Maya2000Pro", "STS", "QE-PRO"]
    write_json(folder, "bench.json", {"timing": "fast", "trigger": None, "devices": [
        unit(models[i % len(models)], f"U{100 + i}") for i in range(units)]})
    write_json(folder, "config.json", [entry(f"U{100 + i}", f"u{100 + i}", 2)
                                       for i in range(units)])
    statuses, _ = run(folder, [USBEMU, "bench.json", "--", QUILLFEN, "-a", "-i", "config.json"])
    return status_time(statuses, "Armed") - status_time(statuses, "HW configuration")


def many_units(folder):
    """Discovery and setup of 32 units through libusb on the emulated bus, against 32 times
    one unit."""
    one = statistics.median(discovery_and_setup(folder, 1) for _ in range(5))
    many = statistics.median(discovery_and_setup(folder, 32) for _ in range(2))
    row("discovery + setup, 32 units, quillfen under quillfen-usbemu", f"{many:.0f} ms",
        "32 x the 1-unit time", f"{32 * one:.0f} ms", f"{many / (32 * one):.2f}",
        ("<= 1.50", many <= 1.5 * 32 * one))


def peak_memory(folder):
    """8 units of 1000 spectra: the program's peak resident memory against its buffers."""
    write_json(folder, "bench.json", {"timing": "fast", "trigger": None, "devices": [
        unit("HR2000+", f"M{i}") for i in range(8)]})
    write_json(folder, "config.json", [entry(f"M{i}", f"m{i}", 1000) for i in range(8)])
    _, usage = run(folder, [SIM, "-a", "-i", "config.json", "-s", "1"], "bench.json")
    buffers = 0
    for i in range(8):
        with h5py.File(os.path.join(folder, f"m{i}_1.h5")) as shot_file:
            rows_, pixels = shot_file["Spectra"].shape
            # spectra, intervals, wavelengths and the setup's test spectrum, as doubles
            buffers += 8 * (rows_ * pixels + rows_ + 2 * pixels)
    peak = usage.ru_maxrss * 1024
    allowed = 1.06 * buffers + 16 * 2**20
    row("peak memory, 8 x 1000 spectra", f"{peak / 2**20:.1f} MiB",
        "1.06 x the buffers + 16 MiB", f"{allowed / 2**20:.1f} MiB", f"{peak / allowed:.3f}",
        ("<= 1.00", peak <= allowed))


def cpu_while_armed(folder):
    """One unit waiting 3 s for its trigger against one that waits 0.1 s: the CPU time the
    wait costs, per second of waiting."""
    def cpu_seconds(wait_ms):
        write_json(folder, "bench.json", {"timing": "realtime",
                                          "trigger": {"after_armed_ms": wait_ms},
                                          "devices": [unit("HR2000+", "C1")]})
        write_json(folder, "config.json", [entry("C1", "c1", 5, "Hardware")])
        _, usage = run(folder, [SIM, "-a", "-i", "config.json", "-s", str(wait_ms)], "bench.json")
        return usage.ru_utime + usage.ru_stime
    extra = statistics.median(cpu_seconds(3100) - cpu_seconds(100) for _ in range(3))
    share = max(extra, 0.0) / 3.0 * 100
    row("CPU while armed (simulated platform)", f"{share:.2f} %", "an idle core", "0 %", "-",
        ("<= 1 %", share <= 1.0))


def print_table():
    widths = [max(len(str(r[i])) for r in rows + [("figure", "value", "baseline", "value",
                                                     "ratio")]) for i in range(5)]
    header = ("figure", "value", "baseline", "value", "ratio")
    print("  ".join(h.ljust(w) for h, w in zip(header, widths)) + "  target")
    for r in rows:
        target = "-" if r[5] is None else f"{r[5][0]} {'met' if r[5][1] else 'MISSED'}"
        print("  ".join(str(v).ljust(w) for v, w in zip(r[:5], widths)) + "  " + target)


def main():
    folder = tempfile.mkdtemp(prefix="quillfen-shots-")
    try:
        for measure in (shot_latency, relative_delays, many_units, peak_memory, cpu_while_armed):
            try:
                measure(folder)
            except (RuntimeError, OSError, subprocess.CalledProcessError) as failure:
                rows.append((measure.__name__, "FAILED", str(failure), "", "", None))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("\nWhole shots (medians; ratio = figure over baseline)")
    print_table()
    return 1 if any(r[1] == "FAILED" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
