/*
 * Runs exchanges over a bus. runExchange asks the bus for the helper matching an exchange's hints,
 * then lets the exchange move its bytes through that helper. A Transfer sends or reads its own
 * buffer, a Transaction runs its transfers in order and borrows their hints, and receiveWhole
 * reads one frame in place. Bus failures are rethrown as ProtocolException.
 */
#include "device/common/Exchange.h"

#include <algorithm>
#include <utility>

#include "device/common/Bus.h"
#include "device/common/Exceptions.h"

namespace spectro {

void Exchange::addHint(std::unique_ptr<ProtocolHint> hint) {
    // The raw pointer must be taken before the move, which leaves `hint` null; the object does not
    // move, so the borrowed entry stays valid.
    hints.push_back(hint.get());
    ownedHints.push_back(std::move(hint));
}

void Exchange::referHints(const HintList& borrowed) {
    // Only pointers are copied; they stay valid while the transaction keeps the transfers that own
    // them.
    hints.insert(hints.end(), borrowed.begin(), borrowed.end());
}

Transfer::Transfer(std::vector<std::unique_ptr<ProtocolHint>> hintList,
                   std::vector<std::uint8_t> bytes, int direction, std::uint32_t length)
    : length(length), buffer(std::move(bytes)), direction(direction) {
    if (buffer.size() < length) buffer.resize(length, 0);
    for (auto& hint : hintList) addHint(std::move(hint));
}

Transfer::Transfer(std::unique_ptr<ProtocolHint> hint, int direction, std::uint32_t length)
    : length(length), buffer(length, 0), direction(direction) {
    addHint(std::move(hint));
}

std::unique_ptr<Data> Transfer::transfer(TransferHelper& helper) {
    switch (direction) {
        case TO_DEVICE:
            try {
                helper.send(buffer, length);
            } catch (const BusException&) {
                throw ProtocolException("Failed to write to bus.");
            }
            return nullptr;
        case FROM_DEVICE:
            receive(helper);
            // Only what arrived: the rest of the buffer still holds an earlier reply, which must
            // never pass for this one.
            return std::make_unique<ByteVector>(std::vector<std::uint8_t>(
                buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(receivedLength)));
        default:
            throw ProtocolException("Invalid transfer direction specified.");
    }
}

std::uint32_t Transfer::receive(TransferHelper& helper) {
    std::int32_t received = 0;
    try {
        received = helper.receive(buffer, length);
    } catch (const BusException&) {
        throw ProtocolException("Failed to read from bus.");
    }
    // Clamped to what the read may have filled. A helper reporting 600 for a 512-byte length gives
    // 512, and a negative count gives 0, so transfer() never copies past the buffer.
    receivedLength = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(received, 0, std::min<std::int64_t>(length, buffer.size())));
    return receivedLength;
}

std::unique_ptr<Data> Transaction::transfer(TransferHelper& helper) {
    std::unique_ptr<Data> result;
    for (auto& step : transfers) {
        // The previous step's result is released before the next step runs, so only the last one
        // survives.
        result.reset();
        result = step->transfer(helper);
    }
    return result;
}

void Transaction::addTransfer(std::unique_ptr<Transfer> transfer) {
    referHints(transfer->getHints());
    transfers.push_back(std::move(transfer));
}

void receiveWhole(TransferHelper& helper, std::span<std::uint8_t> frame, const char* incomplete) {
    std::int32_t received = 0;
    try {
        received = helper.receiveInto(frame);
    } catch (const BusException&) {
        throw ProtocolException("Failed to read from bus.");
    }
    // An empty frame is refused outright, since 0 bytes received would otherwise match its size
    // and count as complete.
    if (frame.empty() || received != static_cast<std::int64_t>(frame.size()))
        throw ProtocolException(incomplete);
}

TransferHelper& findTransferHelper(const Bus& bus, const Exchange& exchange) {
    TransferHelper* helper = bus.getHelper(exchange.getHints());
    if (helper == nullptr) {
        throw ProtocolBusMismatchException(
            "Failed to find a helper to bridge given protocol and bus.");
    }
    return *helper;
}

std::unique_ptr<Data> runExchange(const Bus& bus, Exchange& exchange) {
    return exchange.transfer(findTransferHelper(bus, exchange));
}

}  // namespace spectro
