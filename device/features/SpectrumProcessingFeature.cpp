/*
 * Reads and writes the unit's boxcar width and scans-to-average count by handing each call to the
 * spectrum processing protocol implementation that matches the protocol. The scans-to-average
 * calls go through forward with their not-found texts, while the boxcar calls go through
 * forwardPlain, which takes none.
 */
#include "device/features/SpectrumProcessingFeature.h"

namespace spectro {

namespace {

const char* const GET_PROCESSING =
    "Could not find matching protocol implementation to get SpectrumProcessing.";
const char* const SET_PROCESSING =
    "Could not find matching protocol implementation to set spectrum processing state.";

}  // namespace

SpectrumProcessingFeature::SpectrumProcessingFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

std::uint8_t SpectrumProcessingFeature::readBoxcarWidth(const Protocol& protocol, const Bus& bus) {
    // The width comes back as the implementation's single byte, unchanged.
    return forwardPlain<SpectrumProcessingProtocolInterface>(
        protocol, [&](auto& processing) { return processing.readBoxcarWidth(bus); });
}

std::uint16_t SpectrumProcessingFeature::readScansToAverage(const Protocol& protocol,
                                                            const Bus& bus) {
    // GET_PROCESSING is the text reported when no implementation matches.
    return forward<SpectrumProcessingProtocolInterface>(
        protocol, GET_PROCESSING,
        [&](auto& processing) { return processing.readScansToAverage(bus); });
}

void SpectrumProcessingFeature::writeBoxcarWidth(const Protocol& protocol, const Bus& bus,
                                                 std::uint8_t width) {
    // There is no range check here; any byte value is passed on to the implementation.
    forwardPlain<SpectrumProcessingProtocolInterface>(
        protocol, [&](auto& processing) { processing.writeBoxcarWidth(bus, width); });
}

void SpectrumProcessingFeature::writeScansToAverage(const Protocol& protocol, const Bus& bus,
                                                    std::uint16_t scans) {
    // Scans are passed on unchecked, and SET_PROCESSING reports a missing implementation.
    forward<SpectrumProcessingProtocolInterface>(protocol, SET_PROCESSING, [&](auto& processing) {
        processing.writeScansToAverage(bus, scans);
    });
}

FeatureFamily SpectrumProcessingFeature::getFeatureFamily() {
    return api::FeatureFamilies().SPECTRUM_PROCESSING;
}

}  // namespace spectro
