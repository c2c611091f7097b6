#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/ReplayUsbPlatform.h"
#include "device/common/Device.h"
#include "device/models/LegacyModelRow.h"

namespace spectro::bench {

// How a model's burst runs, as the facade's collectSpectra chooses it.
enum class BurstPath {
    Collection,    // the extra features collection's CollectSpectra on the raw pipes
    Spectrometer,  // SpectrometerFrameSource: the spectrometer feature and its protocol
};

// One read of a frame's bytes: `bytes` bytes from `endpoint`.
struct FrameRead {
    std::uint8_t endpoint = 0;
    std::size_t bytes = 0;
};

// A model the benchmarks run: how its device is built, the traffic of one spectrum and the
// unit that answers it on the replay platform.
struct BenchModel {
    std::string name;
    BurstPath burst = BurstPath::Collection;
    std::function<std::unique_ptr<Device>()> makeDevice;
    // For the formatted exchange of a legacy model; none for a framed-binary one.
    const LegacyModelRow* legacyRow = nullptr;
    std::size_t pixels = 0;
    // One spectrum's traffic: the request, written to requestEndpoint, and the frame that
    // comes back in frameReads, in the order they are read (the unit sends the same frame for
    // every request). The frame is stored whole, as the burst stores it.
    std::uint8_t requestEndpoint = 0;
    std::vector<std::uint8_t> request;
    std::vector<FrameRead> frameReads;
    std::vector<std::uint8_t> frame;
    // What the burst decodes one frame to.
    std::vector<double> spectrum;
    ReplayUnit unit;

    std::size_t frameBytes() const { return frame.size(); }
};

// The two models with the raw-pipe burst, the HR2000+ (type 1) and the Maya2000Pro (type 2),
// then models that burst through their spectrometer feature: the USB2000+ and the USB4000
// (legacy, gain-adjusted; the USB4000 at high speed splits its frame over two endpoints), the
// STS (16-bit spectrum message) and the QE-PRO (buffered 32-bit spectrum after 32 bytes of
// metadata).
const std::vector<BenchModel>& benchModels();

}  // namespace spectro::bench
