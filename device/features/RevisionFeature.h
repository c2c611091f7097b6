#pragma once

// The hardware and firmware revisions.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does.

#include <cstdint>
#include <memory>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

class RevisionFeatureInterface : public virtual Feature {
  public:
    virtual std::uint8_t readHardwareRevision(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::uint16_t readFirmwareRevision(const Protocol& protocol, const Bus& bus) = 0;
};

class RevisionFeature : public RevisionFeatureInterface, public FeatureImpl {
  public:
    explicit RevisionFeature(std::unique_ptr<ProtocolHelper> implementation);
    std::uint8_t readHardwareRevision(const Protocol& protocol, const Bus& bus) override;
    // Plain.
    std::uint16_t readFirmwareRevision(const Protocol& protocol, const Bus& bus) override;
    FeatureFamily getFeatureFamily() override;
};

}  // namespace spectro
