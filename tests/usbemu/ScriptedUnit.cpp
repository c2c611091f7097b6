/*
 * Stands in for a device on the emulated bus: the test queues replies per endpoint, and the bus's
 * claim, release, clear-halt, write and poll calls consume them while appending to an event log
 * and a write list. events and writes hand back copies of these. One mutex guards all state, since
 * the bus and the test call in from different threads.
 */
#include "ScriptedUnit.h"

#include <algorithm>
#include <cstddef>

namespace spectro::test {

void ScriptedUnit::reply(std::uint8_t endpoint, std::vector<std::uint8_t> bytes) {
    std::lock_guard guard(mutex_);
    replies_[endpoint].push_back(std::move(bytes));
}

std::vector<std::string> ScriptedUnit::events() const {
    std::lock_guard guard(mutex_);
    return describe(events_);
}

std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> ScriptedUnit::writes() const {
    std::lock_guard guard(mutex_);
    return writes_;
}

void ScriptedUnit::unplug() {
    std::lock_guard guard(mutex_);
    unplugged_ = true;
}

bool ScriptedUnit::present() const {
    std::lock_guard guard(mutex_);
    return !unplugged_;
}

bool ScriptedUnit::open(unsigned interface) {
    std::lock_guard guard(mutex_);
    // Claiming always succeeds; the interface number goes in the event's length slot.
    events_.push_back({UsbEvent::Kind::Claim, 0, {}, static_cast<int>(interface)});
    return true;
}

void ScriptedUnit::close(unsigned interface) {
    std::lock_guard guard(mutex_);
    events_.push_back({UsbEvent::Kind::Release, 0, {}, static_cast<int>(interface)});
}

void ScriptedUnit::clearHalt(std::uint8_t endpoint) {
    std::lock_guard guard(mutex_);
    events_.push_back({UsbEvent::Kind::ClearHalt, endpoint, {}, 0});
}

int ScriptedUnit::write(std::uint8_t endpoint, const std::uint8_t* data, int length) {
    std::lock_guard guard(mutex_);
    // The buffer is copied so the log never holds the host's pointer.
    std::vector<std::uint8_t> bytes(data, data + length);
    events_.push_back({UsbEvent::Kind::Write, endpoint, bytes, length});
    writes_.emplace_back(endpoint, std::move(bytes));
    return length;
}

sim::PollResult ScriptedUnit::poll(std::uint8_t endpoint, std::uint8_t* into, int length) {
    std::lock_guard guard(mutex_);
    auto& pending = replies_[endpoint];
    // An empty queue answers NotYet and logs nothing, so a read is recorded only once a reply
    // answers it.
    if (pending.empty()) return {sim::PollState::NotYet, 0};
    // Logs the requested length, not the bytes actually moved.
    events_.push_back({UsbEvent::Kind::Read, endpoint, {}, length});
    std::vector<std::uint8_t>& next = pending.front();
    // A 6000-byte reply polled with length 4097 hands over 4097 bytes and leaves 1903 at the front
    // for the next poll.
    const std::size_t moved = std::min(next.size(), static_cast<std::size_t>(length));
    std::copy_n(next.begin(), moved, into);
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(moved));
    if (next.empty()) pending.pop_front();
    return {sim::PollState::Ready, static_cast<int>(moved)};
}

}  // namespace spectro::test
