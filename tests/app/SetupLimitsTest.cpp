#include <gtest/gtest.h>

#include <cstdint>

#include "app/Setup.h"

namespace quillfen {
namespace {

// Setup must refuse what the burst would refuse only once the units are armed.
TEST(BurstCanCount, AcceptsExactlyWhatTheBurstCountsInThirtyTwoBits) {
    struct Case {
        std::int64_t spectra;
        std::int64_t length;
        bool accepted;
    };
    for (const Case& c :
         {Case{1'048'576, 2048, false},  // exactly 2^31 values
          Case{1'048'575, 2048, true}, Case{INT32_MAX, 1, true}, Case{INT32_MAX, 2, false},
          Case{0, 2048, true}, Case{-1, 2048, false}, Case{2, 0, false}}) {
        EXPECT_EQ(burstCanCount(c.spectra, c.length), c.accepted) << c.spectra << " x " << c.length;
    }
}

}  // namespace
}  // namespace quillfen
