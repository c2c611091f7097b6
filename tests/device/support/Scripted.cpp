/*
 * Test doubles for the device framework: a transfer helper that serves queued replies and logs
 * each send and receive, a bus whose default constructor registers that helper behind two hint
 * ids, and builders for the byte vectors of slot replies. Every send or receive first goes through
 * maybeFail, which numbers it, so failAt picks one operation by its position among both kinds.
 * queueWavelengthSlots depends on the replies being served first in, first out.
 */
#include "device/support/Scripted.h"

#include <algorithm>

namespace spectro::test {

void ScriptedTransferHelper::maybeFail(const char* message) {
    // The counter advances on every call, including the one that throws. With failAt(1), the
    // second operation throws and the third sees index 2, so later operations succeed.
    const std::size_t index = operationCount++;
    if (failure && *failure == index) throw BusTransferException(message);
}

std::int32_t ScriptedTransferHelper::receiveInto(std::span<std::uint8_t> buffer) {
    maybeFail("Failed to read any data from USB.");
    const auto length = static_cast<std::uint32_t>(buffer.size());
    // Running out of replies raises the same exception as a scripted failure, so a test that
    // queues too few replies sees a bus failure. The call has already been counted by maybeFail.
    if (replies.empty()) throw BusTransferException("Failed to read any data from USB.");
    Bytes reply = std::move(replies.front());
    replies.pop_front();
    // A short reply is a short read: a 17-byte reply into a 64-byte buffer returns 17 and leaves
    // bytes 17 to 63 untouched. A longer reply is cut to the buffer, and its rest is dropped. The
    // log keeps the whole reply and the length asked for.
    const std::size_t count = std::min<std::size_t>(reply.size(), length);
    std::copy_n(reply.begin(), count, buffer.begin());
    log.push_back({Operation::RECEIVE, reply, length});
    return static_cast<std::int32_t>(count);
}

std::int32_t ScriptedTransferHelper::send(const std::vector<std::uint8_t>& buffer,
                                          std::uint32_t length) {
    maybeFail("Failed to write any data to USB.");
    // This check comes after maybeFail, so an oversized send still uses up an operation index.
    if (length > buffer.size()) throw std::logic_error("send beyond the buffer");
    // Only the first `length` bytes are logged, which is what the caller meant to send.
    log.push_back({Operation::SEND, Bytes(buffer.begin(), buffer.begin() + length), length});
    return static_cast<std::int32_t>(length);
}

std::vector<Bytes> ScriptedTransferHelper::sent() const {
    std::vector<Bytes> result;
    for (const auto& operation : log) {
        if (operation.kind == Operation::SEND) result.push_back(operation.bytes);
    }
    return result;
}

ScriptedBus::ScriptedBus() {
    // One helper object per hint id is what the registry owns; both ids share a log through
    // a forwarding helper so that tests see one conversation.
    auto helper = std::make_unique<ScriptedTransferHelper>();
    // The raw pointer is taken before ownership moves to the registry, so that helper() can still
    // reach the helper.
    shared = helper.get();
    addHelper(1000, std::move(helper));

    // The forwarder delegates both calls, so traffic through either id shares one failure counter,
    // one reply queue and one log.
    class Forwarder : public TransferHelper {
      public:
        explicit Forwarder(ScriptedTransferHelper& target) : target(target) {}
        std::int32_t receiveInto(std::span<std::uint8_t> b) override {
            return target.receiveInto(b);
        }
        std::int32_t send(const std::vector<std::uint8_t>& b, std::uint32_t n) override {
            return target.send(b, n);
        }

      private:
        ScriptedTransferHelper& target;
    };
    addHelper(1001, std::make_unique<Forwarder>(*shared));
}

std::unique_ptr<ScriptedBus> ScriptedBus::withoutHelpers() {
    // Nothing is registered here, and `shared` stays null; tests add helpers with
    // addScriptedHelper.
    return std::unique_ptr<ScriptedBus>(new ScriptedBus(NoHelpers{}));
}

ScriptedTransferHelper& ScriptedBus::addScriptedHelper(std::int32_t hintID) {
    auto helper = std::make_unique<ScriptedTransferHelper>();
    // The reference is taken before the move; afterwards the registry owns the object.
    ScriptedTransferHelper& result = *helper;
    addHelper(hintID, std::move(helper));
    return result;
}

void ScriptedBus::setLocation(const DeviceLocatorInterface& locator) {
    // The throw happens before assignment, so any earlier location stays stored.
    if (throwOnSetLocation) throw BusException("scripted failure");
    location = locator.clone();
}

Bytes textBytes(const std::string& text, std::size_t length) {
    // Text longer than `length` is kept whole, and no terminator is added. With the default length
    // 0, "0.5" gives exactly 3 bytes.
    Bytes bytes(text.begin(), text.end());
    if (bytes.size() < length) bytes.resize(length, 0);
    return bytes;
}

Bytes slotReply(std::uint8_t slot, const Bytes& contents) {
    // A slot reply is always 17 bytes: opcode, slot number and up to 15 bytes of contents.
    Bytes reply(17, 0);
    reply[0] = 0x05;
    reply[1] = slot;
    // At most 15 content bytes are copied. "500.0" fills bytes 2 to 6, and bytes 7 to 16 stay
    // zero.
    std::copy_n(contents.begin(), std::min<std::size_t>(contents.size(), 15), reply.begin() + 2);
    return reply;
}

Bytes slotReply(std::uint8_t slot, const std::string& text) {
    return slotReply(slot, textBytes(text));
}

void queueWavelengthSlots(ScriptedBus& bus) {
    bus.helper().reply(slotReply(1, "500.0"));
    bus.helper().reply(slotReply(2, "0.5"));
    bus.helper().reply(slotReply(3, "0"));
    bus.helper().reply(slotReply(4, "0"));
}

}  // namespace spectro::test
