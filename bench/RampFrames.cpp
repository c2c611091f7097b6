/*
 * Builds the byte images the benchmarks replay: raw ramp frames that end in the sync byte, framed
 * messages with a fixed header and footer, and 16- or 32-bit ramp pixel payloads. Every multi-byte
 * field goes through appendLittleEndian, least significant byte first. A payload from
 * makeRampPixels16 or makeRampPixels32 is meant to be wrapped by makeFramedMessage.
 */
#include "bench/RampFrames.h"

namespace spectro::bench {

namespace {

// Writes only the low `width` bytes of `value`, lowest first, and drops the rest; 0x1100 with
// width 2 gives 0x00 then 0x11.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> makeRampFrame(std::size_t frameBytes, std::uint8_t highByteXor) {
    std::vector<std::uint8_t> frame(frameBytes, 0);
    // Returning here keeps frameBytes - 1 from wrapping and back() from reading an empty vector.
    if (frameBytes == 0) return frame;
    // The last byte is kept for the sync byte, so an even length leaves one zero before it: 6
    // bytes give 2 words in bytes 0 to 3, a zero at byte 4 and the sync byte at byte 5.
    const std::size_t words = (frameBytes - 1) / 2;
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint16_t value = rampValue(i);
        frame[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
        frame[2 * i + 1] = static_cast<std::uint8_t>((value >> 8) ^ highByteXor);
    }
    frame.back() = FRAME_SYNC;
    return frame;
}

std::vector<std::uint8_t> makeFramedMessage(std::uint32_t messageType,
                                            const std::vector<std::uint8_t>& payload) {
    constexpr std::size_t checksumBytes = 16;
    const std::uint8_t footer[] = {0xC5, 0xC4, 0xC3, 0xC2};
    std::vector<std::uint8_t> message = {0xC1, 0xC0};
    appendLittleEndian(message, 0x1100, 2);  // protocol version
    appendLittleEndian(message, 0, 2);       // flags
    appendLittleEndian(message, 0, 2);       // error number
    appendLittleEndian(message, messageType, 4);
    appendLittleEndian(message, 0, 4);     // regarding
    message.insert(message.end(), 6, 0);   // reserved
    message.push_back(0);                  // checksum type
    message.push_back(0);                  // immediate data length
    message.insert(message.end(), 16, 0);  // immediate data
    // This length counts everything after the 44-byte header: the payload, the checksum bytes and
    // the 4 footer bytes.
    appendLittleEndian(message, payload.size() + checksumBytes + sizeof footer, 4);
    message.insert(message.end(), payload.begin(), payload.end());
    message.insert(message.end(), checksumBytes, 0);
    message.insert(message.end(), std::begin(footer), std::end(footer));
    return message;
}

std::vector<std::uint8_t> makeRampPixels16(std::size_t pixels) {
    std::vector<std::uint8_t> data;
    data.reserve(2 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) appendLittleEndian(data, rampValue(i), 2);
    return data;
}

std::vector<std::uint8_t> makeRampPixels32(std::size_t pixels, std::size_t metadataBytes) {
    std::vector<std::uint8_t> data;
    data.reserve(metadataBytes + 4 * pixels);
    for (std::size_t i = 0; i < metadataBytes; ++i)
        data.push_back(static_cast<std::uint8_t>(0xA0 + i));
    for (std::size_t i = 0; i < pixels; ++i) appendLittleEndian(data, rampValue32(i), 4);
    return data;
}

}  // namespace spectro::bench
