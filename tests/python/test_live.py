"""quillfen-live on simulated units: the headless frames, the dark and the saved spectrum, and
the same through libusb on the emulated bus."""

import importlib.machinery
import importlib.util
import json
import os
import subprocess
import sys

import h5py
import numpy
import pytest
from matplotlib import image as mpimage

import spectro
from conftest import bench, ramp, unit

LIVE = os.environ["QUILLFEN_LIVE"]
USBEMU = os.environ.get("QUILLFEN_USBEMU")


def live_module():
    loader = importlib.machinery.SourceFileLoader("quillfen_live", LIVE)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def write_bench(folder, contents):
    path = os.path.join(folder, "bench.json")
    with open(path, "w") as out:
        json.dump(contents, out)
    return path


def colour_rows(path):
    """How many rows of the picture hold the saturation line's red and the spectrum's blue
    (the only colours drawn; the lines are smoothed, so the shades are matched loosely)."""
    pixels = mpimage.imread(path)[:, :, :3]
    r, g, b = pixels[:, :, 0], pixels[:, :, 1], pixels[:, :, 2]
    red = (r - g > 0.4) & (r - b > 0.4)
    blue = (b - r > 0.3) & (b - g > 0.1)
    return int(red.any(axis=1).sum()), int(blue.any(axis=1).sum())


def assert_frames(run, folder, frames):
    assert run.returncode == 0, run.stderr
    paths = run.stdout.split()
    assert paths == [os.path.join(folder, f"frame-{k:04d}.png") for k in range(frames)]
    for path in paths:
        red, blue = colour_rows(path)
        # The saturation is a horizontal line (and its sample in the legend): a few rows. The
        # ramp's spectrum rises across the picture: more rows.
        assert 1 <= red <= 6, (path, red)
        assert blue > 5, (path, blue)


def test_headless_frames_on_simulated_units(tmp_path):
    folder = str(tmp_path / "frames")
    bench_path = write_bench(str(tmp_path), bench(unit("HR2000+", "HR+C1834")))
    run = subprocess.run([sys.executable, LIVE, "HR+C1834", "-i", "3000", "--frames", "3",
                          "--output", folder, "--simulate", bench_path],
                         capture_output=True, text=True, timeout=120)
    assert_frames(run, folder, 3)


@pytest.mark.skipif(USBEMU is None, reason="built without the emulated USB bus")
def test_headless_frames_through_libusb_on_the_emulated_bus(tmp_path):
    folder = str(tmp_path / "frames")
    bench_path = write_bench(str(tmp_path), bench(unit("STS", "STS00417")))
    run = subprocess.run([USBEMU, bench_path, "--", sys.executable, LIVE, "STS00417",
                          "--frames", "2", "--output", folder],
                         capture_output=True, text=True, timeout=120)
    assert_frames(run, folder, 2)


def test_an_integration_time_the_unit_refuses_ends_with_the_limits(tmp_path):
    bench_path = write_bench(str(tmp_path), bench(unit("HR2000+", "HR+C1834")))
    run = subprocess.run([sys.executable, LIVE, "HR+C1834", "-i", "5", "--frames", "1",
                          "--output", str(tmp_path), "--simulate", bench_path],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 1
    assert run.stderr.startswith("quillfen-live: ") and "1000" in run.stderr, run.stderr


def test_the_dark_is_subtracted_and_the_shown_spectrum_saved(simulate, tmp_path):
    live = live_module()
    open_unit = simulate(bench(unit("HR2000+", "HR+C1834")))
    with open_unit(serial="HR+C1834") as u:
        u.trigger_mode = 0
        u.integration_time_us = 3000
        shown = live.Live(u, numpy)
        first = shown.take()
        numpy.testing.assert_array_equal(first, ramp(0, u.pixels))
        shown.toggle_dark()
        second = shown.take()
        numpy.testing.assert_array_equal(second, ramp(1, u.pixels) - ramp(0, u.pixels))
        path = shown.save(str(tmp_path), h5py)
        with h5py.File(path, "r") as saved:
            numpy.testing.assert_array_equal(saved["Spectrum"][()], second)
            numpy.testing.assert_array_equal(saved["Wavelengths"][()], u.wavelengths)
            assert saved["Wavelengths"].attrs["units"] == "nm"
            assert saved.attrs["SerialNumber"] == "HR+C1834"
            assert bool(saved.attrs["DarkSubtracted"])
        shown.toggle_dark()
        numpy.testing.assert_array_equal(shown.take(), ramp(2, u.pixels))
