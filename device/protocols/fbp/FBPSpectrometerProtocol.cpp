/*
 * Sends a spectrometer setting as an acknowledged command and throws the caller's refusal text
 * when it is not acknowledged; the framed spectrometer protocol is instantiated here once.
 */
#include "device/protocols/fbp/FBPSpectrometerProtocol.h"

#include "device/common/Exceptions.h"

namespace spectro {

namespace framedBinaryProtocol {

void FBPSpectrometerWire::send(FBPCommand& setting, TransferHelper& helper, const char* refused) {
    if (!setting.sendCommandToDevice(helper)) throw ProtocolException(refused);
}

}  // namespace framedBinaryProtocol

template class SpectrometerProtocol<framedBinaryProtocol::FBPSpectrometerWire>;

}  // namespace spectro
