#pragma once

// The shutter.
// A thin feature: it finds its protocol implementation and forwards each call. When no
// implementation matches it names itself, and it turns a ProtocolException into
// FeatureControlException "Caught protocol exception: ...".

#include <cstdint>
#include <memory>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

class ShutterFeatureInterface : public virtual Feature {
  public:
    virtual void setShutterOpen(const Protocol& protocol, const Bus& bus, bool open) = 0;
};

class ShutterFeature : public ShutterFeatureInterface, public FeatureImpl {
  public:
    explicit ShutterFeature(std::unique_ptr<ProtocolHelper> implementation);
    void setShutterOpen(const Protocol& protocol, const Bus& bus, bool open) override;
    FeatureFamily getFeatureFamily() override;
};

}  // namespace spectro
