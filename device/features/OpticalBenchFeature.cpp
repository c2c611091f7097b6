/*
 * Forwards each optical-bench query to the OpticalBenchProtocolInterface implementation that
 * matches the protocol. Every query reads from the device on each call and nothing is cached. Only
 * readOpticalBenchID is handed a not-found text.
 */
#include "device/features/OpticalBenchFeature.h"

namespace spectro {

namespace {

// This text is used only by readOpticalBenchID.
const char* const BENCH = "Could not find matching protocol implementation to get serial number.";

}  // namespace

OpticalBenchFeature::OpticalBenchFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

// The fiber diameter comes back in microns as the protocol's 16-bit value. It uses forwardPlain,
// so no not-found text applies.
std::uint16_t OpticalBenchFeature::readFiberDiameterMicrons(const Protocol& protocol,
                                                            const Bus& bus) {
    return forwardPlain<OpticalBenchProtocolInterface>(
        protocol, [&](auto& bench) { return bench.readOpticalBenchFiberDiameterMicrons(bus); });
}

// The slit width likewise comes back in microns, as the protocol's 16-bit value.
std::uint16_t OpticalBenchFeature::readSlitWidthMicrons(const Protocol& protocol, const Bus& bus) {
    return forwardPlain<OpticalBenchProtocolInterface>(
        protocol, [&](auto& bench) { return bench.readOpticalBenchSlitWidthMicrons(bus); });
}

// This is the one query routed through forward with a message, namely BENCH.
std::string OpticalBenchFeature::readOpticalBenchID(const Protocol& protocol, const Bus& bus) {
    return forward<OpticalBenchProtocolInterface>(
        protocol, BENCH, [&](auto& bench) { return bench.readOpticalBenchID(bus); });
}

// The serial number comes straight from the protocol implementation, with no formatting here.
std::string OpticalBenchFeature::readOpticalBenchSerialNumber(const Protocol& protocol,
                                                              const Bus& bus) {
    return forwardPlain<OpticalBenchProtocolInterface>(
        protocol, [&](auto& bench) { return bench.readOpticalBenchSerialNumber(bus); });
}

// Coating, filter and grating each return the protocol's string unchanged.
std::string OpticalBenchFeature::readCoating(const Protocol& protocol, const Bus& bus) {
    return forwardPlain<OpticalBenchProtocolInterface>(
        protocol, [&](auto& bench) { return bench.readOpticalBenchCoating(bus); });
}

std::string OpticalBenchFeature::readFilter(const Protocol& protocol, const Bus& bus) {
    return forwardPlain<OpticalBenchProtocolInterface>(
        protocol, [&](auto& bench) { return bench.readOpticalBenchFilter(bus); });
}

std::string OpticalBenchFeature::readGrating(const Protocol& protocol, const Bus& bus) {
    return forwardPlain<OpticalBenchProtocolInterface>(
        protocol, [&](auto& bench) { return bench.readOpticalBenchGrating(bus); });
}

// This feature reports the OPTICAL_BENCH family.
FeatureFamily OpticalBenchFeature::getFeatureFamily() {
    return api::FeatureFamilies().OPTICAL_BENCH;
}

}  // namespace spectro
