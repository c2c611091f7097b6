/*
 * Forwards hardware and firmware revision reads to the RevisionProtocolInterface implementation
 * that matches the protocol. Each call reads from the device.
 */
#include "device/features/RevisionFeature.h"

namespace spectro {

namespace {

// The not-found text is the temperature feature's, as the device has it.
const char* const NOT_FOUND = "Could not find matching protocol implementation to get temperature.";

}  // namespace

RevisionFeature::RevisionFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

// Only this read is handed the not-found text. The firmware read uses forwardPlain.
std::uint8_t RevisionFeature::readHardwareRevision(const Protocol& protocol, const Bus& bus) {
    return forward<RevisionProtocolInterface>(
        protocol, NOT_FOUND, [&](auto& revision) { return revision.readHardwareRevision(bus); });
}

// The 16-bit firmware revision is returned as the protocol reports it.
std::uint16_t RevisionFeature::readFirmwareRevision(const Protocol& protocol, const Bus& bus) {
    return forwardPlain<RevisionProtocolInterface>(
        protocol, [&](auto& revision) { return revision.readFirmwareRevision(bus); });
}

FeatureFamily RevisionFeature::getFeatureFamily() { return api::FeatureFamilies().REVISION; }

}  // namespace spectro
