#include "bench/ReplayUsbPlatform.h"

#include <algorithm>
#include <cstring>

namespace spectro::bench {

namespace {

// Configuration 1 with interface 0 and the unit's bulk endpoints at high speed.
std::vector<std::uint8_t> configurationDescriptor(const std::vector<std::uint8_t>& endpoints) {
    // A unit has a handful of endpoints, so the total length fits its low byte.
    const auto count = static_cast<std::uint8_t>(endpoints.size());
    const auto total = static_cast<std::uint8_t>(9 + 9 + 7 * count);
    // Configuration: length, type, total length (2 bytes), interfaces, value, name, attributes,
    // power; then interface 0: length, type, number, alternate, endpoints, class (vendor), ...
    std::vector<std::uint8_t> bytes = {9, 2, total, 0, 1, 1, 0, 0x80, 50};
    const std::uint8_t interface[] = {9, 4, 0, 0, count, 0xFF, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(interface), std::end(interface));
    for (std::uint8_t address : endpoints) {
        // Length, type, address, bulk, packet size 512 (2 bytes), interval.
        const std::uint8_t endpoint[] = {7, 5, address, 0x02, 0x00, 0x02, 0};
        bytes.insert(bytes.end(), std::begin(endpoint), std::end(endpoint));
    }
    return bytes;
}

class ReplayConnection : public UsbConnection {
  public:
    explicit ReplayConnection(std::shared_ptr<const ReplayUnit> unit) : unit(std::move(unit)) {}

    std::uint16_t vendorId() const override { return ReplayUsbPlatform::vendorId; }
    std::uint16_t productId() const override { return unit->productId; }

    int bulkWrite(std::uint8_t, const std::uint8_t* data, int length) override {
        if (length < 0) return -1;
        for (const ReplayAnswer& answer : unit->answers)
            if (answer.command.size() == static_cast<std::size_t>(length) &&
                std::equal(answer.command.begin(), answer.command.end(), data))
                pending[answer.endpoint & 0x0F] = &answer.reply;
        return length;
    }

    int bulkRead(std::uint8_t endpoint, std::uint8_t* data, int length) override {
        if ((endpoint & 0x80) == 0 || length < 0) return -1;
        const std::vector<std::uint8_t>*& answer = pending[endpoint & 0x0F];
        const std::vector<std::uint8_t>& bytes =
            answer != nullptr ? *answer : unit->streams[endpoint & 0x0F];
        answer = nullptr;
        if (bytes.empty()) return -1;
        const auto moved = std::min(static_cast<std::size_t>(length), bytes.size());
        std::memcpy(data, bytes.data(), moved);
        return static_cast<int>(moved);
    }

    std::optional<std::vector<std::uint8_t>> configurationDescriptor() override {
        return bench::configurationDescriptor(unit->endpoints);
    }

    bool clearHalt(std::uint8_t) override { return true; }

  private:
    std::shared_ptr<const ReplayUnit> unit;
    // The answer each IN endpoint owes, by endpoint number.
    std::array<const std::vector<std::uint8_t>*, 16> pending{};
};

}  // namespace

void ReplayUsbPlatform::plug(ReplayUnit unit) {
    units.push_back(std::make_shared<const ReplayUnit>(std::move(unit)));
}

std::vector<UsbUnitInfo> ReplayUsbPlatform::enumerate() {
    std::vector<UsbUnitInfo> listed;
    for (const auto& unit : units) listed.push_back({unit->path, vendorId, unit->productId, {}});
    return listed;
}

std::unique_ptr<UsbConnection> ReplayUsbPlatform::open(const std::string& path) {
    for (const auto& unit : units)
        if (unit->path == path) return std::make_unique<ReplayConnection>(unit);
    return nullptr;
}

}  // namespace spectro::bench
