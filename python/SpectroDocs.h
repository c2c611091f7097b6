/*
 * Holds the help texts of the Python module as raw string constants, one for the module, each
 * exception, each function, the two classes and each property or method. Raw literals keep their
 * quotes and line breaks as written, so the text appears in help() exactly as here. Several texts
 * state behaviour of OpenedUnit, such as None before a first set, empty calibration lists and
 * nothing sent for a refused time, so a change there needs the matching text changed too.
 */
#pragma once

// The manual of the Python module, as help(spectro) and help(spectro.Unit) show it.

namespace spectro::python::docs {

// The claim that one unit serves one call at a time matches OpenedUnit's rule of one thread at a
// time, with cancelTransfers the only exception.
inline constexpr const char* MODULE =
    R"(Spectrometers of the Quillfen device library.

A thin layer over the library `spectro`: it finds the attached units, opens one by serial number
or model, and takes spectra and timed bursts from it.

    import spectro
    spectro.simulate("bench-mixed.json")      # or leave it out for the real units
    for unit in spectro.units():
        print(unit.model, unit.serial, unit.bus)
    with spectro.open(serial="HR+C1834") as unit:
        unit.integration_time_us = 10_000
        counts = unit.spectrum()

Every failure of the library is raised as spectro.Error (an argument the unit refuses as
spectro.ArgumentError, which is also a ValueError), with the library's message. Calls that talk
to a unit let other Python threads run; one unit serves one call at a time.)";

inline constexpr const char* ERROR = R"(A failure of the device library, with its message.)";

// The integration-time example is the IllegalArgumentException that
// OpenedUnit::refuseIntegrationTime throws, with the limits in its message.
inline constexpr const char* ARGUMENT_ERROR =
    R"(An argument the unit or the library refuses, such as an integration time outside the unit's
limits. Both a spectro.Error and a ValueError.)";

inline constexpr const char* UNITS =
    R"(Every attached unit of a model the library drives, in the library's model order. Each
unit that this process has not opened is opened for its serial number and closed again; a unit
that cannot be opened (no permission, held by another program) is listed with the reason in
`error` and `serial` None.)";

inline constexpr const char* OPEN =
    R"(Opens the first attached unit, in the library's model order, whose serial number and
model (as UnitInfo.model, such as "HR2000+" or "QE-PRO") match those given; None matches any.
Raises spectro.Error when none does, naming the units that could not be opened and why. The Unit
is a context manager that closes it.)";

inline constexpr const char* SIMULATE =
    R"(Makes every later call of this process talk to simulated units instead of the USB bus:
`bench` is a bench as a dict or the path of a bench JSON file, in the format of quillfen-sim
(see docs/without-hardware.md and examples/bench-*.json). Call it again for a new bench.
Raises spectro.Error for a bench that is not valid, or while a unit is open.)";

inline constexpr const char* UNIT_INFO = R"(One attached unit, as spectro.units() lists it.)";
inline constexpr const char* INFO_MODEL = R"(The model's name, such as "HR2000+".)";
inline constexpr const char* INFO_SERIAL = R"(The serial number; None when it could not be read.)";
inline constexpr const char* INFO_BUS = R"(Where it is attached: "bus 001, address 003".)";
inline constexpr const char* INFO_ERROR =
    R"(Why the unit could not be opened (such as "LIBUSB_ERROR_ACCESS"); None when it could.)";

// The refusal after closing starts in OpenedUnit::device(), which every operation that talks to
// the unit passes through.
inline constexpr const char* UNIT =
    R"(One opened spectrometer, from spectro.open().

Use it in a with-statement, or call close(): a unit stays taken until it is closed. Every
property that reads from the unit talks to it, and raises spectro.Error once it is closed.)";

inline constexpr const char* MODEL = R"(The model's name, such as "HR2000+".)";
inline constexpr const char* SERIAL = R"(The unit's serial number.)";
inline constexpr const char* BUS = R"(Where the unit is attached: "bus 001, address 003".)";
inline constexpr const char* CLOSED = R"(True once the unit is closed.)";
inline constexpr const char* PIXELS = R"(The number of values of one spectrum.)";
inline constexpr const char* WAVELENGTHS =
    R"(The wavelength of each pixel in nanometres, from the unit's calibration (numpy float64).)";
// "Sends nothing" holds because setIntegrationTime checks both limits before calling the feature.
// "None until set" is the empty optional of integrationTime().
inline constexpr const char* INTEGRATION_TIME =
    R"(The integration time in microseconds: None until set by this process. Setting a time outside
integration_time_limits_us raises spectro.ArgumentError (a ValueError) that names the limits,
and sends nothing to the unit.)";
inline constexpr const char* INTEGRATION_TIME_LIMITS =
    R"((minimum, maximum) integration time of the model, in microseconds.)";
// "None until set" is triggerMode_, which setTriggerMode fills only after the feature has taken
// the mode.
inline constexpr const char* TRIGGER_MODE =
    R"(The trigger mode: None until set by this process. 0 takes a spectrum on request; the model's
other modes (trigger_modes) wait for its hardware trigger. A mode the model lacks raises
spectro.Error.)";
inline constexpr const char* TRIGGER_MODES = R"(The trigger modes the model has.)";
inline constexpr const char* SPECTRUM =
    R"(Requests and reads one spectrum: `pixels` float64 values, decoded as the model's format
requires (gain adjustment, binning).)";
// The raw-pipe sentence describes the collectionOf branch of OpenedUnit::burst. The models named
// there stay true only while they keep a collection and a USB bus.
inline constexpr const char* BURST =
    R"(A timed burst of `count` spectra, each requested right after the one before, as a shot takes
them: `spectra` is a float64 array of shape (count, pixels), `intervals` holds for each spectrum
the seconds from its request to the next one (the last to the end of the burst), and
`first_timestamp_ns` is the monotonic clock (as time.monotonic_ns()) right after the first
spectrum arrived, None when none did. In a hardware trigger mode each spectrum waits for its
trigger. The HR2000+ and Maya2000Pro burst through their raw pipes and give their words without
gain adjustment.

Ctrl-C (or any signal whose handler raises) gives the burst up, even while it waits for a
trigger: the unit is closed, since its transfers were cancelled, and the handler's exception
(KeyboardInterrupt) is raised. A burst that fails part-way raises spectro.Error.)";
// None covers both ways OpenedUnit::temperature gives none: a NaN from the collection, and a model
// with no temperature feature.
inline constexpr const char* TEMPERATURE =
    R"(The board temperature in degrees Celsius; None for a unit without a board thermometer.)";
// Empty is what OpenedUnit::nonlinearity returns with no feature, with no stored coefficients, or
// when the collection reports an order below zero.
inline constexpr const char* NONLINEARITY =
    R"(The nonlinearity correction coefficients, constant term first (numpy float64); empty when the
unit keeps none.)";
// Only the first stored number is shown, since OpenedUnit::strayLight returns the front of the
// list.
inline constexpr const char* STRAY_LIGHT =
    R"(The stray-light constant; None when the unit keeps none.)";
// This is the spectrometer feature's maximum intensity, read without a transfer.
inline constexpr const char* SATURATION = R"(The model's maximum intensity, in counts.)";
// Closing a closed unit does nothing because OpenedUnit::close returns at once when device_ is
// already empty.
inline constexpr const char* CLOSE =
    R"(Releases the unit for other programs. Closing a closed unit does nothing.)";
inline constexpr const char* ENTER = R"(Returns the unit itself.)";
inline constexpr const char* EXIT = R"(Closes the unit.)";

}  // namespace spectro::python::docs
