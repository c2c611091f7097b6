#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/FramedWire.h"

namespace spectro::sim::test {

// Framed-binary messages for the simulator's tests, from the hand-written builder the library's
// tests use too, so that a misreading in the simulator cannot hide in a shared encoder.
namespace framed {

using Bytes = std::vector<std::uint8_t>;
namespace wire = spectro::framed_wire;

constexpr std::uint16_t ack = wire::ACK;
constexpr std::uint16_t ackRequested = wire::ACK_REQUESTED;
constexpr std::uint16_t nack = wire::NACK;

inline void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    wire::putU32(bytes, at, value);
}
inline std::uint32_t get32(const Bytes& bytes, std::size_t at) { return wire::getU32(bytes, at); }

// A message of `type` with `data` as immediate data (16 bytes or fewer) or, with `inPayload`
// or when longer, as payload; with `padTo4`, zero bytes up to the next multiple of 4.
inline Bytes message(std::uint32_t type, std::uint16_t flags = 0, const Bytes& data = {},
                     bool inPayload = false, bool padTo4 = false) {
    Bytes bytes = inPayload || data.size() > 16 ? wire::message(type, flags, {}, data)
                                                : wire::message(type, flags, data);
    if (padTo4) bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return bytes;
}

inline Bytes u32(std::uint32_t value) {
    Bytes bytes(4);
    put32(bytes, 0, value);
    return bytes;
}
inline Bytes f32(float value) {
    std::uint32_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    return u32(raw);
}
inline Bytes text(const std::string& value) {
    Bytes bytes(value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

}  // namespace framed
}  // namespace spectro::sim::test
