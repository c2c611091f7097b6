#pragma once

#include "device/common/Exchange.h"
#include "device/common/Protocol.h"
#include "device/protocols/SpectrometerProtocol.h"
#include "device/protocols/fbp/FBPCatalogue.h"

namespace spectro::framedBinaryProtocol {

// The framed side of the spectrometer protocol: the request and read transfers of a model's
// spectrum format, whose unformatted read yields all data bytes of the spectrum message. A
// setting is a command the device acknowledges; a refusal throws, so that a setting the device
// did not take never passes for one it did.
// Thread rules are those of SpectrometerProtocol: one device, one thread at a time.
struct FBPSpectrometerWire {
    using Identity = FramedBinaryProtocol;
    using IntegrationTime = FBPIntegrationTimeExchange;
    using TriggerMode = FBPTriggerModeExchange;
    using Request = Transfer;
    using Read = Transfer;

    static void send(FBPCommand& setting, TransferHelper& helper, const char* refused);
};

using FBPSpectrometerProtocol = SpectrometerProtocol<FBPSpectrometerWire>;

}  // namespace spectro::framedBinaryProtocol

namespace spectro {
extern template class SpectrometerProtocol<framedBinaryProtocol::FBPSpectrometerWire>;
}  // namespace spectro
