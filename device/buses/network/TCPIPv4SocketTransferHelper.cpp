/*
 * Moves bytes over a borrowed socket in loops of partial reads and writes. Each call carries on
 * from where the last pass stopped, until the requested count has moved or the socket returns
 * nothing more.
 */
#include "device/buses/network/TCPIPv4SocketTransferHelper.h"

#include <algorithm>

#include "device/buses/network/Socket.h"
#include "device/common/Exceptions.h"

namespace spectro {

namespace {

// Caps a transfer at the smaller of the buffer size and the requested length, and at INT32_MAX so
// that the count fits the signed return.
std::uint32_t bounded(std::size_t bufferSize, std::uint32_t length) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>({bufferSize, length, static_cast<std::size_t>(INT32_MAX)}));
}

}  // namespace

std::int32_t TCPIPv4SocketTransferHelper::receiveInto(std::span<std::uint8_t> buffer) {
    const std::uint32_t wanted = bounded(buffer.size(), UINT32_MAX);
    std::uint32_t done = 0;
    while (done < wanted) {
        std::int32_t n = 0;
        try {
            n = socket->read(buffer.data() + done, wanted - done);
        } catch (const BusTransferException&) {
            // Only a failure before any byte arrived reaches the caller.
            if (done == 0) throw;
            break;  // keep what already arrived
        }
        // A result below 1, such as 0 when the peer closes, ends the loop with whatever has
        // arrived.
        if (n < 1) break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t TCPIPv4SocketTransferHelper::send(const std::vector<std::uint8_t>& buffer,
                                               std::uint32_t length) {
    const std::uint32_t wanted = bounded(buffer.size(), length);
    std::uint32_t done = 0;
    while (done < wanted) {
        const std::int32_t n = socket->write(buffer.data() + done, wanted - done);
        if (n < 1) break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

}  // namespace spectro
