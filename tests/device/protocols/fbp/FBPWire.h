#pragma once

// The framed messages of the library's tests: the hand-written builder shared with the
// simulator's tests, and what these tests read back from what was sent.

#include <cstdint>
#include <functional>
#include <string>

#include "device/common/Exceptions.h"
#include "device/support/Scripted.h"
#include "tests/support/FramedWire.h"

namespace spectro::test::fbp {

using spectro::framed_wire::ACK;
using spectro::framed_wire::getU32;
using spectro::framed_wire::message;
using spectro::framed_wire::NACK;
using spectro::framed_wire::putU16;
using spectro::framed_wire::putU32;

// The data of a sent message: its immediate data, or its payload when it has one.
inline Bytes dataOf(const Bytes& sent) {
    const std::uint32_t remaining = getU32(sent, 40);
    if (remaining > 20) return Bytes(sent.begin() + 44, sent.begin() + 44 + (remaining - 20));
    return Bytes(sent.begin() + 24, sent.begin() + 24 + sent[23]);
}

inline Bytes counting(std::size_t count, std::uint8_t first = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// The text of the ProtocolException the action throws; any other outcome gives a text that
// no test expects.
inline std::string protocolMessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ProtocolException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(not a ProtocolException) ") + e.what();
    }
    return "(nothing thrown)";
}

}  // namespace spectro::test::fbp
