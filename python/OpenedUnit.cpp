/*
 * Implements OpenedUnit, which owns one opened Device and offers its operations to the Python
 * module. Each operation gets the device through device(), which throws UnitError once close has
 * released it. It then looks up the feature it needs with findFeature or spectrometerOf, paired
 * with the device's first protocol and first bus. Burst, temperature, nonlinearity and stray light
 * try the raw-pipe collection from collectionOf first and fall back to the features. close and
 * cancelTransfers both hold usbTableMutex(), so a cancel from another thread finds the device
 * either still held or already gone.
 */
#include "OpenedUnit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string>

#include "UnitDiscovery.h"
#include "device/buses/usb/SpectrometerUSBInterface.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "device/common/Exceptions.h"
#include "device/common/FirstOfKind.h"
#include "device/features/BurstLoop.h"
#include "device/features/ExtraFeaturesCollection.h"
#include "device/features/NonlinearityCoeffsFeature.h"
#include "device/features/SpectrometerFeature.h"
#include "device/features/StrayLightCoeffsFeature.h"
#include "device/features/TemperatureFeature.h"

namespace spectro::python {

namespace {

// A feature with the device's first protocol and first bus, as every feature call takes them.
template <class Interface>
struct FeatureCall {
    // These are references into the device, so a FeatureCall must not be kept past close, which
    // destroys the device.
    Interface& feature;
    const Protocol& protocol;
    const Bus& bus;
};

template <class Interface>
std::optional<FeatureCall<Interface>> findFeature(Device& device) {
    // A null feature, an empty protocol list or an empty bus list all give none, so callers can
    // fall back instead of calling front() on an empty vector.
    auto* feature = firstOfKind<Interface>(device.getFeatures());
    const std::vector<Protocol*> protocols = device.getProtocols();
    const std::vector<Bus*> buses = device.getBuses();
    if (feature == nullptr || protocols.empty() || buses.empty()) return std::nullopt;
    // The references bind to the protocol and bus the pointers name, not to the local vectors, so
    // they outlive those vectors.
    return FeatureCall<Interface>{*feature, *protocols.front(), *buses.front()};
}

// Every spectrometer operation needs this feature, so its absence is a FeatureException naming the
// model rather than an empty optional.
FeatureCall<SpectrometerFeatureInterface> spectrometerOf(Device& device) {
    auto call = findFeature<SpectrometerFeatureInterface>(device);
    if (!call) throw FeatureException("The " + device.getName() + " has no spectrometer feature.");
    return *call;
}

// The raw-pipe collection with the USB bus it talks over; none for a model without it.
struct CollectionCall {
    ExtraFeaturesCollectionInterface& collection;
    const Bus& bus;
};

std::optional<CollectionCall> collectionOf(Device& device) {
    auto* collection = firstOfKind<ExtraFeaturesCollectionInterface>(device.getFeatures());
    // This is the first USB bus, not findFeature's first bus of any kind; a model with the
    // collection but no USB bus falls back to the features.
    auto* usb = firstOfKind<SpectrometerUSBInterface>(device.getBuses());
    if (collection == nullptr || usb == nullptr) return std::nullopt;
    return CollectionCall{*collection, *usb};
}

int openUnits = 0;  // changed under usbTableMutex()

}  // namespace

OpenedUnit::OpenedUnit(std::unique_ptr<Device> device, std::int32_t deviceID, std::string serial,
                       std::string where)
    : device_(std::move(device)),
      deviceID_(deviceID),
      model_(device_->getName()),
      serial_(std::move(serial)),
      where_(std::move(where)) {
    // The count rises here and drops once in close, which empties device_ first, so the
    // destructor's close after an explicit one does not count the unit twice.
    ++openUnits;
}

int OpenedUnit::openCount() { return openUnits; }

OpenedUnit::~OpenedUnit() {
    try {
        // A unit dropped without close still releases its device and lowers openCount.
        close();
    } catch (const std::exception&) {
        // Closing only releases the unit; a destructor has nobody to tell that it failed.
    }
}

void OpenedUnit::close() {
    if (!device_) return;
    const std::lock_guard lock(usbTableMutex());
    // device_ is emptied before the device is closed, so even if closing->close() throws, device()
    // already refuses the unit and the count has already dropped. The Device is destroyed when
    // `closing` leaves scope, still under the lock.
    std::unique_ptr<Device> closing = std::move(device_);
    --openUnits;
    closing->close();
}

void OpenedUnit::cancelTransfers() {
    const std::lock_guard lock(usbTableMutex());
    // A cancel takes the USB table's entry for deviceID_ only while the device is still held,
    // under the same lock close takes.
    if (device_) cancelUsbTransfers(deviceID_);
}

Device& OpenedUnit::device() {
    // model_ and serial_ were copied at construction, so this message can still name the unit
    // after the device is gone.
    if (!device_) throw UnitError("The " + model_ + " " + serial_ + " is closed.");
    return *device_;
}

int OpenedUnit::pixels() { return spectrometerOf(device()).feature.getNumberOfPixels(); }

std::vector<double> OpenedUnit::wavelengths() {
    auto [spectrometer, protocol, bus] = spectrometerOf(device());
    return spectrometer.getWavelengths(protocol, bus);
}

std::pair<int, int> OpenedUnit::integrationTimeLimits() {
    auto& spectrometer = spectrometerOf(device()).feature;
    return {spectrometer.getIntegrationTimeMinimum(), spectrometer.getIntegrationTimeMaximum()};
}

std::optional<std::uint32_t> OpenedUnit::integrationTime() {
    return spectrometerOf(device()).feature.getIntegrationTimeMicros();
}

void OpenedUnit::setIntegrationTime(std::int64_t micros) {
    auto [spectrometer, protocol, bus] = spectrometerOf(device());
    // Checked here too, so that a time beyond 32 bits is not cut to one inside the limits.
    if (micros < spectrometer.getIntegrationTimeMinimum() ||
        micros > spectrometer.getIntegrationTimeMaximum())
        refuseIntegrationTime(std::to_string(micros));
    // If the limits were 1000 to 65000000 and the caller passed 5000000000, the 32-bit cast alone
    // would give 705032704, inside the limits. The check above prevents that.
    spectrometer.setIntegrationTimeMicros(protocol, bus, static_cast<std::uint32_t>(micros));
}

void OpenedUnit::refuseIntegrationTime(const std::string& micros) {
    // The limits are read again from the feature, so the message names the model's values; every
    // path ends in a throw, as [[noreturn]] requires.
    const auto [minimum, maximum] = integrationTimeLimits();
    throw IllegalArgumentException("Integration time " + micros + " us is outside the " + model_ +
                                   "'s limits of " + std::to_string(minimum) + " to " +
                                   std::to_string(maximum) + " us.");
}

std::vector<std::int32_t> OpenedUnit::triggerModes() {
    std::vector<std::int32_t> modes;
    for (const auto& mode : spectrometerOf(device()).feature.getTriggerModes())
        modes.push_back(mode.getTriggerMode());
    return modes;
}

void OpenedUnit::setTriggerMode(std::int32_t mode) {
    auto [spectrometer, protocol, bus] = spectrometerOf(device());
    spectrometer.setTriggerMode(protocol, bus, SpectrometerTriggerMode(mode));
    // The mode is recorded only after the feature accepts it. A mode it refuses with an exception
    // leaves the last accepted mode reported.
    triggerMode_ = mode;
}

std::vector<double> OpenedUnit::spectrum() {
    auto [spectrometer, protocol, bus] = spectrometerOf(device());
    std::optional<std::vector<double>> values = spectrometer.getSpectrum(protocol, bus);
    // A reply that held no spectrum is a failed transfer, not an empty spectrum.
    if (!values) throw FeatureException("The spectrometer returned no spectrum.");
    return std::move(*values);
}

BurstTiming OpenedUnit::burst(std::int32_t count, std::span<double> spectra,
                              std::span<double> intervals) {
    BurstTiming timing;
    // A model with a raw-pipe collection bursts through CollectSpectra on its USB bus and never
    // reaches the spectrometer feature.
    if (auto collection = collectionOf(device())) {
        collection->collection.CollectSpectra(collection->bus, count, spectra,
                                              &timing.pixelsPerSpectrum, intervals,
                                              &timing.firstTimestampNs, nullptr);
        return timing;
    }
    auto [spectrometer, protocol, bus] = spectrometerOf(device());
    // Otherwise the feature and protocol are wrapped as a frame source. runBurst drives it over
    // the first bus, filling the same spectra, pixel count, interval and timestamp slots that
    // CollectSpectra fills.
    SpectrometerFrameSource source(spectrometer, protocol);
    runBurst(
        source, bus,
        {count, spectra, &timing.pixelsPerSpectrum, intervals, &timing.firstTimestampNs, nullptr});
    return timing;
}

std::optional<double> OpenedUnit::temperature() {
    if (auto collection = collectionOf(device())) {
        const double board = collection->collection.getBoardTemperature(collection->bus);
        // The collection reports an unreadable board as NaN, which becomes none here, so Python
        // gets None rather than nan.
        if (std::isnan(board)) return std::nullopt;
        return board;
    }
    // The framed models' first sensor is the board's; a cooler's thermometer reads the detector.
    if (auto temperatures = findFeature<TemperatureFeatureInterface>(device()))
        return temperatures->feature.readTemperature(temperatures->protocol, temperatures->bus, 0);
    return std::nullopt;
}

std::vector<double> OpenedUnit::nonlinearity() {
    if (auto collection = collectionOf(device())) {
        std::array<double, 8> coefficients{};
        const std::int32_t order =
            collection->collection.getCalibration(collection->bus, nullptr, &coefficients, nullptr);
        // getCalibration returns the polynomial's order, so order + 1 coefficients are kept,
        // clamped to the array's eight. For example, order 3 keeps 4, order -1 keeps none and
        // order 12 keeps 8.
        const auto kept = static_cast<std::size_t>(std::clamp(order + 1, 0, 8));
        return {coefficients.begin(), coefficients.begin() + static_cast<std::ptrdiff_t>(kept)};
    }
    auto call = findFeature<NonlinearityCoeffsFeatureInterface>(device());
    // A missing feature and a feature with no stored coefficients both give an empty list.
    if (!call) return {};
    return call->feature.getNonlinearityCoefficients(call->protocol, call->bus)
        .value_or(std::vector<double>{});
}

std::optional<double> OpenedUnit::strayLight() {
    if (auto collection = collectionOf(device())) {
        double strayLight = 0.0;
        collection->collection.getCalibration(collection->bus, nullptr, nullptr, &strayLight);
        // The collection path always returns a number, the 0.0 start value if getCalibration
        // leaves it unwritten; only the feature path can give none.
        return strayLight;
    }
    auto call = findFeature<StrayLightCoeffsFeatureInterface>(device());
    if (!call) return std::nullopt;
    const auto coefficients = call->feature.getStrayLightCoefficients(call->protocol, call->bus);
    if (!coefficients || coefficients->empty()) return std::nullopt;
    // Only the first stored number is returned; an absent or empty list gives none.
    return coefficients->front();
}

// This reads the feature without a protocol or bus, so it sends nothing to the unit.
int OpenedUnit::saturation() { return spectrometerOf(device()).feature.getMaximumIntensity(); }

}  // namespace spectro::python
