/*
 * Sends a legacy setting by running its transfer, and instantiates the legacy SpectrometerProtocol
 * here.
 */
#include "device/protocols/legacy/LegacySpectrometerProtocol.h"

namespace spectro {

namespace legacyProtocol {

void LegacySpectrometerWire::send(Transfer& setting, TransferHelper& helper, const char*) {
    setting.transfer(helper);
}

}  // namespace legacyProtocol

template class SpectrometerProtocol<legacyProtocol::LegacySpectrometerWire>;

}  // namespace spectro
