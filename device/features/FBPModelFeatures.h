#pragma once

// The auxiliary features to which framed-binary models give constants of their own. The
// constants are in the models' rows; the names below say which model's feature is meant.

#include <cstdint>
#include <memory>

#include "device/features/DataBufferFeature.h"
#include "device/features/FPGAFeatures.h"
#include "device/features/LightSourceFeature.h"
#include "device/features/ThermoElectricFeature.h"

namespace spectro {

// The range and step of a trigger delay, in microseconds.
struct AcquisitionDelayLimits {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t increment = 0;
};

// A trigger delay set through the protocol, within limits the model gives.
class FixedLimitsAcquisitionDelayFeature : public AcquisitionDelayFeature {
  public:
    FixedLimitsAcquisitionDelayFeature(std::unique_ptr<ProtocolHelper> implementation,
                                       const AcquisitionDelayLimits& limits);

    std::uint32_t getAcquisitionDelayIncrementMicroseconds(const Protocol& protocol,
                                                           const Bus& bus) override;
    std::uint32_t getAcquisitionDelayMaximumMicroseconds(const Protocol& protocol,
                                                         const Bus& bus) override;
    std::uint32_t getAcquisitionDelayMinimumMicroseconds(const Protocol& protocol,
                                                         const Bus& bus) override;

  private:
    const AcquisitionDelayLimits limits;
};

// The STS trigger delay (its row: 0 to 335500 microseconds in steps of 1).
using STSAcquisitionDelayFeature = FixedLimitsAcquisitionDelayFeature;

// The QE-PRO's spectrum buffers (its row: one).
using QEProDataBufferFeature = DataBufferFeatureBase;

// What a cooler does when nothing else is asked of it.
struct CoolerDefaults {
    double setPointCelsius = 0.0;
    bool enabled = false;
};

// A cooler whose defaults the model gives rather than its information slots.
class FixedDefaultsThermoElectricFeature : public ThermoElectricFeatureBase {
  public:
    FixedDefaultsThermoElectricFeature(std::unique_ptr<ProtocolHelper> implementation,
                                       const CoolerDefaults& defaults);
    double getDefaultSetPointCelsius(const Protocol& protocol, const Bus& bus) override;
    bool getDefaultThermoElectricEnable(const Protocol& protocol, const Bus& bus) override;

  private:
    const CoolerDefaults defaults;
};

// The QE-PRO cooler (its row: on by default, set point -10 degrees Celsius) and the Ventana
// cooler (off by default, set point 15 degrees Celsius).
using QEProThermoElectricFeature = FixedDefaultsThermoElectricFeature;
using VentanaThermoElectricFeature = FixedDefaultsThermoElectricFeature;

// Which light sources a model's feature drives: the module and how many sources it has.
struct LightSourceModule {
    std::int32_t moduleIndex = 0;
    std::int32_t lightSourceCount = 0;
};

// The Ventana's light source (its row: module 0, one source). It is there when the unit
// answers whether the source is on.
class VentanaLightSourceFeature : public LightSourceFeatureImpl {
  public:
    VentanaLightSourceFeature(std::unique_ptr<ProtocolHelper> implementation,
                              const LightSourceModule& module);
    bool initialize(const Protocol& protocol, const Bus& bus) override;
};

}  // namespace spectro
