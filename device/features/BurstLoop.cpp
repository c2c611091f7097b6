#include "device/features/BurstLoop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "device/common/Exceptions.h"
#include "device/features/SpectrometerFeature.h"

namespace spectro {

namespace {

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string failureOf(const FrameSource& source, const char* what) {
    return source.owner() + "::CollectSpectra - " + what;
}

// Raw frames and timestamps of one burst, both in place before the first request. The frames
// are kept at the end of the spectra buffer itself where every row fits and no frame is longer
// than its decoded row: a burst then needs no store beside the buffer the caller holds (whose
// pages the caller has zero-filled, so they are mapped). Decoding from the first row on never
// overwrites a frame not yet decoded (row k ends before frame k + 1 starts when frames are no
// longer than rows); a row that overlaps its own frame is decoded through `row`.
struct BurstStore {
    std::span<std::uint8_t> frames;
    std::vector<std::uint8_t> ownFrames;   // where the spectra buffer cannot hold them
    std::vector<double> row;               // one row, for a frame kept inside its own row
    std::vector<std::int64_t> timestamps;  // taken before each request, and once at the end
};

BurstStore allocateStore(const FrameSource& source, const FrameFormat& format, std::int32_t count,
                         std::span<double> spectra) {
    // The result counts every value of the burst in 32 bits; a larger burst is refused like a
    // store the system cannot provide, and so is a source without frames.
    if (format.frameBytes == 0 || format.valuesPerFrame <= 0 ||
        count > INT32_MAX / format.valuesPerFrame)
        throw FeatureException(failureOf(source, "Cannot allocate the frame store"));
    const auto frames = static_cast<std::size_t>(count);
    const auto values = static_cast<std::size_t>(format.valuesPerFrame);
    try {
        BurstStore store;
        store.timestamps.assign(frames + 1, 0);
        const std::size_t rowBytes = values * sizeof(double);
        if (spectra.size() / values >= frames && format.frameBytes <= rowBytes) {
            auto* buffer = reinterpret_cast<std::uint8_t*>(spectra.data());
            const std::size_t used = frames * rowBytes;
            store.frames = {buffer + used - frames * format.frameBytes, frames * format.frameBytes};
            store.row.assign(values, 0.0);
        } else {
            store.ownFrames.assign(frames * format.frameBytes, 0);  // zeroed: mapped now
            store.frames = store.ownFrames;
        }
        return store;
    } catch (const std::bad_alloc&) {
        throw FeatureException(failureOf(source, "Cannot allocate the frame store"));
    } catch (const std::length_error&) {
        throw FeatureException(failureOf(source, "Cannot allocate the frame store"));
    }
}

// Decodes the frames taken into their rows and sets the rows of the frames not taken to 0;
// values past the end of `spectra` are skipped. False when a decoded frame is out of sync.
bool decodeFrames(const FrameSource& source, const FrameFormat& format, BurstStore& store,
                  std::size_t taken, std::size_t count, std::span<double> spectra) {
    const auto values = static_cast<std::size_t>(format.valuesPerFrame);
    const auto* buffer = reinterpret_cast<const std::uint8_t*>(spectra.data());
    bool inSync = true;
    for (std::size_t i = 0; i < taken; ++i) {
        const std::span<const std::uint8_t> frame(store.frames.data() + i * format.frameBytes,
                                                  format.frameBytes);
        const std::size_t row = i * values;
        const std::size_t stored =
            row >= spectra.size() ? 0 : std::min(values, spectra.size() - row);
        const std::span<double> target = spectra.subspan(std::min(row, spectra.size()), stored);
        const bool overlapsItsFrame =
            !store.row.empty() && buffer + (row + stored) * sizeof(double) > frame.data();
        if (!overlapsItsFrame) {
            if (!source.decode(frame, target)) inSync = false;
            continue;
        }
        if (!source.decode(frame, std::span<double>(store.row).first(stored))) inSync = false;
        std::copy_n(store.row.begin(), stored, target.begin());
    }
    const std::size_t end = std::min(count * values, spectra.size());
    for (std::size_t k = std::min(taken * values, end); k < end; ++k) spectra[k] = 0.0;
    return inSync;
}

// intervals[k] from the timestamps around request k, in seconds; 0 for the frames not taken.
void storeIntervals(const std::vector<std::int64_t>& timestamps, std::size_t taken,
                    std::size_t count, std::span<double> intervals) {
    const std::size_t end = std::min(count, intervals.size());
    for (std::size_t k = 0; k < end; ++k)
        intervals[k] =
            k < taken ? static_cast<double>(timestamps[k + 1] - timestamps[k]) / 1000000000.0 : 0.0;
}

std::atomic<void (*)()> startedListener{nullptr};

}  // namespace

void setBurstStartedListener(void (*listener)()) { startedListener.store(listener); }

std::int32_t runBurst(FrameSource& source, const Bus& bus, const BurstOutputs& outputs) {
    if (outputs.spectra.empty() || outputs.intervals.empty()) return 0;
    const FrameFormat format = source.format();
    if (outputs.count <= 0) {
        if (outputs.pixelsPerSpectrum != nullptr)
            *outputs.pixelsPerSpectrum = format.valuesPerFrame;
        return 0;
    }
    const std::int32_t count = outputs.count;
    BurstStore store = allocateStore(source, format, count, outputs.spectra);
    if (outputs.pixelsPerSpectrum != nullptr) *outputs.pixelsPerSpectrum = format.valuesPerFrame;

    // Between two requests only the timestamp, the request, the frame read and the started
    // flag; a failure ends the loop, and the frames taken so far are still delivered below.
    std::uint8_t* frame = store.frames.data();
    std::int32_t taken = 0;
    std::exception_ptr failure;
    try {
        store.timestamps[0] = steadyNanoseconds();
        for (; taken < count; ++taken, frame += format.frameBytes) {
            source.request(bus);
            source.readInto(bus, std::span<std::uint8_t>(frame, format.frameBytes));
            // The timestamp after a frame is the one before the next request; it is taken
            // before the started flag so that waking the main thread does not delay it.
            store.timestamps[taken + 1] = steadyNanoseconds();
            if (taken == 0 && outputs.startedFlag != nullptr) {
                outputs.startedFlag->exchange(1);
                if (auto* listener = startedListener.load()) listener();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    const auto framesTaken = static_cast<std::size_t>(taken);
    const auto framesAsked = static_cast<std::size_t>(count);
    storeIntervals(store.timestamps, framesTaken, framesAsked, outputs.intervals);
    if (outputs.firstTimestamp != nullptr) {
        // Taken right after frame 0 arrived: before request 1, or at the end of a burst of one.
        if (taken > 0)
            *outputs.firstTimestamp = store.timestamps[1];
        else
            outputs.firstTimestamp->reset();
    }
    const bool inSync =
        decodeFrames(source, format, store, framesTaken, framesAsked, outputs.spectra);
    if (failure) std::rethrow_exception(failure);
    if (!inSync) throw FeatureException(failureOf(source, "Out of sync"));
    return count * format.valuesPerFrame;
}

FrameFormat SpectrometerFrameSource::format() const {
    return spectrometer.getSpectrumFrameFormat(protocol);
}

void SpectrometerFrameSource::request(const Bus& bus) {
    spectrometer.requestSpectrum(protocol, bus);
}

void SpectrometerFrameSource::readInto(const Bus& bus, std::span<std::uint8_t> frame) {
    spectrometer.readSpectrumFrameInto(protocol, bus, frame);
}

bool SpectrometerFrameSource::decode(std::span<const std::uint8_t> frame,
                                     std::span<double> values) const {
    return spectrometer.decodeSpectrumFrame(protocol, frame, values);
}

}  // namespace spectro
