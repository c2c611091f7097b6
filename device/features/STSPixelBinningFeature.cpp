/*
 * Implements STS pixel binning by forwarding to a PixelBinningProtocolInterface implementation.
 * Setting the current factor checks it first against a fixed ceiling, then against the unit's
 * reported maximum, then writes it, and only then tells the borrowed spectrometer feature. Setting
 * the default factor runs the same two checks but leaves the spectrometer feature alone. Reads and
 * the reset go straight to the unit.
 */
#include "device/features/STSPixelBinningFeature.h"

#include "device/common/Exceptions.h"
#include "device/common/FeatureFamilies.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

namespace {

constexpr const char* NO_SET_PROTOCOL =
    "Could not find matching protocol implementation to set pixel binning factor.";
constexpr const char* NO_READ_PROTOCOL =
    "Could not find matching protocol implementation to read pixel binning factor.";

// This check needs no bus. Example: factor 11 exceeds MAXIMUM_BINNING_FACTOR and throws before
// anything is sent.
void refuseImpossibleFactor(std::uint8_t factor) {
    if (factor > STSSpectrometerFeature::MAXIMUM_BINNING_FACTOR)
        throw FeatureException(STSPixelBinningFeature::UNSUPPORTED_FACTOR);
}

// Each call costs one extra bus read. Example: if the unit reports 4, factor 5 throws and nothing
// is written.
void refuseAboveMaximum(PixelBinningProtocolInterface& binning, const Bus& bus,
                        std::uint8_t factor) {
    if (binning.readMaxPixelBinningFactor(bus) < factor)
        throw FeatureException(STSPixelBinningFeature::UNSUPPORTED_FACTOR);
}

}  // namespace

STSPixelBinningFeature::STSPixelBinningFeature(std::unique_ptr<ProtocolHelper> implementation,
                                               STSSpectrometerFeature* spectrometerFeature)
    : FeatureImpl(std::move(implementation)), spectrometerFeature(spectrometerFeature) {}

void STSPixelBinningFeature::setPixelBinningFactor(const Protocol& protocol, const Bus& bus,
                                                   std::uint8_t factor) {
    // All steps run inside the lambda, so they happen only when a matching implementation exists.
    // The order ensures a refused or failed write never changes the host's pixel count.
    forward<PixelBinningProtocolInterface>(protocol, NO_SET_PROTOCOL, [&](auto& binning) {
        refuseImpossibleFactor(factor);
        refuseAboveMaximum(binning, bus, factor);
        binning.writePixelBinningFactor(bus, factor);
        // Only a factor the unit took reaches the host's pixel count and read lengths.
        if (spectrometerFeature != nullptr) spectrometerFeature->setBinningFactor(factor);
    });
}

std::uint8_t STSPixelBinningFeature::getPixelBinningFactor(const Protocol& protocol,
                                                           const Bus& bus) {
    // The value is read from the unit each time and is not compared with the factor last set.
    return forward<PixelBinningProtocolInterface>(protocol, NO_READ_PROTOCOL, [&](auto& binning) {
        return binning.readPixelBinningFactor(bus);
    });
}

void STSPixelBinningFeature::resetDefaultPixelBinningFactor(const Protocol& protocol,
                                                            const Bus& bus) {
    // There are no checks here, and the spectrometer feature is not updated.
    forward<PixelBinningProtocolInterface>(protocol, NO_SET_PROTOCOL, [&](auto& binning) {
        binning.resetDefaultPixelBinningFactor(bus);
    });
}

void STSPixelBinningFeature::setDefaultPixelBinningFactor(const Protocol& protocol, const Bus& bus,
                                                          std::uint8_t factor) {
    // This runs the same checks as the current-factor setter but uses forwardPlain. It leaves the
    // spectrometer feature untouched, because only the current factor affects pixel counts now.
    forwardPlain<PixelBinningProtocolInterface>(protocol, [&](auto& binning) {
        refuseImpossibleFactor(factor);
        refuseAboveMaximum(binning, bus, factor);
        binning.writeDefaultPixelBinningFactor(bus, factor);
    });
}

std::uint8_t STSPixelBinningFeature::getDefaultPixelBinningFactor(const Protocol& protocol,
                                                                  const Bus& bus) {
    return forwardPlain<PixelBinningProtocolInterface>(
        protocol, [&](auto& binning) { return binning.readDefaultPixelBinningFactor(bus); });
}

std::uint8_t STSPixelBinningFeature::getMaxPixelBinningFactor(const Protocol& protocol,
                                                              const Bus& bus) {
    // This is the same read refuseAboveMaximum performs, exposed to callers.
    return forwardPlain<PixelBinningProtocolInterface>(
        protocol, [&](auto& binning) { return binning.readMaxPixelBinningFactor(bus); });
}

FeatureFamily STSPixelBinningFeature::getFeatureFamily() {
    // This feature reports the PIXEL_BINNING family.
    return api::FeatureFamilies().PIXEL_BINNING;
}

}  // namespace spectro
