#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace spectro {

// A channel on an open bus. The contract every bus keeps:
//  - send writes the first `length` bytes of `buffer` and returns the number written;
//  - receiveInto reads up to buffer.size() bytes into the start of `buffer` and returns the
//    number read; it allocates nothing for the caller, so a burst reads its frames straight
//    into its store with it;
//  - receive does the same for the first `length` bytes of a vector (never past its end); a
//    helper that must take `length` bytes off the bus whatever the buffer holds overrides it;
//  - a failure is reported by throwing BusTransferException, never by the count.
// A helper belongs to the bus that registered it: one device, one thread at a time (some keep
// buffers from one read to the next).
class TransferHelper {
  public:
    virtual ~TransferHelper() = default;
    virtual std::int32_t receiveInto(std::span<std::uint8_t> buffer) = 0;
    virtual std::int32_t send(const std::vector<std::uint8_t>& buffer, std::uint32_t length) = 0;

    virtual std::int32_t receive(std::vector<std::uint8_t>& buffer, std::uint32_t length) {
        return receiveInto(
            std::span<std::uint8_t>(buffer).first(std::min<std::size_t>(length, buffer.size())));
    }
};

}  // namespace spectro
