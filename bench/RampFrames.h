#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spectro::bench {

constexpr std::uint8_t FRAME_SYNC = 0x69;

// The value a ramp frame carries in word `index`: a rising ramp inside the 14 bits every
// model can report, so that no gain adjustment clamps it.
constexpr std::uint16_t rampValue(std::size_t index) {
    return static_cast<std::uint16_t>(index & 0x3FFF);
}

// The 32-bit ramp: the 16-bit one with the index in the high half, so that a decoder that
// reads only half of each word gives a wrong spectrum.
constexpr std::uint32_t rampValue32(std::size_t index) {
    return (static_cast<std::uint32_t>(index & 0xFFFF) << 16) | rampValue(index);
}

// A frame of `frameBytes` bytes as a unit sends it: ramp words, little-endian from byte 0 with
// the high byte XORed by `highByteXor` (the model's format), and the sync byte last.
std::vector<std::uint8_t> makeRampFrame(std::size_t frameBytes, std::uint8_t highByteXor);

// One framed message as a unit sends it: the 44-byte header (version 0x1100, no flags, no
// immediate data), `payload`, 16 zero checksum bytes and the footer; 64 bytes and the payload.
// Built from the wire format alone, so that a misread of the format cannot pass unseen.
std::vector<std::uint8_t> makeFramedMessage(std::uint32_t messageType,
                                            const std::vector<std::uint8_t>& payload);

// The data of a 16-bit spectrum message: `pixels` ramp words, little-endian.
std::vector<std::uint8_t> makeRampPixels16(std::size_t pixels);

// The data of a 32-bit spectrum message: `metadataBytes` bytes of metadata (not zero, so that
// a decoder that does not skip them gives a wrong spectrum), then `pixels` 32-bit ramp words.
std::vector<std::uint8_t> makeRampPixels32(std::size_t pixels, std::size_t metadataBytes);

}  // namespace spectro::bench
