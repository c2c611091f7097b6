"""The module on simulated units: discovery, opening, spectra, bursts, limits and failures."""

import os

import numpy
import pytest

import spectro
from conftest import EVERY_MODEL, EXAMPLES, bench, decoded, ramp, unit


@pytest.mark.parametrize("model", EVERY_MODEL)
def test_every_model_gives_the_words_its_unit_sends(simulate, model):
    open_unit = simulate(bench(unit(model, "S-" + model)))
    [listed] = spectro.units()
    assert (listed.model, listed.serial, listed.bus, listed.error) == \
        (model, "S-" + model, "bus 001, address 001", None)

    u = open_unit(serial="S-" + model)
    assert (u.model, u.serial) == (model, "S-" + model)
    u.integration_time_us = u.integration_time_limits_us[0]
    assert u.wavelengths.shape == (u.pixels,)

    single = u.spectrum()
    assert single.dtype == numpy.float64
    numpy.testing.assert_allclose(single, decoded(model, ramp(0, u.pixels), u.saturation),
                                  rtol=1e-12)

    spectra, intervals, first = u.burst(3)
    assert spectra.shape == (3, u.pixels)
    for row in range(3):
        numpy.testing.assert_allclose(
            spectra[row], decoded(model, ramp(1 + row, u.pixels), u.saturation, True),
            rtol=1e-12, err_msg=f"burst row {row}")
    assert intervals.shape == (3,) and (intervals > 0).all()
    assert isinstance(first, int)


def test_units_lists_every_unit_with_where_it_is_attached():
    spectro.simulate(os.path.join(EXAMPLES, "bench-mixed.json"))
    listed = {(u.model, u.serial, u.bus, u.error) for u in spectro.units()}
    assert listed == {("STS", "STS00417", "bus 001, address 001", None),
                      ("QE-PRO", "QEP01234", "bus 001, address 002", None),
                      ("HR2000+", "HR+C1834", "bus 001, address 003", None)}


def test_a_unit_that_may_not_be_opened_is_listed_with_the_reason(simulate):
    open_unit = simulate(bench(unit("HR2000+", "LOCKED", faults={"no_access": True}),
                               unit("HR2000+", "FREE")))
    listed = {u.bus: (u.serial, u.error) for u in spectro.units()}
    assert listed == {"bus 001, address 001": (None, "LIBUSB_ERROR_ACCESS"),
                      "bus 001, address 002": ("FREE", None)}
    with pytest.raises(spectro.Error, match="LOCKED.*bus 001, address 001.*LIBUSB_ERROR_ACCESS"):
        open_unit(serial="LOCKED")
    assert open_unit().serial == "FREE"


@pytest.mark.parametrize("wanted, found", [
    ({"serial": "B"}, ("STS", "B")),
    ({"model": "HR2000+"}, ("HR2000+", "C")),
    ({"model": "STS", "serial": "A"}, ("STS", "A")),
])
def test_open_chooses_by_serial_and_model(simulate, wanted, found):
    open_unit = simulate(bench(unit("STS", "A"), unit("STS", "B"), unit("HR2000+", "C")))
    u = open_unit(**wanted)
    assert (u.model, u.serial) == found


@pytest.mark.parametrize("wanted, message", [
    ({"serial": "NOPE"}, "No unit with serial number NOPE is attached"),
    ({"model": "QE-PRO"}, "No unit of model QE-PRO is attached"),
    ({"model": "STS", "serial": "C"}, "No unit of model STS with serial number C is attached"),
])
def test_open_names_what_it_did_not_find(simulate, wanted, message):
    open_unit = simulate(bench(unit("STS", "A"), unit("HR2000+", "C")))
    with pytest.raises(spectro.Error, match=message):
        open_unit(**wanted)


@pytest.fixture
def hr2000plus(simulate):
    return simulate(bench(unit("HR2000+", "HR+C2041")))(serial="HR+C2041")


def test_integration_time_within_the_limits_is_kept(hr2000plus):
    minimum, maximum = hr2000plus.integration_time_limits_us
    assert (minimum, maximum) == (1000, 655350000)
    assert hr2000plus.integration_time_us is None
    for micros in (minimum, maximum, 20000):
        hr2000plus.integration_time_us = micros
        assert hr2000plus.integration_time_us == micros


@pytest.mark.parametrize("micros", [999, 655350001, 2**32 + 20000, -1, 10**30])
def test_integration_time_outside_the_limits_is_a_value_error_naming_them(hr2000plus, micros):
    hr2000plus.integration_time_us = 20000
    with pytest.raises(ValueError, match=f"{micros} us .* limits of 1000 to 655350000 us") as e:
        hr2000plus.integration_time_us = micros
    assert isinstance(e.value, spectro.Error)
    assert hr2000plus.integration_time_us == 20000


def test_trigger_modes_of_the_model_are_taken_and_others_refused(hr2000plus):
    assert hr2000plus.trigger_mode is None
    assert hr2000plus.trigger_modes == [0, 1, 2, 3]
    hr2000plus.trigger_mode = 3
    assert hr2000plus.trigger_mode == 3
    with pytest.raises(spectro.Error):
        hr2000plus.trigger_mode = 7
    assert hr2000plus.trigger_mode == 3


@pytest.mark.parametrize("device, temperature, saturation", [
    (unit("HR2000+", "X"), pytest.approx(25.0, abs=0.01), 16383),
    (unit("Maya2000Pro", "X"), None, 64000),
    (unit("STS", "X", pcb_temperature_c=31.5), pytest.approx(31.5, abs=0.01), 16383),
])
def test_temperature_calibration_and_saturation(simulate, device, temperature, saturation):
    u = simulate(bench(device))(serial="X")
    assert u.temperature_c == temperature
    assert u.saturation == saturation
    assert u.nonlinearity.dtype == numpy.float64 and u.nonlinearity.size >= 2
    assert u.nonlinearity[0] != 0.0
    assert isinstance(u.stray_light, float)


def test_a_closed_unit_refuses_every_call_and_is_free_again(simulate):
    open_unit = simulate(bench(unit("HR2000+", "A")))
    with open_unit(serial="A") as u:
        with pytest.raises(spectro.Error, match="No unit with serial number A"):
            open_unit(serial="A")  # held by this process
        assert [(i.serial, i.error) for i in spectro.units()] == [("A", None)]
        assert not u.closed
    assert u.closed
    for call in (u.spectrum, lambda: u.burst(1), lambda: u.pixels):
        with pytest.raises(spectro.Error, match="is closed"):
            call()
    u.close()  # a second close does nothing
    assert open_unit(serial="A").serial == "A"


def test_a_bench_is_not_replaced_under_an_open_unit(simulate):
    open_unit = simulate(bench(unit("HR2000+", "A")))
    u = open_unit()
    with pytest.raises(spectro.Error, match="still open"):
        spectro.simulate(bench(unit("STS", "B")))
    assert u.spectrum().size == u.pixels


@pytest.mark.parametrize("bad, message", [
    ({"devices": [{"model": "HR9000"}]}, "HR9000"),
    ({"timing": "slow", "devices": []}, "timing"),
    ("/nonexistent/bench.json", "bench.json"),
])
def test_a_bench_that_is_not_valid_is_refused(bad, message):
    with pytest.raises(spectro.Error, match=message):
        spectro.simulate(bad)


def test_a_failing_unit_raises_the_library_message(simulate):
    u = simulate(bench(unit("HR2000+", "A", faults={"disconnect_after_spectra": 2})))()
    u.spectrum()
    with pytest.raises(spectro.Error, match="Failed to write any data to USB"):
        u.burst(5)


@pytest.mark.parametrize("count", [0, -3, 2**31])
def test_a_burst_of_no_spectra_is_refused(hr2000plus, count):
    with pytest.raises(ValueError, match=str(count)):
        hr2000plus.burst(count)

