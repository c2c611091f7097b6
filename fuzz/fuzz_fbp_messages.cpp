// Framed messages from a unit: the header and whole-message parsers on any bytes, and the
// query and command engines reading any reply (its first 64 bytes in the first read, the rest
// in the second, as a unit sends a reply with a payload). The parsers may refuse with
// IllegalArgumentException and the engines with ProtocolException, as documented; a message
// that parses must come out of its own wire form again with the same fields and data.

#include <optional>

#include "FuzzSupport.h"
#include "device/protocols/fbp/FBPCatalogue.h"
#include "device/protocols/fbp/FBPMessage.h"

namespace {

using namespace spectro;
using namespace spectro::framedBinaryProtocol;
using fuzzing::finding;

void parseAlone(const Bytes& input) {
    try {
        const FBPMessage header = FBPMessage::parseHeaderFromBytes(input);
        if (header.getImmediateDataLength() > FBPMessage::MAX_IMMEDIATE_DATA_LENGTH)
            finding("a header with more immediate data than it has room for");
    } catch (const IllegalArgumentException&) {
    }

    std::optional<FBPMessage> message;
    try {
        message = FBPMessage::parseByteStream(input);
    } catch (const IllegalArgumentException&) {
        return;
    }
    const Bytes data = message->getData();
    if (data.size() > input.size()) finding("a message with more data than bytes");

    const Bytes wire = message->toByteVector();
    FBPMessage again;
    try {
        again = FBPMessage::parseByteStream(wire);
    } catch (const IllegalArgumentException&) {
        finding("a parsed message does not parse from its own wire form");
    }
    if (again.getMessageType() != message->getMessageType() ||
        again.getFlags() != message->getFlags() ||
        again.getErrorNumber() != message->getErrorNumber() ||
        again.getRegarding() != message->getRegarding() || again.getData() != data)
        finding("a message changed on its way through its wire form");
}

// The reply as a unit sends it: the first 64 bytes, then the rest.
void serveReply(fuzzing::ReplyHelper& helper, const Bytes& input) {
    const std::size_t first = std::min(input.size(), FBPMessage::MINIMUM_LENGTH);
    helper.reply(Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(first)));
    if (input.size() > first)
        helper.reply(Bytes(input.begin() + static_cast<std::ptrdiff_t>(first), input.end()));
}

void query(FBPQuery& exchange, std::uint32_t type, const Bytes& input) {
    fuzzing::ReplyHelper helper;
    serveReply(helper, input);
    try {
        const auto data = exchange.queryDevice(helper, type, exchange.getPayload());
        if (data && data->size() > FBPTransaction::MAX_REPLY_PAYLOAD_LENGTH)
            finding("a reply larger than the engine accepts");
    } catch (const ProtocolException&) {
    }
}

void command(FBPCommand& exchange, std::uint32_t type, const Bytes& input) {
    fuzzing::ReplyHelper helper;
    serveReply(helper, input);
    try {
        exchange.sendCommandToDevice(helper, type, exchange.getPayload());
    } catch (const ProtocolException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input = fuzzing::exactCopy(data, size);
    parseAlone(input);

    // Asked for its own type the reply is read all through; asked for another it is refused
    // after its header.
    const std::uint32_t ownType = input.size() >= 12 ? readU32(input.data() + 8) : 0;
    FBPGetSerialNumberExchange serialNumber;
    query(serialNumber, ownType, input);
    query(serialNumber, FBPGetSerialNumberExchange::MESSAGE_TYPE, input);
    FBPTriggerModeExchange triggerMode;
    command(triggerMode, ownType, input);
    return 0;
}
