/*
 * Forwards each irradiance-calibration and collection-area operation to the
 * IrradCalProtocolInterface implementation that matches the given protocol. The pixel count passed
 * at construction is stored but none of these operations consult it.
 */
#include "device/features/IrradCalFeature.h"

namespace spectro {

namespace {

const char* const GET_CALIBRATION =
    "Could not find matching protocol implementation to get calibration.";
const char* const READ_AREA =
    "Could not find matching protocol implementation to read collection area.";
const char* const WRITE_AREA =
    "Could not find matching protocol implementation to write collection area.";

}  // namespace

IrradCalFeature::IrradCalFeature(std::unique_ptr<ProtocolHelper> implementation, int numberOfPixels)
    : FeatureImpl(std::move(implementation)), numberOfPixels(numberOfPixels) {}

std::vector<float> IrradCalFeature::readIrradianceCalibration(const Protocol& protocol,
                                                              const Bus& bus) {
    // The vector comes back exactly as the protocol implementation returns it. Its length is not
    // checked against numberOfPixels here.
    return forward<IrradCalProtocolInterface>(
        protocol, GET_CALIBRATION, [&](auto& irradCal) { return irradCal.readIrradCal(bus); });
}

int IrradCalFeature::writeIrradianceCalibration(const Protocol& protocol, const Bus& bus,
                                                const std::vector<float>& values) {
    // This uses forwardPlain, so it gets no not-found text. The int result is whatever the
    // protocol's writeIrradCal returns.
    return forwardPlain<IrradCalProtocolInterface>(
        protocol, [&](auto& irradCal) { return irradCal.writeIrradCal(bus, values); });
}

bool IrradCalFeature::hasCollectionArea(const Protocol& protocol, const Bus& bus) {
    // The calibration's not-found text is reused for this query.
    return forward<IrradCalProtocolInterface>(
        protocol, GET_CALIBRATION, [&](auto& irradCal) { return irradCal.hasCollectionArea(bus); });
}

double IrradCalFeature::readCollectionArea(const Protocol& protocol, const Bus& bus) {
    return forward<IrradCalProtocolInterface>(
        protocol, READ_AREA, [&](auto& irradCal) { return irradCal.readCollectionArea(bus); });
}

// Nothing is returned or cached. A later readCollectionArea asks the device again.
void IrradCalFeature::writeCollectionArea(const Protocol& protocol, const Bus& bus, double area) {
    forward<IrradCalProtocolInterface>(
        protocol, WRITE_AREA, [&](auto& irradCal) { irradCal.writeCollectionArea(bus, area); });
}

// This feature reports the IRRAD_CAL family.
FeatureFamily IrradCalFeature::getFeatureFamily() { return api::FeatureFamilies().IRRAD_CAL; }

}  // namespace spectro
