#pragma once

// The one burst loop every model runs. Between two requests there is only a timestamp, the
// request, the read of one raw frame into a store allocated before the first request, and the
// started flag after the first frame: nothing is allocated and nothing is decoded. The frames
// are decoded after the last one. What differs per model is its frame source.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/common/Bus.h"
#include "device/common/Protocol.h"
#include "device/protocols/SpectrumFrames.h"

namespace spectro {

class SpectrometerFeatureInterface;

// Where a burst leaves its results; see runBurst.
struct BurstOutputs {
    std::int32_t count = 0;
    std::span<double> spectra;
    std::int32_t* pixelsPerSpectrum = nullptr;
    std::span<double> intervals;
    std::optional<std::int64_t>* firstTimestamp = nullptr;
    std::atomic<std::uint8_t>* startedFlag = nullptr;
};

// How one model requests a spectrum, reads its raw frame into the burst's store and decodes a
// stored frame. One device, one thread at a time (the burst's own thread).
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // Read once, when the burst starts.
    virtual FrameFormat format() const = 0;
    virtual void request(const Bus& bus) = 0;
    // A failed or short read throws.
    virtual void readInto(const Bus& bus, std::span<std::uint8_t> frame) = 0;
    // Fills `values` (a row, cut short where the caller's buffer ends); false: out of sync.
    virtual bool decode(std::span<const std::uint8_t> frame, std::span<double> values) const = 0;
    // Names the failures the loop itself reports: "<owner>::CollectSpectra - ...".
    virtual std::string owner() const = 0;
};

// A burst of outputs.count spectra. intervals[k] is the time from request k to request k + 1
// (the last to the end), in seconds; firstTimestamp gets the steady clock in nanoseconds taken
// right after frame 0 arrived, and startedFlag becomes 1 at that moment. Returns count times
// the values per frame. Empty spectra or intervals: returns 0 and touches nothing. A count of 0
// or below: no I/O, only pixelsPerSpectrum is stored. A burst that fails part-way keeps the
// frames it took (rows and intervals no frame filled become 0, firstTimestamp is none when no
// frame arrived) and then throws; a frame out of sync fails the burst after all are decoded.
// The raw frames wait at the end of `spectra` itself where every row fits there and no frame
// is longer than its decoded row (the caller's buffer is then the whole store); otherwise in a
// store of their own. A store the system cannot provide is FeatureException
// "<owner>::CollectSpectra - Cannot allocate the frame store"; a frame out of sync
// "<owner>::CollectSpectra - Out of sync".
std::int32_t runBurst(FrameSource& source, const Bus& bus, const BurstOutputs& outputs);

// Called by every burst of the process, on its own thread, right after its startedFlag became
// 1 (so that a thread waiting for the flags need not look at them in turns); null for none.
// The listener must be quick and must not throw.
void setBurstStartedListener(void (*listener)());

// The frame source of every model without the raw-pipe collection: the spectrometer feature's
// own request and formatted read through its protocol, decoded by the format's own decoder
// (gain adjustment, binning and metadata as a single spectrum has them).
class SpectrometerFrameSource : public FrameSource {
  public:
    SpectrometerFrameSource(SpectrometerFeatureInterface& spectrometer, const Protocol& protocol)
        : spectrometer(spectrometer), protocol(protocol) {}

    FrameFormat format() const override;
    void request(const Bus& bus) override;
    void readInto(const Bus& bus, std::span<std::uint8_t> frame) override;
    bool decode(std::span<const std::uint8_t> frame, std::span<double> values) const override;
    std::string owner() const override { return "SpectrometerFeature"; }

  private:
    SpectrometerFeatureInterface& spectrometer;
    const Protocol& protocol;
};

}  // namespace spectro
