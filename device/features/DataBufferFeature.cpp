/*
 * Carries each data buffer operation, keyed by buffer index, to the DataBufferProtocolInterface
 * that FeatureImpl::forward finds for the caller's protocol. Each call passes the bus and index
 * through unchanged inside a lambda, together with a message naming the operation for the case
 * where no matching implementation exists. The only state kept here is the buffer count given at
 * construction. Nothing is cached, so every getter makes its own call through the protocol
 * implementation.
 */
#include "device/features/DataBufferFeature.h"

namespace spectro {

namespace {

// One message per operation, handed to forward and worded for the case where no protocol
// implementation matches.
const char* const CLEAR_BUFFER =
    "Could not find matching protocol implementation to clear data buffer.";
const char* const BUFFER_CAPACITY =
    "Could not find matching protocol implementation to get data buffer capacity.";
const char* const BUFFER_MAXIMUM =
    "Could not find matching protocol implementation to get data buffer maximum capacity.";
const char* const BUFFER_MINIMUM =
    "Could not find matching protocol implementation to get data buffer minimum capacity.";
const char* const BUFFER_ELEMENTS =
    "Could not find matching protocol implementation to get data buffer element count.";
const char* const SET_BUFFER_CAPACITY =
    "Could not find matching protocol implementation to set data buffer capacity.";

}  // namespace

// Takes ownership of the protocol helper and moves it into FeatureImpl. The buffer count is stored
// as given and is never checked against the unit.
DataBufferFeatureBase::DataBufferFeatureBase(std::unique_ptr<ProtocolHelper> implementation,
                                             std::uint32_t numberOfBuffers)
    : FeatureImpl(std::move(implementation)), numberOfBuffers(numberOfBuffers) {}

void DataBufferFeatureBase::clearBuffer(const Protocol& protocol, const Bus& bus,
                                        std::uint8_t index) {
    // The lambda captures bus and index by reference. The index is not compared with
    // numberOfBuffers here, so any range rule belongs to the protocol implementation.
    forward<DataBufferProtocolInterface>(protocol, CLEAR_BUFFER,
                                         [&](auto& buffer) { buffer.clearBuffer(bus, index); });
}

std::uint32_t DataBufferFeatureBase::getBufferCapacity(const Protocol& protocol, const Bus& bus,
                                                       std::uint8_t index) {
    // The lambda's return value passes back through forward as this method's result.
    return forward<DataBufferProtocolInterface>(protocol, BUFFER_CAPACITY, [&](auto& buffer) {
        return buffer.getBufferCapacity(bus, index);
    });
}

std::uint32_t DataBufferFeatureBase::getBufferCapacityMaximum(const Protocol& protocol,
                                                              const Bus& bus, std::uint8_t index) {
    // This is the upper limit the unit reports for this buffer's capacity, read fresh on each
    // call.
    return forward<DataBufferProtocolInterface>(protocol, BUFFER_MAXIMUM, [&](auto& buffer) {
        return buffer.getBufferCapacityMaximum(bus, index);
    });
}

std::uint32_t DataBufferFeatureBase::getBufferCapacityMinimum(const Protocol& protocol,
                                                              const Bus& bus, std::uint8_t index) {
    // This is the lower limit the unit reports for this buffer's capacity, read fresh on each
    // call.
    return forward<DataBufferProtocolInterface>(protocol, BUFFER_MINIMUM, [&](auto& buffer) {
        return buffer.getBufferCapacityMinimum(bus, index);
    });
}

std::uint32_t DataBufferFeatureBase::getNumberOfElements(const Protocol& protocol, const Bus& bus,
                                                         std::uint8_t index) {
    // The element count comes from the protocol on every call, so it can change between calls
    // while spectra are taken.
    return forward<DataBufferProtocolInterface>(protocol, BUFFER_ELEMENTS, [&](auto& buffer) {
        return buffer.getNumberOfElements(bus, index);
    });
}

void DataBufferFeatureBase::setBufferCapacity(const Protocol& protocol, const Bus& bus,
                                              std::uint8_t index, std::uint32_t capacity) {
    // The capacity is passed through unchecked. Reading getBufferCapacityMinimum and
    // getBufferCapacityMaximum first is up to the caller.
    forward<DataBufferProtocolInterface>(protocol, SET_BUFFER_CAPACITY, [&](auto& buffer) {
        buffer.setBufferCapacity(bus, index, capacity);
    });
}

// A constant family tag that needs no protocol or bus.
FeatureFamily DataBufferFeatureBase::getFeatureFamily() {
    return api::FeatureFamilies().DATA_BUFFER;
}

}  // namespace spectro
