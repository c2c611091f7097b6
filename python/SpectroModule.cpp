// The Python module `spectro`: a thin layer over the device library. Every call that talks to a
// unit lets the GIL go; a burst runs on a thread of its own while the calling thread watches
// for signals, so that Ctrl-C gives up a burst (even one waiting for a trigger that never
// comes) instead of waiting for it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OpenedUnit.h"
#include "UnitDiscovery.h"
#include "device/common/Exceptions.h"
#include "sim/BenchConfig.h"
#include "sim/SimBench.h"
#include "sim/transports/SimUsbPlatform.h"

namespace py = pybind11;

namespace spectro::python {
namespace {

// How often a thread waiting for a burst looks for a signal.
constexpr std::chrono::milliseconds SIGNAL_POLL{50};

// The Python side of one opened unit. Its mutex keeps two Python threads off the same unit.
class Unit;
std::set<Unit*> openedUnits;  // under the GIL

class Unit {
  public:
    explicit Unit(std::unique_ptr<OpenedUnit> opened) : opened_(std::move(opened)) {
        openedUnits.insert(this);
    }
    ~Unit() {
        openedUnits.erase(this);
        try {
            close();
        } catch (const std::exception&) {
            // Closing only releases the unit; nothing is left to report it to.
        }
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    const OpenedUnit& info() const { return *opened_; }

    // Runs `call` on the unit with the GIL let go; the result must hold no Python object.
    template <class Call>
    auto withUnit(Call&& call) {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        return call(*opened_);
    }

    void close() {
        withUnit([](OpenedUnit& unit) { unit.close(); });
    }

    py::tuple burst(std::int64_t count);

  private:
    std::unique_ptr<OpenedUnit> opened_;
    std::mutex mutex_;
};

// The thread of one burst. However the waiting thread leaves (an exception, or the forced
// unwinding of a thread that Python ends at exit), the burst is cancelled and waited for, so
// that it never outlives the buffers and the unit it was given.
class BurstThread {
  public:
    template <class Work>
    BurstThread(OpenedUnit& unit, Work&& work) : unit_(unit), thread_(std::forward<Work>(work)) {}
    ~BurstThread() {
        if (!thread_.joinable()) return;
        unit_.cancelTransfers();
        thread_.join();
    }
    BurstThread(const BurstThread&) = delete;
    BurstThread& operator=(const BurstThread&) = delete;

    void join() { thread_.join(); }

  private:
    OpenedUnit& unit_;
    std::thread thread_;
};

// Whether the calling thread is Python's main thread, the one its signal handlers run on.
bool onMainThread() {
    const py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

py::array_t<double> toArray(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// Runs the burst on a thread of its own and waits for it here, looking for signals. On a
// signal (Ctrl-C) the unit's transfers are cancelled, so that the burst returns at once, the
// unit is closed and the signal's exception (KeyboardInterrupt) is raised.
py::tuple Unit::burst(std::int64_t count) {
    if (count < 1 || count > INT32_MAX)
        throw IllegalArgumentException("A burst takes 1 to " + std::to_string(INT32_MAX) +
                                       " spectra, not " + std::to_string(count) + ".");
    const int pixels = withUnit([](OpenedUnit& unit) { return unit.pixels(); });
    py::array_t<double> spectra(
        {static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(pixels)});
    py::array_t<double> intervals(static_cast<py::ssize_t>(count));
    const std::span<double> spectraValues(spectra.mutable_data(),
                                          static_cast<std::size_t>(count) * pixels);
    const std::span<double> intervalValues(intervals.mutable_data(),
                                           static_cast<std::size_t>(count));

    BurstTiming timing;
    std::exception_ptr failure;
    std::optional<py::error_already_set> signalled;
    // Python runs signal handlers on its main thread only: a burst on another thread is waited
    // for as any other call, without the GIL.
    const bool watchSignals = onMainThread();
    {
        py::gil_scoped_release release;
        const std::lock_guard lock(mutex_);
        OpenedUnit& unit = *opened_;
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        BurstThread worker(unit, [&] {
            try {
                timing =
                    unit.burst(static_cast<std::int32_t>(count), spectraValues, intervalValues);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard doneLock(doneMutex);
            done = true;
            doneChanged.notify_all();
        });
        std::unique_lock doneLock(doneMutex);
        while (!doneChanged.wait_for(doneLock, SIGNAL_POLL, [&] { return done; })) {
            if (!watchSignals || signalled) continue;
            doneLock.unlock();
            {
                py::gil_scoped_acquire acquire;
                if (PyErr_CheckSignals() != 0) signalled.emplace();  // takes the exception
            }
            if (signalled) unit.cancelTransfers();
            doneLock.lock();
        }
        doneLock.unlock();
        worker.join();
        if (signalled) unit.close();
    }
    if (signalled) throw *signalled;
    if (failure) std::rethrow_exception(failure);
    if (timing.pixelsPerSpectrum > 0 && timing.pixelsPerSpectrum < pixels) {
        // A model whose frames hold fewer values than its pixels: the rows are packed.
        spectra = spectra.reshape({static_cast<py::ssize_t>(count) * pixels})
                      .attr("__getitem__")(py::slice(0, count * timing.pixelsPerSpectrum, 1))
                      .attr("reshape")(count, timing.pixelsPerSpectrum);
    }
    py::object first = timing.firstTimestampNs ? py::object(py::int_(*timing.firstTimestampNs))
                                               : py::object(py::none());
    return py::make_tuple(spectra, intervals, first);
}

// Sets the integration time from a Python int; one beyond 64 bits is refused with the limits,
// as written.
void setIntegrationTime(Unit& unit, const py::object& micros) {
    if (!py::isinstance<py::int_>(micros)) throw py::type_error("an int is required");
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(micros.ptr(), &overflow);
    const std::string written = py::str(micros).cast<std::string>();
    unit.withUnit([&](OpenedUnit& o) {
        if (overflow != 0) o.refuseIntegrationTime(written);
        o.setIntegrationTime(value);
    });
}

// A serial number as Python text: bytes that are not UTF-8 are shown as escapes.
py::str serialText(const std::string& serial) {
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(
        serial.data(), static_cast<py::ssize_t>(serial.size()), "backslashreplace"));
}

void simulate(const py::object& bench) {
    sim::BenchConfig config;
    if (py::isinstance<py::dict>(bench)) {
        const std::string text =
            py::module_::import("json").attr("dumps")(bench).cast<std::string>();
        config = sim::parseBench(text);
    } else {
        const std::string path =
            py::module_::import("os").attr("fspath")(bench).cast<std::string>();
        try {
            config = sim::readBenchFile(path);
        } catch (const sim::BenchError& e) {
            throw sim::BenchError("Bench " + path + ": " + e.what());
        }
    }
    py::gil_scoped_release release;
    usePlatform(std::make_unique<sim::SimUsbPlatform>(std::make_shared<sim::SimBench>(config)));
}

std::vector<AttachedUnit> units() {
    std::map<std::int32_t, std::string> held;
    for (Unit* unit : openedUnits)
        if (unit->info().isOpen()) held[unit->info().deviceID()] = unit->info().serial();
    py::gil_scoped_release release;
    return listUnits(held);
}

std::unique_ptr<Unit> open(const std::optional<std::string>& serial,
                           const std::optional<std::string>& model) {
    std::unique_ptr<OpenedUnit> opened;
    {
        py::gil_scoped_release release;
        opened = openUnit(serial, model);
    }
    return std::make_unique<Unit>(std::move(opened));
}

std::string describe(const OpenedUnit& unit) {
    return "<spectro.Unit " + unit.model() + " " + serialText(unit.serial()).cast<std::string>() +
           " on " + unit.where() + (unit.isOpen() ? "" : ", closed") + ">";
}

}  // namespace
}  // namespace spectro::python

#include "SpectroDocs.h"

PYBIND11_MODULE(spectro, m) {
    using namespace spectro::python;
    namespace docs = spectro::python::docs;
    m.doc() = docs::MODULE;

    // Kept for the life of the process: the translator raises it until the very end.
    static auto& error = *new py::exception<UnitError>(m, "Error", PyExc_Exception);
    error.doc() = docs::ERROR;
    py::object argumentError = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "spectro.ArgumentError", docs::ARGUMENT_ERROR,
        py::make_tuple(error, py::handle(PyExc_ValueError)).ptr(), nullptr));
    m.attr("ArgumentError") = argumentError;
    static PyObject* argumentErrorType = argumentError.ptr();

    // The library's own exception kinds, and the bench's, become spectro.Error with their
    // message; a refused argument also is a ValueError.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const spectro::IllegalArgumentException& e) {
            PyErr_SetString(argumentErrorType, e.what());
        } catch (const UnitError& e) {
            PyErr_SetString(error.ptr(), e.what());
        } catch (const spectro::sim::BenchError& e) {
            PyErr_SetString(error.ptr(), e.what());
        } catch (const spectro::BusException& e) {
            PyErr_SetString(error.ptr(), e.what());
        } catch (const spectro::ProtocolException& e) {
            PyErr_SetString(error.ptr(), e.what());
        } catch (const spectro::FeatureException& e) {
            PyErr_SetString(error.ptr(), e.what());
        } catch (const spectro::NumberFormatException& e) {
            PyErr_SetString(error.ptr(), e.what());
        }
    });

    py::class_<AttachedUnit>(m, "UnitInfo", docs::UNIT_INFO)
        .def_readonly("model", &AttachedUnit::model, docs::INFO_MODEL)
        .def_property_readonly(
            "serial",
            [](const AttachedUnit& unit) -> py::object {
                if (!unit.serial) return py::none();
                return serialText(*unit.serial);
            },
            docs::INFO_SERIAL)
        .def_readonly("bus", &AttachedUnit::where, docs::INFO_BUS)
        .def_readonly("error", &AttachedUnit::error, docs::INFO_ERROR)
        .def("__repr__", [](const AttachedUnit& unit) {
            return "<spectro.UnitInfo " + unit.model + " " +
                   (unit.serial ? serialText(*unit.serial).cast<std::string>()
                                : "(" + unit.error.value_or("") + ")") +
                   " on " + unit.where + ">";
        });

    py::class_<Unit>(m, "Unit", docs::UNIT)
        .def_property_readonly(
            "model", [](const Unit& u) { return u.info().model(); }, docs::MODEL)
        .def_property_readonly(
            "serial", [](const Unit& u) { return serialText(u.info().serial()); }, docs::SERIAL)
        .def_property_readonly(
            "bus", [](const Unit& u) { return u.info().where(); }, docs::BUS)
        .def_property_readonly(
            "closed", [](const Unit& u) { return !u.info().isOpen(); }, docs::CLOSED)
        .def_property_readonly(
            "pixels", [](Unit& u) { return u.withUnit([](OpenedUnit& o) { return o.pixels(); }); },
            docs::PIXELS)
        .def_property_readonly(
            "wavelengths",
            [](Unit& u) {
                return toArray(u.withUnit([](OpenedUnit& o) { return o.wavelengths(); }));
            },
            docs::WAVELENGTHS)
        .def_property(
            "integration_time_us",
            [](Unit& u) { return u.withUnit([](OpenedUnit& o) { return o.integrationTime(); }); },
            &setIntegrationTime, docs::INTEGRATION_TIME)
        .def_property_readonly(
            "integration_time_limits_us",
            [](Unit& u) {
                return u.withUnit([](OpenedUnit& o) { return o.integrationTimeLimits(); });
            },
            docs::INTEGRATION_TIME_LIMITS)
        .def_property(
            "trigger_mode",
            [](Unit& u) { return u.withUnit([](OpenedUnit& o) { return o.triggerMode(); }); },
            [](Unit& u, std::int32_t mode) {
                u.withUnit([mode](OpenedUnit& o) { o.setTriggerMode(mode); });
            },
            docs::TRIGGER_MODE)
        .def_property_readonly(
            "trigger_modes",
            [](Unit& u) { return u.withUnit([](OpenedUnit& o) { return o.triggerModes(); }); },
            docs::TRIGGER_MODES)
        .def(
            "spectrum",
            [](Unit& u) { return toArray(u.withUnit([](OpenedUnit& o) { return o.spectrum(); })); },
            docs::SPECTRUM)
        .def("burst", &Unit::burst, py::arg("count"), docs::BURST)
        .def_property_readonly(
            "temperature_c",
            [](Unit& u) { return u.withUnit([](OpenedUnit& o) { return o.temperature(); }); },
            docs::TEMPERATURE)
        .def_property_readonly(
            "nonlinearity",
            [](Unit& u) {
                return toArray(u.withUnit([](OpenedUnit& o) { return o.nonlinearity(); }));
            },
            docs::NONLINEARITY)
        .def_property_readonly(
            "stray_light",
            [](Unit& u) { return u.withUnit([](OpenedUnit& o) { return o.strayLight(); }); },
            docs::STRAY_LIGHT)
        .def_property_readonly(
            "saturation",
            [](Unit& u) { return u.withUnit([](OpenedUnit& o) { return o.saturation(); }); },
            docs::SATURATION)
        .def("close", &Unit::close, docs::CLOSE)
        .def(
            "__enter__", [](Unit& u) -> Unit& { return u; }, py::return_value_policy::reference,
            docs::ENTER)
        .def(
            "__exit__",
            [](Unit& u, const py::object& /*type*/, const py::object& /*value*/,
               const py::object& /*traceback*/) {
                u.close();
                return false;
            },
            docs::EXIT)
        .def("__repr__", [](const Unit& u) { return describe(u.info()); });

    m.def("units", &units, docs::UNITS);
    m.def("open", &open, py::arg("serial") = py::none(), py::arg("model") = py::none(), docs::OPEN);
    m.def("simulate", &simulate, py::arg("bench"), docs::SIMULATE);
}
