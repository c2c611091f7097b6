/*
 * Builds a model's device on the replay platform, opens and initialises it as the program does,
 * and fixes what its burst runs through: the extra features collection, or the first spectrometer
 * feature with the first protocol. collectSpectra then runs one burst on that path.
 * allocationsBetweenRequests wraps the spectrometer frame source so that allocations made inside
 * its requests and reads are counted. The destructor closes the device.
 */
#include "bench/BenchRig.h"

#include <stdexcept>

#include "bench/AllocationCounter.h"
#include "bench/ReplayUsbPlatform.h"
#include "device/buses/usb/USBInterface.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "device/common/DeviceLocator.h"
#include "device/common/FirstOfKind.h"
#include "device/features/BurstLoop.h"

namespace spectro::bench {

// Every model's unit goes onto this single platform, so each rig's constructor checks that its
// probe finds exactly one unit.
void installReplayPlatform(const std::vector<BenchModel>& models) {
    auto platform = std::make_unique<ReplayUsbPlatform>();
    for (const BenchModel& model : models) platform->plug(model.unit);
    installUsbPlatform(std::move(platform));
}

BenchRig::BenchRig(const BenchModel& model) : model_(model), device(model.makeDevice()) {
    const std::string& name = model.name;
    const std::vector<Bus*> buses = device->getBuses();
    if (buses.empty()) throw std::runtime_error(name + " has no bus");
    auto* prober = dynamic_cast<DeviceLocationProberInterface*>(buses.front());
    if (prober == nullptr) throw std::runtime_error(name + ": its bus cannot probe");
    const auto locators = prober->probeDevices();
    // A count of zero means the unit was never plugged in. More than one would leave the choice of
    // unit to the probe order.
    if (locators.size() != 1)
        throw std::runtime_error(name + ": expected one replay unit, found " +
                                 std::to_string(locators.size()));
    device->setLocation(*locators.front());
    if (device->open() != 0) throw std::runtime_error(name + ": the replay unit did not open");
    // Every later transfer uses the opened bus. The spectrometer path also requires it to be the
    // first bus.
    bus_ = device->getOpenedBus();
    const auto* usbBus = dynamic_cast<const USBInterface*>(bus_);
    usb_ = usbBus == nullptr ? nullptr : usbBus->getUSB();
    if (usb_ == nullptr) throw std::runtime_error(name + ": no USB object");
    // The descriptor is what a model that picks its helpers by port speed reads.
    if (usb_->getMaxPacketSize() != 512)
        throw std::runtime_error(name + ": the replay descriptor does not parse");
    // As the program opens a unit: a gain-adjusted feature reads its saturation level now.
    device->initialize(*bus_);

    // The collection path returns here, leaving spectrometer and protocol null. Both burst methods
    // branch on whether collection is null.
    if (model.burst == BurstPath::Collection) {
        collection = firstOfKind<ExtraFeaturesCollection>(device->getFeatures());
        if (collection == nullptr)
            throw std::runtime_error(name + ": no extra features collection");
        return;
    }
    // What the facade hands the burst: the first spectrometer feature, protocol and bus.
    spectrometer = firstOfKind<SpectrometerFeatureInterface>(device->getFeatures());
    const std::vector<Protocol*> protocols = device->getProtocols();
    if (spectrometer == nullptr || protocols.empty() || buses.front() != bus_)
        throw std::runtime_error(name + ": no spectrometer feature, protocol or opened first bus");
    protocol = protocols.front();
    const FrameFormat format = spectrometer->getSpectrumFrameFormat(*protocol);
    // The feature's frame must equal the replayed one in both bytes and values. Otherwise each
    // request would read a different amount than the unit's stream holds, and the decoded spectrum
    // would not line up.
    if (format.frameBytes != model.frameBytes() ||
        format.valuesPerFrame != static_cast<std::int32_t>(model.pixels))
        throw std::runtime_error(name + ": the spectrometer's frames are not the unit's");
}

BenchRig::~BenchRig() { device->close(); }

std::int32_t BenchRig::collectSpectra(std::int32_t count, std::span<double> spectra,
                                      std::int32_t* pixelsPerSpectrum, std::span<double> intervals,
                                      std::optional<std::int64_t>* firstTimestamp,
                                      std::atomic<std::uint8_t>* startedFlag) {
    if (collection != nullptr)
        return collection->CollectSpectra(*bus_, count, spectra, pixelsPerSpectrum, intervals,
                                          firstTimestamp, startedFlag);
    // Each call builds a fresh source over the same feature and protocol, so no state carries over
    // from one burst to the next.
    SpectrometerFrameSource source(*spectrometer, *protocol);
    return runBurst(source, *bus_,
                    {count, spectra, pixelsPerSpectrum, intervals, firstTimestamp, startedFlag});
}

namespace {

// The spectrometer feature's frame source, counting what its requests and reads allocate.
class CountingSource : public FrameSource {
  public:
    explicit CountingSource(FrameSource& inner) : inner(inner) {}
    FrameFormat format() const override { return inner.format(); }
    void request(const Bus& bus) override {
        // The count is scoped to this one call, so allocations that runBurst makes between
        // requests are not counted here.
        AllocationCount count;
        inner.request(bus);
        allocations += count.allocations();
    }
    void readInto(const Bus& bus, std::span<std::uint8_t> frame) override {
        AllocationCount count;
        inner.readInto(bus, frame);
        allocations += count.allocations();
    }
    // Decode runs after the loop, so it is passed through without counting.
    bool decode(std::span<const std::uint8_t> frame, std::span<double> values) const override {
        return inner.decode(frame, values);
    }
    std::string owner() const override { return inner.owner(); }

    std::size_t allocations = 0;

  private:
    FrameSource& inner;
};

}  // namespace

std::size_t BenchRig::allocationsBetweenRequests(std::int32_t count) {
    // The collection path is never run here, so its result is always zero.
    if (collection != nullptr) return 0;
    SpectrometerFrameSource source(*spectrometer, *protocol);
    CountingSource counting(source);
    const auto pixels = static_cast<std::size_t>(source.format().valuesPerFrame);
    // The outputs are allocated outside any AllocationCount, so they are not counted. For example,
    // a count of 3 with 2048 pixels gives 6144 values. Passing null for pixelsPerSpectrum, the
    // timestamp and the flag leaves those outputs unset.
    std::vector<double> spectra(static_cast<std::size_t>(count) * pixels);
    std::vector<double> intervals(static_cast<std::size_t>(count));
    runBurst(counting, *bus_, {count, spectra, nullptr, intervals, nullptr, nullptr});
    return counting.allocations;
}

}  // namespace spectro::bench
