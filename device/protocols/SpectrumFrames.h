#pragma once

// A burst stores each spectrum as the raw frame the unit sent and decodes the frames only after
// the last one, so that nothing but the request and the read lies between two requests.

#include <cstddef>
#include <cstdint>
#include <span>

namespace spectro {

class TransferHelper;

// The size of one stored frame and the values it decodes to.
struct FrameFormat {
    std::size_t frameBytes = 0;
    std::int32_t valuesPerFrame = 0;
};

// A spectrum read exchange whose frames can be read into a caller's store and decoded later,
// exactly as the exchange decodes a single spectrum. One device, one thread at a time.
class SpectrumFrameReader {
  public:
    virtual ~SpectrumFrameReader() = default;
    virtual FrameFormat frameFormat() const = 0;
    // One frame into `frame` (frameFormat().frameBytes long); a failed or short read throws
    // ProtocolException, so that the bytes of an earlier frame never pass for this one.
    virtual void receiveFrameInto(TransferHelper& helper, std::span<std::uint8_t> frame) = 0;
    // The values of a stored frame, as far as `values` holds them. False when the frame is
    // out of sync (its sync byte or its message is wrong); the values are then not to be trusted.
    virtual bool decodeFrame(std::span<const std::uint8_t> frame,
                             std::span<double> values) const = 0;
};

}  // namespace spectro
