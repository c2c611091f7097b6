/*
 * Reads the unit's temperature sensors: the sensor count, one reading by index, or all readings.
 * Each call passes the bus to the TemperatureProtocolInterface implementation chosen for the
 * protocol, and the feature family is TEMPERATURE.
 */
#include "device/features/TemperatureFeature.h"

namespace spectro {

namespace {

const char* const TEMPERATURE =
    "Could not find matching protocol implementation to get temperature.";

}  // namespace

TemperatureFeature::TemperatureFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

std::uint8_t TemperatureFeature::getTemperatureCount(const Protocol& protocol, const Bus& bus) {
    return forward<TemperatureProtocolInterface>(protocol, TEMPERATURE, [&](auto& temperature) {
        return temperature.countTemperatures(bus);
    });
}

double TemperatureFeature::readTemperature(const Protocol& protocol, const Bus& bus, int index) {
    // Both reads use forwardPlain, which, unlike the forward call in getTemperatureCount, gets no
    // message for an unmatched protocol.
    return forwardPlain<TemperatureProtocolInterface>(
        protocol, [&](auto& temperature) { return temperature.readTemperature(bus, index); });
}

// Returns the optional as the protocol gives it, so an empty optional comes straight back to the
// caller.
std::optional<std::vector<double>> TemperatureFeature::readAllTemperatures(const Protocol& protocol,
                                                                           const Bus& bus) {
    return forwardPlain<TemperatureProtocolInterface>(
        protocol, [&](auto& temperature) { return temperature.readAllTemperatures(bus); });
}

FeatureFamily TemperatureFeature::getFeatureFamily() { return api::FeatureFamilies().TEMPERATURE; }

}  // namespace spectro
