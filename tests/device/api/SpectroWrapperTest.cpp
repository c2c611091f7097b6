/*
 * Tests the spectrometer facade's error texts, and how its calls behave when no device fills a
 * slot. Error texts are read into a buffer pre-filled with 'x', so a text that is not terminated,
 * or not cut to the given length, would show in the returned string. The empty-slot tests use the
 * singleton from getInstance. Through FacadeCalls they run every call on several indexes, then
 * check that the output fields FacadeCalls passes in still hold their starting values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/api/SpectroWrapper.h"
#include "support/FacadeCalls.h"

namespace spectro {
namespace {

// bufferLength may be smaller than the real 64-byte array, to test cutting. Returning buffer as a
// string needs getErrorMessage to write a terminator within the first bufferLength bytes.
std::string messageOf(int code, int bufferLength = 64) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    SpectroWrapper::getErrorMessage(code, buffer, bufferLength);
    return buffer;
}

TEST(ErrorMessages, CoverCodesZeroToSevenAndNothingElse) {
    const char* expected[] = {"Success",
                              "Error number undefined",
                              "No device found",
                              "Could not close device",
                              "Feature not implemented",
                              "No such feature on device",
                              "Data transfer error",
                              "Invalid user buffer provided"};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(messageOf(code), expected[code]) << code;
    }
    // -2147483647 - 1 is the smallest 32-bit int, written this way because the literal 2147483648
    // does not fit in an int before negation.
    for (int code : {8, -1, 100, -2147483647 - 1}) {
        EXPECT_EQ(messageOf(code), "Error number undefined") << code;
    }
}

TEST(ErrorMessages, AreCutToTheBuffer) {
    // An 8-byte buffer leaves room for 7 characters and the terminator, so "Invalid user buffer
    // provided" becomes "Invalid". A 1-byte buffer holds only the terminator.
    EXPECT_EQ(messageOf(7, 8), "Invalid");
    EXPECT_EQ(messageOf(0, 1), "");
}

TEST(SpectroWrapperWithoutDevices, ReportsEmptySlots) {
    SpectroWrapper& facade = SpectroWrapper::getInstance();
    EXPECT_EQ(&facade, &SpectroWrapper::getInstance());

    int code = -1;
    // Open on an empty slot returns 1 and sets code 2, whose text is "No device found".
    EXPECT_EQ(facade.openSpectrometer(0, &code), 1);
    EXPECT_EQ(code, 2);

    char name[SpectroWrapper::MODEL_NAME_BUFFER];
    std::memset(name, 'x', sizeof name);
    code = -1;
    // On an empty slot the model name call writes "NONE" and returns 4, the length of that text.
    // The buffer's last byte is checked to be a terminator as well.
    EXPECT_EQ(facade.getModelName(0, &code, name), 4);
    EXPECT_EQ(code, 2);
    EXPECT_STREQ(name, "NONE");
    EXPECT_EQ(name[SpectroWrapper::MODEL_NAME_BUFFER - 1], '\0');

    code = -1;
    facade.closeSpectrometer(31, &code);
    EXPECT_EQ(code, 2);
    facade.closeSpectrometer(31, nullptr);  // no code location: nothing stored, no crash

    char serial[SpectroWrapper::SERIAL_NUMBER_BUFFER];
    code = -1;
    // The serial number call returns 0 here, where the model name call returned 4.
    EXPECT_EQ(facade.getSerialNumber(5, &code, serial), 0);
    EXPECT_EQ(code, 2);
}

// Every call on an empty slot, or on an index outside the table, ends with code 2 and the
// call's neutral result, and leaves the caller's buffers alone (the empty slot is reported
// before a missing buffer).
TEST(SpectroWrapperWithoutDevices, EveryCallOnAnEmptySlotGivesCodeTwoAndItsNeutralResult) {
    test::FacadeCalls calls(SpectroWrapper::getInstance());
    for (const test::FacadeCalls::Call& call : calls.all()) {
        // The limits' neutral result is -1, every other call's 0.
        const bool limit = call.name == "getMinIntegrationTimeMicros" ||
                           call.name == "getMaxIntegrationTimeMicros";
        // Each of these indexes, whether inside the table or not, must give the same code and
        // neutral result.
        for (int index : {0, 31, -1, 32}) {
            SCOPED_TRACE(call.name + " on slot " + std::to_string(index));
            int code = -1;
            EXPECT_EQ(call.run(index, &code), limit ? -1.0 : 0.0);
            EXPECT_EQ(code, 2);
            call.run(index, nullptr);  // no code location: nothing stored, no crash
        }
    }
    // The FacadeCalls outputs start at -7, and firstTimestamp at 42, so any write by any call
    // would change them. The started counter must still read 0.
    EXPECT_EQ(calls.values, std::vector<double>(8, -7.0));
    EXPECT_EQ(calls.intervals, std::vector<double>(2, -7.0));
    EXPECT_EQ(calls.integration, -7);
    EXPECT_EQ(calls.pixels, -7);
    EXPECT_EQ(calls.nonlinearity[0], -7.0);
    EXPECT_EQ(calls.strayLight, -7.0);
    EXPECT_EQ(calls.firstTimestamp, 42);
    EXPECT_EQ(calls.started.load(), 0);
}

}  // namespace
}  // namespace spectro
