/*
 * Runs runBurst against a RecordingSource, which logs each request, read and decode as a line of
 * text, fills each frame with its index and a sync byte, and can throw at a chosen request or
 * read. Outputs holds every buffer runBurst fills, prefilled with -1, plus a guard tail past the
 * spectra span so that any write past the span shows. Each test compares the source's log with
 * requestsAndReads followed by the expected decodes, then checks the spectra, intervals, first
 * timestamp and started flag. thrownBy records a failure's dynamic type and text, so tests can
 * tell a failure rethrown as it was from one replaced by another. The listener test reaches the
 * source and flag through the global listenerCalls, so it sets them before installing
 * recordListenerCall and removes the listener afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "device/common/Exceptions.h"
#include "device/features/BurstLoop.h"
#include "device/support/MessageOf.h"
#include "device/support/Scripted.h"

// The burst loop on its own, with a source that records what the loop asks of it. The
// collection's tests run the same loop over USB; these show what the loop does with any source:
// when it decodes, what a failure leaves behind and which failure it reports.

namespace spectro::test {
namespace {

using ::testing::ElementsAreArray;

// Byte 1 of a frame that decode accepts; a read whose index is in outOfSync writes 0x00 there
// instead.
constexpr std::uint8_t IN_SYNC = 0x69;

// Frame k holds k and a sync byte; value j of its row decodes to 100 k + j + 1, so that no
// decoded value is 0 and every row tells which frame it came from.
class RecordingSource : public FrameSource {
  public:
    FrameFormat format() const override { return frameFormat; }
    // k is this request's index, and it is logged before the failure check, so a refused request
    // still ends the log as "request k".
    void request(const Bus&) override {
        const std::size_t k = requests++;
        events.push_back("request " + std::to_string(k));
        if (failAtRequest == k) std::rethrow_exception(failure);
    }
    // The index and sync byte are written before any failure is raised, so a failed read leaves a
    // frame that would decode; only the log shows whether the loop decoded it.
    void readInto(const Bus&, std::span<std::uint8_t> frame) override {
        const std::size_t k = reads++;
        events.push_back("read " + std::to_string(k));
        // A failing read leaves a plausible frame behind, which must not be decoded.
        std::fill(frame.begin(), frame.end(), 0);
        frame[0] = static_cast<std::uint8_t>(k);
        frame[1] = outOfSync.count(k) != 0 ? 0x00 : IN_SYNC;
        if (failAtRead == k) std::rethrow_exception(failure);
    }
    // The log line gives the frame index, the frame's length and the row's length, so tests see
    // how many values each row was given. For example, frame 2 into 3 values gives 201, 202 and
    // 203. The result depends only on byte 1, so an out-of-sync row is still filled.
    bool decode(std::span<const std::uint8_t> frame, std::span<double> values) const override {
        events.push_back("decode " + std::to_string(frame[0]) + ": " +
                         std::to_string(frame.size()) + " bytes into " +
                         std::to_string(values.size()));
        for (std::size_t j = 0; j < values.size(); ++j)
            values[j] = 100.0 * frame[0] + static_cast<double>(j) + 1;
        return frame[1] == IN_SYNC;
    }
    std::string owner() const override { return "RecordingFeature"; }

    // 4 bytes a frame and 3 values a row, which is why the logs read "4 bytes into 3".
    FrameFormat frameFormat{4, 3};
    std::set<std::size_t> outOfSync;
    // Indexes of the request or read that rethrows `failure`; unset means that step never fails.
    std::optional<std::size_t> failAtRequest, failAtRead;
    std::exception_ptr failure;
    // Mutable because decode is const and still has to log.
    mutable std::vector<std::string> events;

  private:
    // Both counters advance on every call, failing ones included, so indexes in the log are call
    // counts.
    std::size_t requests = 0, reads = 0;
};

// The outputs of one burst, prefilled with values the loop never produces; `guard` values
// follow the spectra the loop is given.
struct Outputs {
    // Only the first spectraSize values are handed to the loop; the `guard` values after them must
    // stay -1.
    Outputs(std::size_t spectraSize, std::size_t intervalsSize, std::size_t guard = 0)
        : buffer(spectraSize + guard, -1.0),
          spectraSize(spectraSize),
          intervals(intervalsSize, -1.0) {}

    // Each run gets a fresh ScriptedBus, which RecordingSource never looks at, and the spectra
    // span covers only the front of buffer.
    std::int32_t run(FrameSource& source, std::int32_t count) {
        ScriptedBus bus;
        return runBurst(source, bus,
                        {count, std::span<double>(buffer.data(), spectraSize), &pixels, intervals,
                         &first, &started});
    }
    std::vector<double> spectra() const {
        return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(spectraSize)};
    }
    std::vector<double> guard() const {
        return {buffer.begin() + static_cast<std::ptrdiff_t>(spectraSize), buffer.end()};
    }

    std::vector<double> buffer;
    std::size_t spectraSize;
    std::vector<double> intervals;
    std::int32_t pixels = -1;
    // 42 marks an untouched value: a burst refused before any request leaves it, and one that
    // fails before its first frame empties it.
    std::optional<std::int64_t> first = 42;
    // Stays 0 unless the loop takes a frame; the tests expect 1 once any frame is in.
    std::atomic<std::uint8_t> started{0};
};

// The kind and text of what an action threw.
struct Thrown {
    // typeid(void) is what thrownBy returns when nothing is thrown, so "no failure" never equals
    // an expected exception.
    std::type_index kind = typeid(void);
    std::string message;
    bool operator==(const Thrown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Thrown& thrown) {
    return out << thrown.kind.name() << " \"" << thrown.message << "\"";
}

template <class Kind>
Thrown thrown(const std::string& message) {
    return {typeid(Kind), message};
}

// typeid applied to a caught reference of polymorphic type gives the dynamic type, so a
// ProtocolException caught as std::exception is still reported as ProtocolException.
Thrown thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return {typeid(e), e.what()};
    }
    return {};
}

// The log a burst makes before its first decode, for example 2 frames gives request 0, read 0,
// request 1, read 1.
std::vector<std::string> requestsAndReads(std::size_t frames) {
    std::vector<std::string> events;
    for (std::size_t k = 0; k < frames; ++k) {
        events.push_back("request " + std::to_string(k));
        events.push_back("read " + std::to_string(k));
    }
    return events;
}

// All requests and reads come before any decode, and each row gets only the room left in the span:
// with 7 values the rows get 3, 3 and 1; with 3 values they get 3, 0 and 0.
TEST(BurstLoop, DecodesTheRowsOnlyAfterTheLastFrameAndNeverPastTheSpectra) {
    struct Case {
        const char* name;
        std::size_t spectraSize;
        std::vector<std::string> decodes;
        std::vector<double> spectra;
    };
    const Case cases[] = {
        {"room for every row",
         9,
         {"decode 0: 4 bytes into 3", "decode 1: 4 bytes into 3", "decode 2: 4 bytes into 3"},
         {1, 2, 3, 101, 102, 103, 201, 202, 203}},
        {"the last row cut short",
         7,
         {"decode 0: 4 bytes into 3", "decode 1: 4 bytes into 3", "decode 2: 4 bytes into 1"},
         {1, 2, 3, 101, 102, 103, 201}},
        {"room for one row",
         3,
         {"decode 0: 4 bytes into 3", "decode 1: 4 bytes into 0", "decode 2: 4 bytes into 0"},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSource source;
        // 3 intervals and 4 guard values past the spectra.
        Outputs outputs(c.spectraSize, 3, 4);
        // The result is 3 frames × 3 values = 9 even when the span holds fewer.
        EXPECT_EQ(outputs.run(source, 3), 9);

        std::vector<std::string> events = requestsAndReads(3);
        events.insert(events.end(), c.decodes.begin(), c.decodes.end());
        EXPECT_THAT(source.events, ElementsAreArray(events));
        EXPECT_EQ(outputs.spectra(), c.spectra);
        EXPECT_EQ(outputs.guard(), std::vector<double>(4, -1.0));
        EXPECT_EQ(outputs.pixels, 3);
        for (double interval : outputs.intervals) EXPECT_GE(interval, 0.0);
        EXPECT_TRUE(outputs.first.has_value());
        EXPECT_EQ(outputs.started.load(), 1);
    }
}

// Spectra size 11 cuts the fourth row to 2 values; the result is 4 × 3 = 12 in every case.
TEST(BurstLoop, FramesKeptInTheSpectraBufferAreAllDecodedWhateverTheirLength) {
    // The frames wait at the end of the caller's buffer when every row fits there and no frame
    // is longer than its row (3 doubles, 24 bytes); a frame as long as its row lies exactly in
    // it. Longer frames, or a buffer cut short, take a store of their own.
    for (const std::size_t frameBytes : {4u, 12u, 23u, 24u, 25u, 64u}) {
        for (const std::size_t spectraSize : {12u, 11u}) {
            SCOPED_TRACE(std::to_string(frameBytes) + " bytes a frame, " +
                         std::to_string(spectraSize) + " values");
            RecordingSource source;
            source.frameFormat = FrameFormat{frameBytes, 3};
            Outputs outputs(spectraSize, 4, 2);
            EXPECT_EQ(outputs.run(source, 4), 12);
            const std::vector<double> all{1, 2, 3, 101, 102, 103, 201, 202, 203, 301, 302, 303};
            EXPECT_EQ(outputs.spectra(),
                      std::vector<double>(all.begin(), all.begin() + spectraSize));
            EXPECT_EQ(outputs.guard(), std::vector<double>(2, -1.0));
        }
    }
}

// The caught exception must match the thrown one in both dynamic type and text, so the loop
// rethrows the source's exception rather than wrapping it.
TEST(BurstLoop, AFailurePartWayKeepsTheFramesTakenAndIsRethrownAsItWas) {
    struct Case {
        const char* name;
        std::int32_t count;
        std::optional<std::size_t> failAtRequest, failAtRead;
        std::set<std::size_t> outOfSync;
        Thrown failure;
        // taken is the number of frames fully read before the failure.
        std::size_t taken;
    };
    const Case cases[] = {
        {"read 2 of 4 short",
         4,
         std::nullopt,
         2,
         {},
         thrown<ProtocolException>("Failed to read a whole spectrum frame."),
         2},
        {"request 1 of 3 refused",
         3,
         1,
         std::nullopt,
         {},
         thrown<FeatureControlException>("Caught protocol exception: refused"),
         1},
        {"request 0 of 2 refused",
         2,
         0,
         std::nullopt,
         {},
         thrown<FeatureControlException>("Caught protocol exception: refused"),
         0},
        // The failure, not the frame out of sync before it, is what the burst reports.
        {"read 1 of 3 lost after frame 0 out of sync",
         3,
         std::nullopt,
         1,
         {0},
         thrown<ProtocolException>("Failed to read from bus."),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSource source;
        source.failAtRequest = c.failAtRequest;
        source.failAtRead = c.failAtRead;
        source.outOfSync = c.outOfSync;
        // Rebuilds the expected exception from its kind and text; the cases use only these two
        // kinds.
        source.failure = c.failure.kind == typeid(ProtocolException)
                             ? std::make_exception_ptr(ProtocolException(c.failure.message))
                             : std::make_exception_ptr(FeatureControlException(c.failure.message));
        const auto count = static_cast<std::size_t>(c.count);
        Outputs outputs(3 * count, count);

        EXPECT_EQ(thrownBy([&] { outputs.run(source, c.count); }), c.failure);

        // The log is the taken pairs, then the failing request, then the failing read if it was
        // the read that failed, and last the decodes of the taken frames only.
        std::vector<std::string> events = requestsAndReads(c.taken);
        events.push_back("request " + std::to_string(c.taken));
        if (c.failAtRead) events.push_back("read " + std::to_string(c.taken));
        for (std::size_t k = 0; k < c.taken; ++k)
            events.push_back("decode " + std::to_string(k) + ": 4 bytes into 3");
        EXPECT_THAT(source.events, ElementsAreArray(events));

        // Rows not taken are expected as 0, not the -1 prefill, so the loop clears the whole span.
        // For example, 1 of 3 taken gives {1, 2, 3, 0, 0, 0, 0, 0, 0}.
        std::vector<double> spectra(3 * count, 0.0);
        for (std::size_t k = 0; k < 3 * c.taken; ++k)
            spectra[k] = 100.0 * static_cast<double>(k / 3) + static_cast<double>(k % 3) + 1;
        EXPECT_EQ(outputs.spectra(), spectra);
        // Intervals of frames taken are nonnegative; the others are cleared to 0.
        for (std::size_t k = 0; k < count; ++k) {
            if (k < c.taken)
                EXPECT_GE(outputs.intervals[k], 0.0) << "interval " << k;
            else
                EXPECT_EQ(outputs.intervals[k], 0.0) << "interval " << k;
        }
        EXPECT_EQ(outputs.pixels, 3);
        EXPECT_EQ(outputs.first.has_value(), c.taken > 0);
        EXPECT_EQ(outputs.started.load(), c.taken > 0 ? 1 : 0);
    }
}

// Frames 1 and 3 are out of sync, yet all four are decoded and kept before the FeatureException.
// Its text begins with the source's owner().
TEST(BurstLoop, FramesOutOfSyncFailTheBurstOnceEveryFrameIsDecoded) {
    RecordingSource source;
    source.outOfSync = {1, 3};
    Outputs outputs(12, 4);
    EXPECT_EQ(messageOfKind<FeatureException>([&] { outputs.run(source, 4); }),
              "RecordingFeature::CollectSpectra - Out of sync");
    std::vector<std::string> events = requestsAndReads(4);
    for (std::size_t k = 0; k < 4; ++k)
        events.push_back("decode " + std::to_string(k) + ": 4 bytes into 3");
    EXPECT_THAT(source.events, ElementsAreArray(events));
    EXPECT_EQ(outputs.spectra(),
              (std::vector<double>{1, 2, 3, 101, 102, 103, 201, 202, 203, 301, 302, 303}));
    EXPECT_EQ(outputs.started.load(), 1);
}

// A zero frame length, zero values a row or a negative count is refused before any request:
// nothing is logged, the spectra keep -1, first keeps 42 and started stays 0.
TEST(BurstLoop, ASourceWithoutFramesCannotHaveAStore) {
    for (const FrameFormat format : {FrameFormat{0, 3}, FrameFormat{4, 0}, FrameFormat{4, -2}}) {
        SCOPED_TRACE(std::to_string(format.frameBytes) + " bytes, " +
                     std::to_string(format.valuesPerFrame) + " values");
        RecordingSource source;
        source.frameFormat = format;
        Outputs outputs(6, 2);
        EXPECT_EQ(messageOfKind<FeatureException>([&] { outputs.run(source, 2); }),
                  "RecordingFeature::CollectSpectra - Cannot allocate the frame store");
        EXPECT_TRUE(source.events.empty());
        EXPECT_EQ(outputs.spectra(), std::vector<double>(6, -1.0));
        EXPECT_EQ(outputs.first, 42);
        EXPECT_EQ(outputs.started.load(), 0);
    }
}

// What the started listener saw: the source's events and the flag at each call.
struct ListenerCalls {
    const RecordingSource* source = nullptr;
    const std::atomic<std::uint8_t>* flag = nullptr;
    // Each entry is the number of source events at the call and the flag's value then; {2, 1}
    // means after request 0 and read 0, with the flag already set.
    std::vector<std::pair<std::size_t, int>> calls;  // events so far, flag
    std::int64_t calledAt = 0;                       // steady clock, nanoseconds
};
// Global because the listener is a plain function with no captured state.
ListenerCalls listenerCalls;

// The test compares this with the loop's first timestamp, so both are steady-clock nanoseconds
// since that clock's epoch.
std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void recordListenerCall() {
    listenerCalls.calls.emplace_back(listenerCalls.source->events.size(),
                                     listenerCalls.flag->load());
    listenerCalls.calledAt = steadyNow();
}

TEST(BurstLoop, TheStartedListenerIsCalledOnceRightAfterTheFlagAndNotForABurstWithoutAFrame) {
    struct Case {
        const char* name;
        std::optional<std::size_t> failAtRead;
        std::vector<std::pair<std::size_t, int>> calls;
    };
    const Case cases[] = {
        {"three frames", std::nullopt, {{2, 1}}},  // after request 0 and read 0
        {"read 1 fails", 1, {{2, 1}}},
        {"read 0 fails", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSource source;
        source.failAtRead = c.failAtRead;
        source.failure = std::make_exception_ptr(ProtocolException("short"));
        Outputs outputs(9, 3);
        // Points at this iteration's source and flag and clears earlier calls.
        listenerCalls = {&source, &outputs.started, {}};
        // The listener stays installed through a throwing run because the catch below swallows the
        // ProtocolException, so the reset after it always runs.
        setBurstStartedListener(recordListenerCall);
        try {
            outputs.run(source, 3);
        } catch (const ProtocolException&) {
        }
        setBurstStartedListener(nullptr);
        // When read 1 fails, the listener has still been called once, after frame 0; when read 0
        // fails, it is never called.
        EXPECT_EQ(listenerCalls.calls, c.calls);
        // The first spectrum's timestamp is taken when its frame is in, before the listener
        // (which wakes another thread) runs: the relative delays must not carry that wake-up.
        if (!c.calls.empty()) {
            ASSERT_TRUE(outputs.first.has_value());
            EXPECT_LE(*outputs.first, listenerCalls.calledAt);
        }
    }
}

}  // namespace
}  // namespace spectro::test
