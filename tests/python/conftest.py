"""Benches of simulated units for the module's tests, and what their units send."""

import json
import os

import numpy
import pytest

import spectro

EXAMPLES = os.environ.get(
    "QUILLFEN_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))

FRAMED_MODELS = ["STS", "QE-PRO", "Spark", "Ventana", "Blaze"]


def legacy_models():
    with open(os.path.join(EXAMPLES, "bench-legacy.json")) as bench:
        return [unit["model"] for unit in json.load(bench)["devices"]]


EVERY_MODEL = legacy_models() + FRAMED_MODELS

# The saturation level the simulated units keep, for the models that rescale their words to
# their maximum intensity; the others send their words as they are (the "ramp" words all fit
# in 12 bits).
RESCALED_TO = {
    "USB2000+": 62000, "USB4000": 62000, "Torus": 62000, "Flame-NIR": 62000, "Jaz": 62000,
    "Maya2000Pro": 60000, "MayaLSL": 60000, "Apex": 60000,
    "NIRQuest512": 60000, "NIRQuest256": 60000, "Blaze": 60000,
}
# Their bursts go through the raw pipes, which give the words without gain adjustment.
RAW_PIPE_BURSTS = {"HR2000+", "Maya2000Pro"}


def ramp(spectrum, pixels):
    """The words of spectrum number `spectrum` (0 = the first since the unit was opened)."""
    return ((7 * spectrum + numpy.arange(pixels)) % 4096).astype(numpy.float64)


def decoded(model, words, saturation, through_burst=False):
    """What the host makes of the words of a unit of `model`."""
    if model in RESCALED_TO and not (through_burst and model in RAW_PIPE_BURSTS):
        return numpy.minimum(saturation, words * saturation / RESCALED_TO[model])
    return words


def unit(model, serial, **keys):
    return {"model": model, "serial": serial, "pattern": "ramp", **keys}


def bench(*units, trigger=None):
    """A bench of fast units; `trigger` None: the hardware trigger never fires."""
    return {"timing": "fast", "trigger": trigger, "devices": list(units)}


@pytest.fixture
def simulate():
    """spectro.simulate for one test; every unit is closed when it ends."""
    opened = []
    real_open = spectro.open

    def tracked_open(*args, **kwargs):
        opened.append(real_open(*args, **kwargs))
        return opened[-1]

    def simulate_bench(bench_or_path):
        spectro.simulate(bench_or_path)
        return tracked_open

    yield simulate_bench
    for each in opened:
        each.close()
