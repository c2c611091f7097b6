#pragma once

#include "device/common/Exchange.h"
#include "device/common/Protocol.h"
#include "device/protocols/SpectrometerProtocol.h"
#include "device/protocols/legacy/LegacyCommandExchanges.h"
#include "device/protocols/legacy/LegacySpectrumExchanges.h"

namespace spectro::legacyProtocol {

// The legacy side of the spectrometer protocol. A setting is one command the unit does not
// answer, so sending it is all there is. The unformatted read yields the raw frame, sync byte
// included; the formatted read is one of the frame formats.
// Thread rules are those of SpectrometerProtocol: one device, one thread at a time.
struct LegacySpectrometerWire {
    using Identity = LegacyProtocol;
    using IntegrationTime = IntegrationTimeExchange;
    using TriggerMode = TriggerModeExchange;
    using Request = RequestSpectrumExchange;
    using Read = ReadSpectrumExchange;

    static void send(Transfer& setting, TransferHelper& helper, const char* refused);
};

using LegacySpectrometerProtocol = SpectrometerProtocol<LegacySpectrometerWire>;

}  // namespace spectro::legacyProtocol

namespace spectro {
extern template class SpectrometerProtocol<legacyProtocol::LegacySpectrometerWire>;
}  // namespace spectro
