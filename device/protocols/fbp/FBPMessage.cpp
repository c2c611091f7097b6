/*
 * Builds, serialises and parses framed messages. A message is a fixed header (sync bytes, fields
 * at fixed offsets, up to 16 bytes of immediate data, a bytes-remaining count), then an optional
 * payload, a checksum and a footer. The setters keep immediate data and payload from both holding
 * data while keeping bytesRemaining consistent, and toByteVector writes the fields in offset
 * order. parseHeaderFromBytes and parseByteStream throw on the first fault found. locate runs the
 * same fault checks without throwing and returns a view of the data, so the throwing and
 * non-throwing paths accept the same input.
 */
#include "device/protocols/fbp/FBPMessage.h"

#include <algorithm>
#include <iterator>

#include "device/common/Exceptions.h"

namespace spectro::framedBinaryProtocol {

namespace {

constexpr std::uint8_t HEADER_BYTES[] = {0xC1, 0xC0};
constexpr std::uint8_t FOOTER_BYTES[] = {0xC5, 0xC4, 0xC3, 0xC2};
// This is the checksum plus the footer. The bytes-remaining field counts these together with the
// payload, so it can never be smaller than this.
constexpr std::uint32_t TRAILER_LENGTH = FBPMessage::CHECKSUM_LENGTH + FBPMessage::FOOTER_LENGTH;

// Header field offsets.
constexpr std::size_t PROTOCOL_VERSION_AT = 2;
constexpr std::size_t FLAGS_AT = 4;
constexpr std::size_t ERROR_NUMBER_AT = 6;
constexpr std::size_t MESSAGE_TYPE_AT = 8;
constexpr std::size_t REGARDING_AT = 12;
constexpr std::size_t CHECKSUM_TYPE_AT = 22;
constexpr std::size_t IMMEDIATE_LENGTH_AT = 23;
constexpr std::size_t IMMEDIATE_DATA_AT = 24;
constexpr std::size_t BYTES_REMAINING_AT = 40;

// The first fault of a header, in the order parseHeaderFromBytes looks; none for a sound one.
const char* headerFault(std::span<const std::uint8_t> bytes) {
    // The sync bytes are checked before the length, so a short buffer that lacks them reports a
    // missing header.
    if (bytes.size() < 2 || bytes[0] != HEADER_BYTES[0] || bytes[1] != HEADER_BYTES[1])
        return "Could not find message header";
    // The field checks below read inside the header, so they need the whole header to be present.
    if (bytes.size() < FBPMessage::HEADER_LENGTH) return "Message header is incomplete";
    // The header has room for 16 bytes; a larger count cannot be honoured.
    if (bytes[IMMEDIATE_LENGTH_AT] > FBPMessage::MAX_IMMEDIATE_DATA_LENGTH)
        return "Invalid immediate data length field";
    // A count below the trailer would make payloadLengthOf underflow; rejecting it here lets later
    // code subtract freely.
    if (readU32(bytes.data() + BYTES_REMAINING_AT) < TRAILER_LENGTH)
        return "Invalid bytes remaining field";
    return nullptr;
}

std::uint64_t payloadLengthOf(std::span<const std::uint8_t> soundHeader) {
    // Only called after headerFault has passed, so the subtraction cannot go below zero. The
    // 64-bit result keeps the length sums in bodyFault and parseByteStream from wrapping.
    return readU32(soundHeader.data() + BYTES_REMAINING_AT) - TRAILER_LENGTH;
}

// The first fault of the rest of a message whose header is sound; none for a whole message.
const char* bodyFault(std::span<const std::uint8_t> bytes) {
    const std::uint64_t payloadLength = payloadLengthOf(bytes);
    // A message that claims more than arrived is cut short: its footer is not where it says.
    if (bytes.size() < FBPMessage::MINIMUM_LENGTH + payloadLength)
        return "Message is shorter than its bytes remaining field";
    // The footer follows the header, payload and checksum; with an empty payload it comes straight
    // after the checksum.
    const auto footer =
        bytes.begin() + static_cast<std::ptrdiff_t>(FBPMessage::HEADER_LENGTH + payloadLength +
                                                    FBPMessage::CHECKSUM_LENGTH);
    if (!std::equal(std::begin(FOOTER_BYTES), std::end(FOOTER_BYTES), footer))
        return "Could not find message footer";
    return nullptr;
}

void throwOn(const char* fault) {
    // Parse faults surface as IllegalArgumentException carrying the fault text.
    if (fault != nullptr) throw IllegalArgumentException(fault);
}

}  // namespace

FBPMessage::FBPMessage() = default;

void FBPMessage::setImmediateData(std::optional<Bytes> bytes) {
    // Clearing leaves the payload and bytesRemaining untouched; setPayload relies on this when it
    // calls here.
    if (!bytes) {
        immediateData.reset();
        immediateDataLength = 0;
        return;
    }
    // Lengths above 16 are clamped: 20 bytes give a length of 16, and only the first 16 are
    // serialised. Setting immediate data drops any payload, so bytesRemaining falls back to just
    // the trailer.
    immediateDataLength =
        static_cast<std::uint8_t>(std::min(bytes->size(), MAX_IMMEDIATE_DATA_LENGTH));
    immediateData = std::move(bytes);
    payload.reset();
    bytesRemaining = TRAILER_LENGTH;
}

void FBPMessage::setPayload(std::optional<Bytes> bytes) {
    const std::size_t count = bytes ? bytes->size() : 0;
    payload = std::move(bytes);
    bytesRemaining = static_cast<std::uint32_t>(TRAILER_LENGTH + count);
    // The payload is stored first. Clearing the immediate data afterwards takes the null branch,
    // which does not reset the payload just set. An empty payload keeps any immediate data.
    if (count > 0) setImmediateData(std::nullopt);
}

void FBPMessage::setData(Bytes bytes) {
    // Up to 16 bytes go in the header's immediate area and anything longer goes in the payload: 4
    // bytes become immediate data, 17 bytes a payload.
    if (bytes.size() > MAX_IMMEDIATE_DATA_LENGTH) {
        setPayload(std::move(bytes));
        return;
    }
    setImmediateData(std::move(bytes));
}

Bytes FBPMessage::toByteVector() const {
    const std::size_t payloadLength = payload ? payload->size() : 0;
    Bytes out;
    out.reserve(MINIMUM_LENGTH + payloadLength);
    out.insert(out.end(), header.begin(), header.end());
    appendU16(out, protocolVersion);
    appendU16(out, flags);
    appendU16(out, errorNumber);
    appendU32(out, messageType);
    appendU32(out, regarding);
    out.insert(out.end(), 6, 0);  // reserved
    out.push_back(checksumType);
    out.push_back(immediateDataLength);
    // The immediate area is always 16 bytes on the wire, zero-padded after the data, so the
    // bytes-remaining field lands at offset 40 whatever the data length.
    Bytes immediate(MAX_IMMEDIATE_DATA_LENGTH, 0);
    if (immediateData) {
        std::copy_n(immediateData->begin(),
                    std::min(immediateData->size(), MAX_IMMEDIATE_DATA_LENGTH), immediate.begin());
    }
    out.insert(out.end(), immediate.begin(), immediate.end());
    // Written from the actual payload size, not from the bytesRemaining member.
    appendU32(out, static_cast<std::uint32_t>(TRAILER_LENGTH + payloadLength));
    if (payload) out.insert(out.end(), payload->begin(), payload->end());
    out.insert(out.end(), CHECKSUM_LENGTH, 0);  // no checksum is ever computed
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}

FBPMessage FBPMessage::parseHeaderFromBytes(const Bytes& bytes) {
    throwOn(headerFault(bytes));
    const std::uint8_t* at = bytes.data();
    FBPMessage message;
    message.protocolVersion = readU16(at + PROTOCOL_VERSION_AT);
    message.flags = readU16(at + FLAGS_AT);
    message.errorNumber = readU16(at + ERROR_NUMBER_AT);
    message.messageType = readU32(at + MESSAGE_TYPE_AT);
    message.regarding = readU32(at + REGARDING_AT);
    message.checksumType = at[CHECKSUM_TYPE_AT];
    message.immediateDataLength = at[IMMEDIATE_LENGTH_AT];
    // Only the claimed immediate bytes are copied. The payload is not read here, so a header alone
    // is enough.
    if (message.immediateDataLength != 0) {
        message.immediateData =
            Bytes(at + IMMEDIATE_DATA_AT, at + IMMEDIATE_DATA_AT + message.immediateDataLength);
    }
    message.bytesRemaining = readU32(at + BYTES_REMAINING_AT);
    return message;
}

FBPMessage FBPMessage::parseByteStream(const Bytes& bytes) {
    FBPMessage message = parseHeaderFromBytes(bytes);
    throwOn(bodyFault(bytes));
    const std::uint64_t payloadLength = payloadLengthOf(bytes);
    const auto payloadEnd =
        bytes.begin() + static_cast<std::ptrdiff_t>(HEADER_LENGTH + payloadLength);
    // An empty payload leaves the message's payload unset.
    if (payloadLength > 0) message.payload = Bytes(bytes.begin() + HEADER_LENGTH, payloadEnd);
    message.checksum = Bytes(payloadEnd, payloadEnd + CHECKSUM_LENGTH);  // kept, never verified
    return message;
}

std::optional<FBPMessage::Located> FBPMessage::locate(std::span<const std::uint8_t> bytes) {
    // Runs the same checks as parseByteStream, but a fault gives none instead of an exception.
    if (headerFault(bytes) != nullptr || bodyFault(bytes) != nullptr) return std::nullopt;
    const std::uint8_t immediateLength = bytes[IMMEDIATE_LENGTH_AT];
    // The span points into the caller's bytes and is valid only as long as they are. Immediate
    // data wins when its length is nonzero; otherwise the span covers the payload, which may be
    // empty.
    const std::span<const std::uint8_t> data =
        immediateLength != 0 ? bytes.subspan(IMMEDIATE_DATA_AT, immediateLength)
                             : bytes.subspan(HEADER_LENGTH, payloadLengthOf(bytes));
    return Located{readU32(bytes.data() + MESSAGE_TYPE_AT), data};
}

Bytes FBPMessage::getData() const {
    // Immediate data takes precedence. A payload counts only when bytesRemaining shows more than
    // the trailer.
    if (immediateData && immediateDataLength != 0) {
        return Bytes(immediateData->begin(), immediateData->begin() + immediateDataLength);
    }
    if (payload && bytesRemaining > TRAILER_LENGTH) return *payload;
    return {};
}

}  // namespace spectro::framedBinaryProtocol
