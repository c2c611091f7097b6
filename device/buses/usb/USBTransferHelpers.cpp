/*
 * Implements the USB transfer helpers. The base helper does one bounded read or write per call on
 * its two endpoints and throws when nothing moves. The Cypress and bidirectional variants only
 * pick their endpoints from a map. The 4000-series spectrum helper splits a frame over two IN
 * endpoints through block buffers it keeps between calls. The Blaze helper pads lengths that are
 * not multiples of four through a temporary buffer.
 */
#include "device/buses/usb/USBTransferHelpers.h"

#include <algorithm>
#include <climits>
#include <string>

#include "device/buses/usb/platform/USB.h"
#include "device/common/Exceptions.h"

namespace spectro {

namespace {

const char* const readFailed = "Failed to read any data from USB.";
const char* const writeFailed = "Failed to write any data to USB.";

// Never more than the buffer holds, whatever length the caller names.
int boundedLength(std::size_t bufferSize, std::uint32_t length) {
    // Capping at INT_MAX keeps the cast to int from wrapping. For example, a 100-byte buffer with
    // length 4096 gives 100.
    return static_cast<int>(
        std::min<std::size_t>({bufferSize, length, static_cast<std::size_t>(INT_MAX)}));
}

// A failure is a negative count, or no bytes when some were asked for; 0 moved for a length of 0
// passes.
bool failed(int moved, std::uint32_t length) { return moved < 0 || (moved == 0 && length != 0); }

// The padded helper works on what the caller's buffer really holds, rounded up in 64 bits so
// that no length wraps to a small one.
std::uint64_t withinBuffer(std::size_t bufferSize, std::uint32_t length) {
    return std::min<std::uint64_t>(bufferSize, length);
}
// Adds 3 and then clears the low two bits: 5 becomes 8, 8 stays 8.
std::uint64_t roundUpToFour(std::uint64_t length) { return (length + 3u) & ~std::uint64_t{3}; }

}  // namespace

// Endpoint numbers are narrowed to one byte, the width of a USB endpoint address.
USBTransferHelper::USBTransferHelper(USB* usb, std::int32_t sendEndpoint,
                                     std::int32_t receiveEndpoint)
    : usb(usb),
      sendEndpoint(static_cast<std::uint8_t>(sendEndpoint)),
      receiveEndpoint(static_cast<std::uint8_t>(receiveEndpoint)) {}

std::int32_t USBTransferHelper::receiveInto(std::span<std::uint8_t> buffer) {
    // A zero-length read would wait for an empty packet the unit never sends.
    if (buffer.empty()) return 0;
    const int length = boundedLength(buffer.size(), UINT32_MAX);
    // A missing USB object counts as a read of -1, so it throws below like any other failure.
    const int moved = usb == nullptr ? -1 : usb->read(receiveEndpoint, buffer.data(), length);
    if (failed(moved, static_cast<std::uint32_t>(length))) throw BusTransferException(readFailed);
    return moved;
}

std::int32_t USBTransferHelper::send(const std::vector<std::uint8_t>& buffer,
                                     std::uint32_t length) {
    // The write is bounded by the buffer, but failed() checks the caller's length, so writing
    // nothing throws whenever length is nonzero.
    const int moved = usb == nullptr ? -1
                                     : usb->write(sendEndpoint, buffer.data(),
                                                  boundedLength(buffer.size(), length));
    if (failed(moved, length)) throw BusTransferException(writeFailed);
    return moved;
}

USBSpectrumTransferHelper::USBSpectrumTransferHelper(USB* usb, const USBCypressEndpointMap& map)
    : USBTransferHelper(usb, map.getCommandOutEndpoint(), map.getSpectrumInEndpoint()) {}

USBControlTransferHelper::USBControlTransferHelper(USB* usb, const USBCypressEndpointMap& map)
    : USBTransferHelper(usb, map.getCommandOutEndpoint(), map.getControlInEndpoint()) {}

USBTrivialTransferHelper::USBTrivialTransferHelper(USB* usb, const USBBidirectionalEndpointMap& map)
    : USBTransferHelper(usb, map.getPrimaryOutEndpoint(), map.getPrimaryInEndpoint()) {}

USB4KSpectrumTransferHelper::USB4KSpectrumTransferHelper(USB* usb, const USBFPGAEndpointMap& map)
    : USBTransferHelper(usb, map.getCommandOutEndpoint(), map.getSpectrumInEndpoint()),
      secondReceiveEndpoint(static_cast<std::uint8_t>(map.getSecondSpectrumInEndpoint())),
      firstBlock(firstBlockLength) {}

std::int32_t USB4KSpectrumTransferHelper::receiveInto(std::span<std::uint8_t> buffer) {
    // The buffer's whole size, up to INT_MAX, is used as the frame length.
    return receiveFrame(buffer,
                        static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), INT_MAX)));
}

std::int32_t USB4KSpectrumTransferHelper::receive(std::vector<std::uint8_t>& buffer,
                                                  std::uint32_t length) {
    return receiveFrame(buffer, length);
}

std::int32_t USB4KSpectrumTransferHelper::receiveFrame(std::span<std::uint8_t> buffer,
                                                       std::uint32_t length) {
    // Length 3840 reads 2048 bytes from the second endpoint and a remainder of 1792 from the
    // spectrum endpoint. Length 1000 still reads a full 2048-byte first block, but no remainder.
    const std::uint32_t remainder = length > firstBlockLength ? length - firstBlockLength : 0;
    if (secondBlock.size() < remainder) secondBlock.resize(remainder);
    if (usb == nullptr) throw BusTransferException(readFailed);

    // A failed block would hand on the bytes of an earlier spectrum as if they were new.
    const int first =
        usb->read(secondReceiveEndpoint, firstBlock.data(), static_cast<int>(firstBlockLength));
    if (failed(first, firstBlockLength)) throw BusTransferException(readFailed);
    int second = 0;
    if (remainder > 0) {
        second =
            usb->read(receiveEndpoint, secondBlock.data(), boundedLength(remainder, remainder));
        if (failed(second, remainder)) throw BusTransferException(readFailed);
    }

    // Only bytes that really arrived count, and only as far as they are contiguous: a short
    // first block leaves a gap before the second one. Nothing past the caller's buffer either.
    const std::size_t received = static_cast<std::size_t>(first) < firstBlockLength
                                     ? static_cast<std::size_t>(first)
                                     : firstBlockLength + static_cast<std::size_t>(second);
    // Take a complete first block, 1792 bytes in the second and a 3000-byte buffer. Then received
    // is 3840 and delivered is 3000: 2048 come from the first block and 952 from the second. With
    // only 1500 bytes in the first block, received is 1500 and the second block is ignored.
    const std::size_t delivered = std::min<std::size_t>({received, length, buffer.size()});
    const std::size_t fromFirst = std::min<std::size_t>(delivered, firstBlockLength);
    std::copy_n(firstBlock.begin(), fromFirst, buffer.begin());
    if (delivered > firstBlockLength)
        std::copy_n(secondBlock.begin(), delivered - firstBlockLength,
                    buffer.begin() + firstBlockLength);
    return static_cast<std::int32_t>(delivered);
}

BlazeUSBTransferHelper::BlazeUSBTransferHelper(USB* usb, const USBBidirectionalEndpointMap& map)
    : USBTransferHelper(usb, map.getPrimaryOutEndpoint(), map.getPrimaryInEndpoint()) {}

std::int32_t BlazeUSBTransferHelper::send(const std::vector<std::uint8_t>& buffer,
                                          std::uint32_t length) {
    // held counts only bytes the caller's buffer really has, so the copy below never reads past
    // it.
    const std::uint64_t held = withinBuffer(buffer.size(), length);
    if (held % 4 == 0) return USBTransferHelper::send(buffer, static_cast<std::uint32_t>(held));
    // Held 10 is padded to 12, with the last two bytes zero. The count returned is the padded 12,
    // not 10.
    const std::uint64_t padded = roundUpToFour(held);
    if (usb == nullptr || padded > INT_MAX) throw BusTransferException(writeFailed);
    std::vector<std::uint8_t> bytes(padded, 0);
    std::copy_n(buffer.begin(), held, bytes.begin());
    const int moved = usb->write(sendEndpoint, bytes.data(), static_cast<int>(padded));
    if (moved <= 0) throw BusTransferException(writeFailed);
    return moved;
}

std::int32_t BlazeUSBTransferHelper::receiveInto(std::span<std::uint8_t> buffer) {
    const std::uint64_t held = buffer.size();
    // An aligned buffer, including an empty one, is read in place by the base helper.
    if (held % 4 == 0) return USBTransferHelper::receiveInto(buffer);
    const std::uint64_t padded = roundUpToFour(held);
    if (padded > INT_MAX) throw BusTransferException(readFailed);
    std::vector<std::uint8_t> bytes(padded, 0);
    // A 6-byte buffer reads 8 bytes into a zeroed vector, and anything but exactly 8 throws. Then
    // 6 bytes are copied and 6 returned, so the two padding bytes are dropped.
    const std::int32_t moved = USBTransferHelper::receiveInto(bytes);
    if (static_cast<std::uint64_t>(moved) != padded)
        throw BusTransferException("Failed to read padded message length: " +
                                   std::to_string(moved) + " != " + std::to_string(padded));
    std::copy_n(bytes.begin(), held, buffer.begin());
    return static_cast<std::int32_t>(held);
}

}  // namespace spectro
