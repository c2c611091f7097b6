/*
 * Turns the strobe/lamp line on or off by passing the bus and the flag to the
 * StrobeLampProtocolInterface implementation chosen for the protocol; its feature family is
 * STROBE_LAMP_ENABLE.
 */
#include "device/features/StrobeLampFeature.h"

namespace spectro {

namespace {

// Given to forward for the case where no implementation matches the protocol.
const char* const LAMP = "Could not find matching protocol implementation to control lamp.";

}  // namespace

StrobeLampFeature::StrobeLampFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

void StrobeLampFeature::setStrobeLampEnable(const Protocol& protocol, const Bus& bus, bool enable) {
    forward<StrobeLampProtocolInterface>(
        protocol, LAMP, [&](auto& strobe) { strobe.setStrobeLampEnable(bus, enable); });
}

FeatureFamily StrobeLampFeature::getFeatureFamily() {
    return api::FeatureFamilies().STROBE_LAMP_ENABLE;
}

}  // namespace spectro
