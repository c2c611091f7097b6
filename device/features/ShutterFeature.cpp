/*
 * Sets the shutter open or closed by passing the request, with its bus, to the shutter protocol
 * implementation that matches the given protocol.
 */
#include "device/features/ShutterFeature.h"

namespace spectro {

namespace {

const char* const SHUTTER = "Could not find matching protocol implementation to set shutter state.";

}  // namespace

ShutterFeature::ShutterFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

void ShutterFeature::setShutterOpen(const Protocol& protocol, const Bus& bus, bool open) {
    // SHUTTER is the text reported when no implementation matches.
    forward<ShutterProtocolInterface>(protocol, SHUTTER,
                                      [&](auto& shutter) { shutter.setShutterOpen(bus, open); });
}

FeatureFamily ShutterFeature::getFeatureFamily() { return api::FeatureFamilies().SHUTTER; }

}  // namespace spectro
