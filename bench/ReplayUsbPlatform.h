#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/buses/usb/platform/UsbPlatform.h"

namespace spectro::bench {

// A command the unit answers: after a write of exactly `command`, the next read of `endpoint`
// gets `reply` (its first `length` bytes at most) instead of what that endpoint streams.
struct ReplayAnswer {
    std::vector<std::uint8_t> command;
    std::uint8_t endpoint = 0;
    std::vector<std::uint8_t> reply;
};

// One unit on the replay platform.
struct ReplayUnit {
    std::string path;
    std::uint16_t productId = 0;
    // Its bulk endpoints, as its configuration descriptor lists them.
    std::vector<std::uint8_t> endpoints;
    // What every read of an IN endpoint copies, by endpoint number (address & 0x0F); an empty
    // one fails the read. A unit that splits its frame over two endpoints streams each part.
    std::array<std::vector<std::uint8_t>, 16> streams;
    std::vector<ReplayAnswer> answers;
};

// A USB platform whose units cost no more than a memcpy per transfer: a write is accepted
// as it is, a read of a streaming endpoint gets its prepared bytes (or their first `length`
// bytes), so that a benchmark of the host side does not time the making of frames. The few
// commands that opening and initialising a device send are answered from the unit's answers.
// Reads of any other endpoint fail: the benchmarks ask for nothing else. The bus's open gets
// what it needs: a configuration descriptor of the unit's endpoints at high speed (512-byte
// packets) and pipe resets that succeed.
class ReplayUsbPlatform : public UsbPlatform {
  public:
    static constexpr std::uint16_t vendorId = 0x2457;

    void plug(ReplayUnit unit);

    std::vector<UsbUnitInfo> enumerate() override;
    std::unique_ptr<UsbConnection> open(const std::string& path) override;

  private:
    std::vector<std::shared_ptr<const ReplayUnit>> units;
};

}  // namespace spectro::bench
