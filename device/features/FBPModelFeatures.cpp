/*
 * Model features whose delay limits and cooler defaults come from constants given at construction
 * rather than from the device, while their bases still send set operations through the protocol.
 * The Ventana light source feature also checks at initialisation whether the unit answers for its
 * source.
 */
#include "device/features/FBPModelFeatures.h"

#include "device/common/Exceptions.h"

namespace spectro {

FixedLimitsAcquisitionDelayFeature::FixedLimitsAcquisitionDelayFeature(
    std::unique_ptr<ProtocolHelper> implementation, const AcquisitionDelayLimits& limits)
    : AcquisitionDelayFeature(std::move(implementation)), limits(limits) {}

// Both Protocol and Bus are unused; each limit getter returns its stored constant, so no bus
// traffic happens.
std::uint32_t FixedLimitsAcquisitionDelayFeature::getAcquisitionDelayIncrementMicroseconds(
    const Protocol&, const Bus&) {
    return limits.increment;
}

std::uint32_t FixedLimitsAcquisitionDelayFeature::getAcquisitionDelayMaximumMicroseconds(
    const Protocol&, const Bus&) {
    return limits.maximum;
}

std::uint32_t FixedLimitsAcquisitionDelayFeature::getAcquisitionDelayMinimumMicroseconds(
    const Protocol&, const Bus&) {
    return limits.minimum;
}

FixedDefaultsThermoElectricFeature::FixedDefaultsThermoElectricFeature(
    std::unique_ptr<ProtocolHelper> implementation, const CoolerDefaults& defaults)
    : ThermoElectricFeatureBase(std::move(implementation)), defaults(defaults) {}

// The value is the constant the model supplied, even if the unit's own memory holds something
// else.
double FixedDefaultsThermoElectricFeature::getDefaultSetPointCelsius(const Protocol&, const Bus&) {
    return defaults.setPointCelsius;
}

bool FixedDefaultsThermoElectricFeature::getDefaultThermoElectricEnable(const Protocol&,
                                                                        const Bus&) {
    return defaults.enabled;
}

VentanaLightSourceFeature::VentanaLightSourceFeature(std::unique_ptr<ProtocolHelper> implementation,
                                                     const LightSourceModule& module)
    : LightSourceFeatureImpl(std::move(implementation), module.moduleIndex,
                             module.lightSourceCount) {}

// The feature counts as present only if asking whether source 0 is on succeeds. A FeatureException
// means absent. Any other exception type is not caught and reaches the caller.
bool VentanaLightSourceFeature::initialize(const Protocol& protocol, const Bus& bus) {
    try {
        isLightSourceEnabled(protocol, bus, 0);
    } catch (const FeatureException&) {
        return false;
    }
    return true;
}

}  // namespace spectro
