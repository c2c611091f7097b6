#pragma once

// The strobe/lamp enable line.
// A thin feature: it finds its protocol implementation and forwards each call. When no
// implementation matches it names itself, and it turns a ProtocolException into
// FeatureControlException "Caught protocol exception: ...".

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
