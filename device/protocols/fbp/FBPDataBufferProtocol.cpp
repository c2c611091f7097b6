/*
 * Controls the unit's one data buffer over the framed protocol. Every call checks that the buffer
 * index is zero before it builds an exchange. Count and capacity reads decode a four-byte
 * little-endian reply, and the clear and capacity writes throw if the unit refuses them.
 */
#include "device/protocols/fbp/FBPDataBufferProtocol.h"

#include "device/protocols/fbp/FBPCatalogue.h"
#include "device/protocols/fbp/FBPProtocolSupport.h"

namespace spectro::framedBinaryProtocol {

namespace {

using namespace support;

void checkBufferIndex(std::uint8_t index) {
    if (index != 0) {
        throw ProtocolException(
            "This protocol only supports a single buffer.  The buffer index should be zero.");
    }
}

// The index is checked first, so a nonzero index throws without any traffic. After that, a reply
// under four bytes throws `shortRead`.
template <class Query>
std::uint32_t askU32(const Bus& bus, std::uint8_t index, const char* shortRead) {
    checkBufferIndex(index);
    Query query;
    return readU32(askAtLeast(bus, query, 4, shortRead).data());
}

}  // namespace

FBPDataBufferProtocol::FBPDataBufferProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

void FBPDataBufferProtocol::clearBuffer(const Bus& bus, std::uint8_t index) {
    checkBufferIndex(index);
    // The clear command carries no data.
    FBPDataBufferClearExchange command;
    tellOrThrow(bus, command,
                "Device rejected buffer clear command.  Is it supported in this hardware?");
}

std::uint32_t FBPDataBufferProtocol::getNumberOfElements(const Bus& bus, std::uint8_t index) {
    return askU32<FBPGetDataBufferElementCountExchange>(
        bus, index, "Got a short read when querying element count.");
}

std::uint32_t FBPDataBufferProtocol::getBufferCapacity(const Bus& bus, std::uint8_t index) {
    return askU32<FBPGetDataBufferCapacityExchange>(bus, index,
                                                    "Got a short read when querying capacity.");
}

// Answered without using the bus: the minimum is 1. The index is still checked, so a nonzero index
// throws here just as in the other calls.
std::uint32_t FBPDataBufferProtocol::getBufferCapacityMinimum(const Bus&, std::uint8_t index) {
    checkBufferIndex(index);
    return 1;
}

std::uint32_t FBPDataBufferProtocol::getBufferCapacityMaximum(const Bus& bus, std::uint8_t index) {
    return askU32<FBPGetDataBufferMaximumCapacityExchange>(
        bus, index, "Got a short read when querying maxCapacity.");
}

void FBPDataBufferProtocol::setBufferCapacity(const Bus& bus, std::uint8_t index,
                                              std::uint32_t capacity) {
    checkBufferIndex(index);
    FBPSetDataBufferCapacityExchange command;
    // The capacity goes out as four little-endian bytes.
    command.setPayload(u32Bytes(capacity));
    tellOrThrow(bus, command, "Device refused the buffer capacity command.");
}

}  // namespace spectro::framedBinaryProtocol
