/*
 * A scripted USB platform. plug creates a unit that the test holds and edits. enumerate lists the
 * units' infos, and open gives out a connection that shares the unit. Each bulk write, bulk read
 * and clear-halt made through a connection is appended to that unit's event list, and reads and
 * writes use up the unit's queued replies and write results. Each connection counts itself in
 * liveConnections for as long as it exists, so a test can see how many are open.
 */
#include "device/support/ScriptedUsbPlatform.h"

#include <algorithm>
#include <cstdio>

namespace spectro::test {

std::vector<std::string> ScriptedUsbUnit::describeEvents() const { return describe(events); }

namespace {

class ScriptedConnection : public UsbConnection {
  public:
    explicit ScriptedConnection(std::shared_ptr<ScriptedUsbUnit> unit) : unit_(std::move(unit)) {
        // The increment here and the decrement in the destructor keep liveConnections equal to the
        // number of connections alive on this unit.
        ++unit_->liveConnections;
    }
    ~ScriptedConnection() override { --unit_->liveConnections; }

    // The ids come from the *WhenOpened fields rather than info, so a test can make the opened
    // unit differ from the listed one.
    std::uint16_t vendorId() const override { return unit_->vendorWhenOpened; }
    std::uint16_t productId() const override { return unit_->productWhenOpened; }

    int bulkWrite(std::uint8_t endpoint, const std::uint8_t* data, int length) override {
        // The write is logged before its result is chosen, so a scripted failure still shows the
        // full bytes.
        unit_->events.push_back({UsbEvent::Kind::Write, endpoint, {data, data + length}, length});
        // With no scripted result, the whole length counts as written.
        if (unit_->writeResults.empty()) return length;
        const int result = unit_->writeResults.front();
        unit_->writeResults.pop_front();
        return result;
    }

    int bulkRead(std::uint8_t endpoint, std::uint8_t* data, int length) override {
        // Reads log only the requested length. operator[] creates an empty queue for an endpoint
        // with nothing scripted, and that read returns -1.
        unit_->events.push_back({UsbEvent::Kind::Read, endpoint, {}, length});
        auto& queue = unit_->replies[endpoint];
        if (queue.empty()) return -1;
        const std::vector<std::uint8_t> reply = std::move(queue.front());
        queue.pop_front();
        // A reply longer than the read is cut: a 64-byte reply to a 32-byte read returns 32, and
        // the other 32 bytes are lost.
        const int moved = std::min(length, static_cast<int>(reply.size()));
        std::copy_n(reply.begin(), moved, data);
        return moved;
    }

    std::optional<std::vector<std::uint8_t>> configurationDescriptor() override {
        if (unit_->configuration.empty()) return std::nullopt;
        return unit_->configuration;
    }

    bool clearHalt(std::uint8_t endpoint) override {
        unit_->events.push_back({UsbEvent::Kind::ClearHalt, endpoint, {}, 0});
        // Clearing a halt always succeeds and is logged with length 0.
        return true;
    }

    // This only sets the flag; queued replies and write results are untouched.
    void cancelTransfers() override { unit_->cancelled = true; }

  private:
    std::shared_ptr<ScriptedUsbUnit> unit_;
};

}  // namespace

std::shared_ptr<ScriptedUsbUnit> ScriptedUsbPlatform::plug(const std::string& path,
                                                           std::uint16_t vendorId,
                                                           std::uint16_t productId) {
    auto unit = std::make_shared<ScriptedUsbUnit>();
    unit->info = {path, vendorId, productId, {}};
    unit->vendorWhenOpened = vendorId;
    unit->productWhenOpened = productId;
    // Units are listed in the order they were plugged.
    units_.push_back(unit);
    return unit;
}

void ScriptedUsbPlatform::unplug(const std::string& path) {
    // Every unit with that path is removed. Open connections keep their unit alive through their
    // shared pointer.
    std::erase_if(units_, [&](const auto& unit) { return unit->info.path == path; });
}

std::vector<UsbUnitInfo> ScriptedUsbPlatform::enumerate() {
    std::vector<UsbUnitInfo> listed;
    for (const auto& unit : units_) listed.push_back(unit->info);
    return listed;
}

std::unique_ptr<UsbConnection> ScriptedUsbPlatform::open(const std::string& path) {
    // The first unit with a matching path and openable set wins. An unplugged or unopenable path
    // gives nullptr.
    for (const auto& unit : units_)
        if (unit->info.path == path && unit->openable)
            return std::make_unique<ScriptedConnection>(unit);
    return nullptr;
}

}  // namespace spectro::test
