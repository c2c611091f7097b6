"""Benches of simulated units for the module's tests, and what their units send."""

import json
import os

import numpy
import pytest

import spectro

EXAMPLES = os.environ.get(
    "QUILLFEN_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))

# Every model, from the library's model rows (written by the build): "name",
# "rescaledAgainst" (the saturation level the simulated units keep, against which the host
# rescales the words to the maximum intensity; null: the words are taken as they are; the
# "ramp" words all fit in 12 bits) and "rawPipeBurst" (the bursts come through the raw pipes,
# which give the words without that rescaling).
with open(os.environ["QUILLFEN_MODEL_FACTS"]) as facts:
    MODELS = {model["name"]: model for model in json.load(facts)}

EVERY_MODEL = list(MODELS)


def ramp(spectrum, pixels):
    """The words of spectrum number `spectrum` (0 = the first since the unit was opened)."""
    return ((7 * spectrum + numpy.arange(pixels)) % 4096).astype(numpy.float64)


def decoded(model, words, saturation, through_burst=False):
    """What the host makes of the words of a unit of `model`."""
    facts = MODELS[model]
    against = facts["rescaledAgainst"]
    if against is not None and not (through_burst and facts["rawPipeBurst"]):
        return numpy.minimum(saturation, words * saturation / against)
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
