/*
 * Declares the temperature feature as two parts: an abstract interface with three sensor queries,
 * and a FeatureImpl-based class that answers them through the protocol implementation given at
 * construction.
 */
#pragma once

// The unit's temperature sensors.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

class TemperatureFeatureInterface : public virtual Feature {
  public:
    virtual std::uint8_t getTemperatureCount(const Protocol& protocol, const Bus& bus) = 0;
    // The index goes to the protocol as given; this class does not check its range.
    virtual double readTemperature(const Protocol& protocol, const Bus& bus, int index) = 0;
    virtual std::optional<std::vector<double>> readAllTemperatures(const Protocol& protocol,
                                                                   const Bus& bus) = 0;
};

class TemperatureFeature : public TemperatureFeatureInterface, public FeatureImpl {
  public:
    // Takes ownership of the protocol helper and hands it to FeatureImpl.
    explicit TemperatureFeature(std::unique_ptr<ProtocolHelper> implementation);
    // The count is one byte wide, so it can report at most 255 sensors.
    std::uint8_t getTemperatureCount(const Protocol& protocol, const Bus& bus) override;
    // Plain.
    double readTemperature(const Protocol& protocol, const Bus& bus, int index) override;
    // Plain.
    std::optional<std::vector<double>> readAllTemperatures(const Protocol& protocol,
                                                           const Bus& bus) override;
    FeatureFamily getFeatureFamily() override;
};

}  // namespace spectro
