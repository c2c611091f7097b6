#pragma once

// The strobe/lamp enable line.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does.

#include <cstdint>
#include <memory>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

class StrobeLampFeatureInterface : public virtual Feature {
  public:
    virtual void setStrobeLampEnable(const Protocol& protocol, const Bus& bus, bool enable) = 0;
};

class StrobeLampFeature : public StrobeLampFeatureInterface, public FeatureImpl {
  public:
    explicit StrobeLampFeature(std::unique_ptr<ProtocolHelper> implementation);
    void setStrobeLampEnable(const Protocol& protocol, const Bus& bus, bool enable) override;
    FeatureFamily getFeatureFamily() override;
};

}  // namespace spectro
