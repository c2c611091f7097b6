/*
 * Builds the shared part of a model's device from its row: it copies the five endpoint bytes into
 * the Device fields, then fills the bus list and the single protocol.
 */
#include "device/models/ModelDevice.h"

namespace spectro {

ModelDevice::ModelDevice(const std::string& name, const ModelEndpoints& endpoints,
                         std::int32_t productId, const USBBusSetup& usb,
                         const std::vector<BusMaker>& furtherBuses,
                         std::unique_ptr<Protocol> protocol)
    : Device(name) {
    cmdOutEndpoint = endpoints.cmdOut;
    replyInEndpoint = endpoints.replyIn;
    auxOutEndpoint = endpoints.auxOut;
    dataInEndpoint = endpoints.dataIn;
    dataIn2Endpoint = endpoints.dataIn2;

    // The USB bus is pushed first, so it sits ahead of every further bus the row names.
    buses.push_back(std::make_unique<USBModelInterface>(productId, usb));
    for (const BusMaker makeFurtherBus : furtherBuses) buses.push_back(makeFurtherBus());
    protocols.push_back(std::move(protocol));
}

}  // namespace spectro
