#pragma once

// The hardware and firmware revisions.
// A thin feature: it finds its protocol implementation and forwards each call. When no
// implementation matches it names itself, and it turns a ProtocolException into
// FeatureControlException "Caught protocol exception: ...".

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
