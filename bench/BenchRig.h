#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "bench/BenchModels.h"
#include "device/buses/usb/platform/USB.h"
#include "device/common/Device.h"
#include "device/features/ExtraFeaturesCollection.h"
#include "device/features/SpectrometerFeature.h"

namespace spectro::bench {

// Puts each model's replay unit on a platform of its own and installs it in the device
// table. Call once, before the first rig is opened.
void installReplayPlatform(const std::vector<BenchModel>& models);

// A model's device as the program uses it, built from its row, opened on its replay unit and
// initialised: its bus, that bus's USB object, and what its burst runs through (the extra
// features collection, or the spectrometer feature with the device's protocol). One thread.
class BenchRig {
  public:
    // Throws std::runtime_error when the unit is not found, does not open, or the device
    // lacks what its burst path needs.
    explicit BenchRig(const BenchModel& model);
    ~BenchRig();
    BenchRig(const BenchRig&) = delete;
    BenchRig& operator=(const BenchRig&) = delete;

    const BenchModel& model() const { return model_; }
    const Bus& bus() const { return *bus_; }
    USB& usb() const { return *usb_; }
    // The frame the unit sends for every request.
    const std::vector<std::uint8_t>& frame() const { return model_.frame; }

    // One burst, run as the facade's collectSpectra runs it for this model: the collection's
    // CollectSpectra, or runBurst with a SpectrometerFrameSource. Failures throw.
    std::int32_t collectSpectra(std::int32_t count, std::span<double> spectra,
                                std::int32_t* pixelsPerSpectrum, std::span<double> intervals,
                                std::optional<std::int64_t>* firstTimestamp,
                                std::atomic<std::uint8_t>* startedFlag);
    // The allocations a burst of `count` spectra makes between its requests, in the
    // spectrometer feature's requests and frame reads; none where the burst runs through the
    // collection, whose loop does nothing else.
    std::size_t allocationsBetweenRequests(std::int32_t count);

  private:
    const BenchModel& model_;
    std::unique_ptr<Device> device;
    Bus* bus_ = nullptr;
    USB* usb_ = nullptr;
    ExtraFeaturesCollection* collection = nullptr;
    SpectrometerFeatureInterface* spectrometer = nullptr;
    Protocol* protocol = nullptr;
};

}  // namespace spectro::bench
