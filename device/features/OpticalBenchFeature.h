#pragma once

// What the optical bench is built of: fiber, slit, grating, filter, coating.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does; those
// marked plain as FeatureImpl::forwardPlain does.

#include <cstdint>
#include <memory>
#include <string>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

class OpticalBenchFeatureInterface : public virtual Feature {
  public:
    virtual std::uint16_t readFiberDiameterMicrons(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::uint16_t readSlitWidthMicrons(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::string readOpticalBenchID(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::string readOpticalBenchSerialNumber(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::string readCoating(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::string readFilter(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::string readGrating(const Protocol& protocol, const Bus& bus) = 0;
};

// Every operation is plain except readOpticalBenchID.
class OpticalBenchFeature : public OpticalBenchFeatureInterface, public FeatureImpl {
  public:
    explicit OpticalBenchFeature(std::unique_ptr<ProtocolHelper> implementation);
    std::uint16_t readFiberDiameterMicrons(const Protocol& protocol, const Bus& bus) override;
    std::uint16_t readSlitWidthMicrons(const Protocol& protocol, const Bus& bus) override;
    std::string readOpticalBenchID(const Protocol& protocol, const Bus& bus) override;
    std::string readOpticalBenchSerialNumber(const Protocol& protocol, const Bus& bus) override;
    std::string readCoating(const Protocol& protocol, const Bus& bus) override;
    std::string readFilter(const Protocol& protocol, const Bus& bus) override;
    std::string readGrating(const Protocol& protocol, const Bus& bus) override;
    FeatureFamily getFeatureFamily() override;
};

}  // namespace spectro
