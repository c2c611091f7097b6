#pragma once

// The shutter.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does.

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
