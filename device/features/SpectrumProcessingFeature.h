#pragma once

// The unit's own processing of spectra: boxcar width and scans to average.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does; those
// marked plain as FeatureImpl::forwardPlain does.

#include <cstdint>
#include <memory>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

class SpectrumProcessingFeatureInterface : public virtual Feature {
  public:
    virtual std::uint8_t readBoxcarWidth(const Protocol& protocol, const Bus& bus) = 0;
    virtual std::uint16_t readScansToAverage(const Protocol& protocol, const Bus& bus) = 0;
    virtual void writeBoxcarWidth(const Protocol& protocol, const Bus& bus, std::uint8_t width) = 0;
    virtual void writeScansToAverage(const Protocol& protocol, const Bus& bus,
                                     std::uint16_t scans) = 0;
};

// The boxcar operations are plain.
class SpectrumProcessingFeature : public SpectrumProcessingFeatureInterface, public FeatureImpl {
  public:
    explicit SpectrumProcessingFeature(std::unique_ptr<ProtocolHelper> implementation);
    std::uint8_t readBoxcarWidth(const Protocol& protocol, const Bus& bus) override;
    std::uint16_t readScansToAverage(const Protocol& protocol, const Bus& bus) override;
    void writeBoxcarWidth(const Protocol& protocol, const Bus& bus, std::uint8_t width) override;
    void writeScansToAverage(const Protocol& protocol, const Bus& bus,
                             std::uint16_t scans) override;
    FeatureFamily getFeatureFamily() override;
};

}  // namespace spectro
