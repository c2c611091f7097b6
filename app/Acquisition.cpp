#include "app/Acquisition.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/Abort.h"
#include "app/AppStatus.h"
#include "app/RealtimePriority.h"
#include "app/ShotFile.h"
#include "app/Wakeup.h"
#include "device/buses/usb/platform/USBDeviceTable.h"

namespace quillfen {

namespace {

using spectro::SpectroWrapper;

// The life of one record's burst, as the main thread sees it.
enum AcquisitionState : std::uint8_t {
    ARMED = 0,      // set by the main thread before the thread starts
    RUNNING = 1,    // set inside the burst once the first spectrum was read
    FINISHED = 2,   // set by the thread when the burst returned
    PROCESSED = 3,  // set by the main thread when it takes the result
};

constexpr unsigned int POLL_PERIOD_MS = 500;
constexpr unsigned int STOPPED_POLL_PERIOD_MS = 20;
constexpr double UNKNOWN_TEMPERATURE = -273.15;

void acquisitionThread(SpectrometerRecord& record, SpectroWrapper& facade,
                       std::atomic<std::uint8_t>& state) {
    raiseAcquisitionThreadPriority();
    int code = 0;
    std::int32_t pixelsPerSpectrum = 0;
    facade.collectSpectra(record.slot, &code, record.spectraCount, record.spectra,
                          &pixelsPerSpectrum, record.timeDifferences, &record.firstTimestamp_ns,
                          &state);
    record.burstComplete =
        checkError("Collect spectra failed for " + record.name, code, record.name);
    state.exchange(FINISHED);
    wakeMainThread();
}

void emitLocked(const nlohmann::json& status) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    emitStatus(status);
}

void reportThreadNotStarted(SpectrometerRecord& record, const std::system_error& error) {
    record.burstComplete = false;
    const std::string line = "Collect spectra failed for " + record.name +
                             ": the acquisition thread could not start (" + error.code().message() +
                             ")";
    std::lock_guard<std::mutex> lock(consoleMutex);
    std::cout << line << std::endl;
    emitStatus(AppStatus().message(STATUS_ERROR, line, record.name));
}

// Returns false when the shot file could not be saved where it belongs.
bool process(SpectroWrapper& facade, SpectrometerRecord& record, RelativeDelays& delays, bool first,
             bool unitsStopped) {
    int code = 0;
    // Stopped units answer nothing any more: their temperature is not known.
    record.pcbTemperature =
        unitsStopped ? UNKNOWN_TEMPERATURE : facade.getPCBTemperature(record.slot, &code);
    if (!checkError("Get temperature failed for " + record.name, code, record.name))
        record.pcbTemperature = UNKNOWN_TEMPERATURE;
    if (first) emitLocked(AppStatus().message(STATUS_SAVING, "Saving.", ""));
    record.relativeDelay_ns = delays.delayOf(record);
    if (!saveShotFile(record)) return false;
    emitLocked(AppStatus().fileSaved(record.name, "HDF5"));
    return true;
}

void printStatistics(const SpectrometerRecord& record) {
    std::cout << "Acquisition statistic for spectrometer " << record.serialNumber << " ("
              << record.name << ")" << std::endl;
    std::cout << " Temperature: " << record.pcbTemperature << " \u00B0C" << std::endl;
    if (record.spectraCount > 1) {
        // Only the frames really taken: a burst that ended part-way leaves 0 for the rest, and
        // the first interval holds the wait for the trigger.
        std::size_t taken = 0;
        while (taken < record.timeDifferences.size() && record.timeDifferences[taken] > 0.0)
            ++taken;
        double sum = 0.0;
        for (std::size_t k = 1; k < taken; ++k) sum += record.timeDifferences[k];
        if (taken > 1)
            std::cout << " Average time: " << sum / static_cast<double>(taken - 1) * 1000 << " ms"
                      << std::endl;
        else
            std::cout << " Average time: n/a" << std::endl;
    }
    std::cout << " Delay relative to the first finished spectrometer: "
              << static_cast<double>(record.relativeDelay_ns) / 1000000.0 << " ms" << std::endl;
}

}  // namespace

std::int64_t RelativeDelays::delayOf(const SpectrometerRecord& record) {
    if (!record.firstTimestamp_ns) return 0;
    if (!reference) reference = Reference{*record.firstTimestamp_ns, record.integrationTime_us};
    // Taking off the integration time estimates when the first exposure began.
    return *record.firstTimestamp_ns +
           1000 * (static_cast<std::int64_t>(reference->integrationTime_us) -
                   static_cast<std::int64_t>(record.integrationTime_us)) -
           reference->timestamp_ns;
}

bool acquireSpectra(SpectroWrapper& facade, std::vector<SpectrometerRecord>& records) {
    std::cout << "Collecting spectra" << std::endl;
    // The buffers are allocated and zero-filled: locked now, they stay resident for the burst.
    const auto eachBuffer = [&](auto&& action) {
        for (const auto& record : records) {
            action(record.spectra.data(), record.spectra.size() * sizeof(double));
            action(record.timeDifferences.data(), record.timeDifferences.size() * sizeof(double));
        }
    };
    eachBuffer(lockInMemory);
    // "Running" is told as soon as a burst has its first spectrum.
    SpectroWrapper::setBurstStartedListener(wakeMainThread);
    std::vector<std::atomic<std::uint8_t>> states(records.size());
    std::vector<std::thread> threads;
    threads.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        states[i].exchange(ARMED);
        try {
            threads.emplace_back(acquisitionThread, std::ref(records[i]), std::ref(facade),
                                 std::ref(states[i]));
        } catch (const std::system_error& error) {
            // The system could not start the thread (out of resources): this unit takes no
            // burst and is reported, and saved, as a burst that failed at once; the threads
            // already started go on, and their units are saved as usual.
            threads.emplace_back();
            reportThreadNotStarted(records[i], error);
            states[i].exchange(FINISHED);
            continue;
        }
        emitLocked(AppStatus().message(STATUS_ARMED, "Armed", records[i].name));
    }
    emitLocked(AppStatus().message(STATUS_ARMED, "Armed", ""));

    // No time limit: a unit waiting for a hardware trigger keeps the program here. "Running" is
    // announced once a unit has read its first spectrum; a thread that ends without one (no
    // spectra asked, or a burst that failed at once) does not count. A record's first timestamp
    // is written before its thread says FINISHED, so it may be read once that is seen.
    auto started = [&] {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint8_t state = states[i].load();
            if (state == RUNNING || (state == FINISHED && records[i].firstTimestamp_ns))
                return true;
        }
        return false;
    };
    auto allFinished = [&] {
        for (const auto& state : states)
            if (state.load() != FINISHED) return false;
        return true;
    };
    // A stop asked for (SIGINT, SIGTERM) cancels every unit's transfers: a burst then ends as
    // a failed one, keeping the frames it took, and is saved like any other.
    bool unitsStopped = false;
    auto stopOnAbort = [&] {
        if (unitsStopped || !abortRequested()) return;
        unitsStopped = true;
        announceAbort();
        spectro::cancelUsbTransfers();
    };
    // Between looks the main thread sleeps until an acquisition thread or a stop wakes it, and
    // looks again at the latest after the period. Once stopped, the threads come back within
    // moments: the looks come quicker.
    auto pause = [&] {
        waitForWakeup(
            std::chrono::milliseconds(unitsStopped ? STOPPED_POLL_PERIOD_MS : POLL_PERIOD_MS));
    };
    bool running = false;
    for (;;) {
        stopOnAbort();
        const bool done = allFinished();
        running = started();
        if (running || done) break;
        pause();
    }
    if (running) emitLocked(AppStatus().message(STATUS_RUNNING, "Running", ""));

    RelativeDelays delays;
    bool first = true;
    bool allSaved = true;
    std::size_t remaining = records.size();
    for (;;) {
        stopOnAbort();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (states[i].load() != FINISHED) continue;
            states[i].exchange(PROCESSED);
            if (threads[i].joinable()) threads[i].join();
            allSaved = process(facade, records[i], delays, first, unitsStopped) && allSaved;
            first = false;
            --remaining;
        }
        if (remaining == 0) break;
        pause();
    }
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
    eachBuffer(unlockFromMemory);

    for (const auto& record : records) printStatistics(record);
    return allSaved;
}

}  // namespace quillfen
