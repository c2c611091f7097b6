/*
 * Drives the protocol classes through a scripted bus whose helper records every message sent and
 * answers with queued replies. Every case is a function that runs one operation and turns its
 * result into a string: "done" for void operations, "true" or "false" for flags, the number for
 * reads, or the exception text via outcome(). One table of command cases is replayed twice, once
 * against an acknowledgement and once against a refusal. Each row thus checks an operation's
 * request bytes and both of its reactions. Further tests check state kept between calls, the
 * irradiance value cap and the light-source protocol's fixed shape.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "device/protocols/fbp/FBPAcquisitionProtocols.h"
#include "device/protocols/fbp/FBPCalibrationProtocols.h"
#include "device/protocols/fbp/FBPDataBufferProtocol.h"
#include "device/protocols/fbp/FBPLightSourceProtocols.h"
#include "device/protocols/fbp/FBPThermalProtocols.h"
#include "device/protocols/fbp/FBPWire.h"

// The commands of the framed-protocol implementations (the request each sends and what an
// acknowledgement or a refusal gives) and the index checks made before any traffic.

namespace spectro::test {
namespace {

using namespace framedBinaryProtocol;
using namespace fbp;

// The flags every command request must carry; fbp::message takes them as its second argument.
constexpr std::uint16_t ACK_REQUESTED = 0x0004;

// Refusal texts shared by several operations. outcome() prefixes "throws: " to a
// ProtocolException's message, so each constant holds the full expected string.
const char* const ENABLE_REJECTED =
    "throws: Device rejected the enable command.  Is it supported on this hardware?";
const char* const SETPOINT_REJECTED =
    "throws: Device rejected the setpoint.  Was it out of bounds?";
const char* const ONE_STROBE =
    "throws: This protocol only supports one continuous strobe generator.";
const char* const ONE_BUFFER =
    "throws: This protocol only supports a single buffer.  The buffer index should be zero.";
const char* const BAD_MODULE = "throws: Invalid module index";
const char* const BAD_SOURCE = "throws: Invalid light source index";

// Little-endian bytes of a float's bit pattern: 0.25f (0x3E800000) gives 00 00 80 3E.
Bytes f32(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// A command as it must go out: the acknowledgement asked for, the data in the header up to
// 16 bytes and after it beyond that.
Bytes commandOf(std::uint32_t type, const Bytes& data) {
    // Data of 17 bytes or more moves to the payload, as the message class splits it. The
    // 1024-float irradiance write (4096 bytes) therefore goes as payload, and a single float as
    // immediate data.
    return data.size() > 16 ? fbp::message(type, ACK_REQUESTED, {}, data)
                            : fbp::message(type, ACK_REQUESTED, data);
}

// "done", the returned flag, or the text of the exception with its kind.
std::string outcome(const std::function<std::string()>& run) {
    // ProtocolException is caught before std::exception. A refusal thrown as any other exception
    // type shows up as "other: ..." and fails a case that expects "throws: ".
    try {
        return run();
    } catch (const ProtocolException& e) {
        return std::string("throws: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

using Action = std::function<std::string(const Bus&)>;

// Wraps a void operation so that returning normally yields "done".
Action done(std::function<void(const Bus&)> action) {
    return [action](const Bus& bus) {
        action(bus);
        return std::string("done");
    };
}

Action flag(std::function<bool(const Bus&)> action) {
    return [action](const Bus& bus) { return std::string(action(bus) ? "true" : "false"); };
}

// One command row. acknowledged is the outcome when the reply carries ACK, and refused is the
// outcome when it carries NACK; data is the request data that commandOf wraps.
struct CommandCase {
    const char* name;
    Action run;
    std::uint32_t type;
    Bytes data;
    std::string acknowledged;
    std::string refused;
};

// Built anew on each call, so each test below gets its own Action objects. Data is little-endian:
// 300 scans give 2C 01. The strobe and shutter rows return false on refusal instead of throwing.
// The irradiance row compares the count of values written with 1.
std::vector<CommandCase> commandCases() {
    // One case a row, as the table reads best.
    // clang-format off
    return {
        {"strobe lamp on",
         done([](const Bus& b) { FBPStrobeLampProtocol().setStrobeLampEnable(b, true); }),
         0x00110410,
         {1},
         "done",
         "throws: Device refused the strobe enable command."},
        {"acquisition delay",
         done([](const Bus& b) {
             // 100000 microseconds is 0x000186A0, sent as four bytes low first.
             FBPAcquisitionDelayProtocol().setAcquisitionDelayMicroseconds(b, 100000);
         }),
         0x00110510,
         {0xA0, 0x86, 0x01, 0x00},
         "done",
         "throws: Device rejected acquisition delay command.  Is the value legal?"},
        {"binning factor",
         done([](const Bus& b) { FBPPixelBinningProtocol().writePixelBinningFactor(b, 4); }),
         0x00110290,
         {4},
         "done",
         ENABLE_REJECTED},
        {"default binning factor",
         done([](const Bus& b) { FBPPixelBinningProtocol().writeDefaultPixelBinningFactor(b, 2); }),
         0x00110295,
         {2},
         "done",
         ENABLE_REJECTED},
        {"default binning reset",
         done([](const Bus& b) { FBPPixelBinningProtocol().resetDefaultPixelBinningFactor(b); }),
         0x00110295,
         {},
         "done",
         ENABLE_REJECTED},
        {"cooler on",
         done([](const Bus& b) { FBPThermoElectricProtocol().setTECEnable(b, true); }),
         0x00420010,
         {1},
         "done",
         ENABLE_REJECTED},
        {"cooler set point",
         done([](const Bus& b) { FBPThermoElectricProtocol().setTECSetPoint(b, -15.5); }),
         0x00420011, f32(-15.5f), "done", SETPOINT_REJECTED},
        {"boxcar width",
         done([](const Bus& b) { FBPSpectrumProcessingProtocol().writeBoxcarWidth(b, 5); }),
         0x00121010,
         {5},
         "done",
         SETPOINT_REJECTED},
        {"scans to average",
         done([](const Bus& b) { FBPSpectrumProcessingProtocol().writeScansToAverage(b, 300); }),
         0x00120010,
         {0x2C, 0x01},
         "done",
         SETPOINT_REJECTED},
        {"buffer clear",
         done([](const Bus& b) { FBPDataBufferProtocol().clearBuffer(b, 0); }),
         0x00100830,
         {},
         "done",
         "throws: Device rejected buffer clear command.  Is it supported in this hardware?"},
        {"buffer capacity",
         done([](const Bus& b) { FBPDataBufferProtocol().setBufferCapacity(b, 0, 50); }),
         0x00100832,
         {50, 0, 0, 0},
         "done",
         "throws: Device refused the buffer capacity command."},
        {"strobe period",
         flag([](const Bus& b) {
             // 2500 is 0x09C4. Strobe operations report a refusal as false rather than by
             // throwing.
             return FBPContinuousStrobeProtocol().setContinuousStrobePeriodMicroseconds(b, 0, 2500);
         }),
         0x00310010,
         {0xC4, 0x09, 0, 0},
         "true",
         "false"},
        {"strobe on",
         flag([](const Bus& b) {
             return FBPContinuousStrobeProtocol().setContinuousStrobeEnable(b, 0, true);
         }),
         0x00310011,
         {1},
         "true",
         "false"},
        {"shutter closed",
         flag([](const Bus& b) { return FBPShutterProtocol().setShutterOpen(b, false); }),
         0x00110610,
         {0},
         "true",
         "false"},
        {"collection area",
         done([](const Bus& b) { FBPIrradCalProtocol(1024).writeCollectionArea(b, 0.25); }),
         0x00182013, f32(0.25f), "done", "throws: Device refused the collection area command."},
        {"irradiance calibration",
         flag([](const Bus& b) { return FBPIrradCalProtocol(1024).writeIrradCal(b, {0.5f}) == 1; }),
         0x00182011, f32(0.5f), "true",
         "throws: Device refused the irradiance calibration command."},
        {"light source on",
         done([](const Bus& b) {
             // Module and source come first, then the enable byte.
             FBPLightSourceProtocol_Ventana().setLightSourceEnable(b, 0, 0, true);
         }),
         0x00810031,
         {0, 0, 1},
         "done",
         "throws: Device refused the light source enable command."},
        {"light source intensity",
         done([](const Bus& b) {
             // Module 0, source 0, then 0.5f as four little-endian bytes.
             FBPLightSourceProtocol_Ventana().setLightSourceIntensity(b, 0, 0, 0.5);
         }),
         0x00810051,
         {0, 0, 0, 0, 0, 0x3F},
         "done",
         "throws: Device refused the light source intensity command."},
    };
    // clang-format on
}

TEST(FBPCommandProtocols, SendTheirCommandAndReportTheAcknowledgement) {
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.name);
        ScriptedBus bus;
        // One acknowledgement is queued per case. A fresh bus per row keeps replies and recorded
        // messages from carrying over between rows.
        bus.helper().reply(fbp::message(c.type, ACK));
        EXPECT_EQ(outcome([&] { return c.run(bus); }), c.acknowledged);
        // Exactly one message must go out, built with the acknowledgement flag.
        EXPECT_EQ(bus.helper().sent(), std::vector<Bytes>{commandOf(c.type, c.data)});
    }
}

TEST(FBPCommandProtocols, ARefusalIsReportedAsTheOperationSays) {
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.name);
        ScriptedBus bus;
        // The same rows against a refusal; whether that throws or returns false is fixed per row.
        bus.helper().reply(fbp::message(c.type, NACK));
        EXPECT_EQ(outcome([&] { return c.run(bus); }), c.refused);
    }
}

TEST(FBPContinuousStrobeProtocol, KeepsItsCommandsAcrossCalls) {
    FBPContinuousStrobeProtocol strobe;
    ScriptedBus bus;
    // Two replies for two calls, both made through one protocol object.
    for (int i = 0; i < 2; ++i) bus.helper().reply(fbp::message(0x00310010, ACK));
    EXPECT_TRUE(strobe.setContinuousStrobePeriodMicroseconds(bus, 0, 1));
    EXPECT_TRUE(strobe.setContinuousStrobePeriodMicroseconds(bus, 0, 0x01020304));
    // The second request carries the new period, 0x01020304 as 04 03 02 01, not the first call's
    // value of 1.
    EXPECT_EQ(bus.helper().sent()[1], commandOf(0x00310010, {4, 3, 2, 1}));
}

TEST(FBPIrradCalProtocol, WritesAtMostOneValuePerPixel) {
    struct Case {
        std::size_t given;
        int sent;
    };
    // FBPIrradCalProtocol(1024) caps the write at 1024 values. 2000 given are cut to 1024, 10 go
    // out as given, and exactly 1024 all go.
    for (const Case c : {Case{2000, 1024}, Case{10, 10}, Case{1024, 1024}}) {
        SCOPED_TRACE(c.given);
        std::vector<float> values(c.given);
        // The values 0, 0.5, 1 and so on differ from one another, so a dropped or reordered value
        // changes the bytes.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * static_cast<float>(i);
        Bytes expected;
        for (int i = 0; i < c.sent; ++i) {
            const Bytes value = f32(values[static_cast<std::size_t>(i)]);
            expected.insert(expected.end(), value.begin(), value.end());
        }
        ScriptedBus bus;
        bus.helper().reply(fbp::message(0x00182011, ACK));
        // The returned count must equal the number of values actually sent.
        EXPECT_EQ(FBPIrradCalProtocol(1024).writeIrradCal(bus, values), c.sent);
        EXPECT_EQ(bus.helper().sent(), std::vector<Bytes>{commandOf(0x00182011, expected)});
    }
}

// Operations that must refuse their indices before anything reaches the bus.
TEST(FBPIndexedProtocols, CheckTheirIndicesBeforeAnyTraffic) {
    using Light = FBPLightSourceProtocol_Ventana;
    struct Case {
        const char* name;
        Action run;
        std::string result;
    };
    // Turns a numeric read into its std::to_string text, so a double prints with six decimals, as
    // in "0.000000".
    auto value = [](auto read) {
        return Action([read](const Bus& b) { return std::to_string(read(b)); });
    };
    // Rows expecting a plain value are answered without any traffic. Buffer 0's minimum is 1, the
    // single source has an enable, and its intensity spans 0 to 1.
    const Case cases[] = {
        {"strobe period of generator 1", flag([](const Bus& b) {
             return FBPContinuousStrobeProtocol().setContinuousStrobePeriodMicroseconds(b, 1, 10);
         }),
         ONE_STROBE},
        {"strobe enable of generator 1", flag([](const Bus& b) {
             return FBPContinuousStrobeProtocol().setContinuousStrobeEnable(b, 1, true);
         }),
         ONE_STROBE},
        {"buffer clear", done([](const Bus& b) { FBPDataBufferProtocol().clearBuffer(b, 1); }),
         ONE_BUFFER},
        {"buffer elements",
         value([](const Bus& b) { return FBPDataBufferProtocol().getNumberOfElements(b, 1); }),
         ONE_BUFFER},
        {"buffer capacity",
         value([](const Bus& b) { return FBPDataBufferProtocol().getBufferCapacity(b, 1); }),
         ONE_BUFFER},
        {"buffer minimum",
         value([](const Bus& b) { return FBPDataBufferProtocol().getBufferCapacityMinimum(b, 1); }),
         ONE_BUFFER},
        {"buffer minimum of buffer 0",
         value([](const Bus& b) { return FBPDataBufferProtocol().getBufferCapacityMinimum(b, 0); }),
         "1"},
        {"buffer maximum",
         value([](const Bus& b) { return FBPDataBufferProtocol().getBufferCapacityMaximum(b, 2); }),
         ONE_BUFFER},
        {"buffer capacity set",
         done([](const Bus& b) { FBPDataBufferProtocol().setBufferCapacity(b, 255, 5); }),
         ONE_BUFFER},
        {"enabled, module 1",
         flag([](const Bus& b) { return Light().isLightSourceEnabled(b, 1, 0); }), BAD_MODULE},
        {"enabled, module -1",
         flag([](const Bus& b) { return Light().isLightSourceEnabled(b, -1, 0); }), BAD_MODULE},
        {"enabled, source 1",
         flag([](const Bus& b) { return Light().isLightSourceEnabled(b, 0, 1); }), BAD_SOURCE},
        {"enable, source -1",
         done([](const Bus& b) { Light().setLightSourceEnable(b, 0, -1, true); }), BAD_SOURCE},
        {"intensity, module 1",
         value([](const Bus& b) { return Light().getLightSourceIntensity(b, 1, 0); }), BAD_MODULE},
        {"intensity set, source 1",
         done([](const Bus& b) { Light().setLightSourceIntensity(b, 0, 1, 0.5); }), BAD_SOURCE},
        {"has enable", flag([](const Bus& b) { return Light().hasLightSourceEnable(b, 0, 0); }),
         "true"},
        {"has enable, module 1",
         flag([](const Bus& b) { return Light().hasLightSourceEnable(b, 1, 0); }), BAD_MODULE},
        {"has variable intensity, source 1",
         flag([](const Bus& b) { return Light().hasVariableIntensity(b, 0, 1); }), BAD_SOURCE},
        {"intensity minimum",
         value([](const Bus& b) { return Light().getLightSourceIntensityMinimum(b, 0, 0); }),
         "0.000000"},
        {"intensity maximum",
         value([](const Bus& b) { return Light().getLightSourceIntensityMaximum(b, 0, 0); }),
         "1.000000"},
        {"intensity maximum, module 2",
         value([](const Bus& b) { return Light().getLightSourceIntensityMaximum(b, 2, 0); }),
         BAD_MODULE},
        {"intensity minimum, source 3",
         value([](const Bus& b) { return Light().getLightSourceIntensityMinimum(b, 0, 3); }),
         BAD_SOURCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBus bus;
        EXPECT_EQ(outcome([&] { return c.run(bus); }), c.result);
        // No operation may reach the helper, whether the row threw or answered.
        EXPECT_TRUE(bus.helper().operations().empty());
    }
}

TEST(FBPLightSourceProtocol_Ventana, HasOneModuleWithOneSourceAndNormalisedIntensity) {
    FBPLightSourceProtocol_Ventana ventana;
    EXPECT_EQ(ventana.getModuleCount(), 1);
    // An out-of-range module index gives a count of 0 here, instead of the index exception the
    // other operations throw.
    EXPECT_EQ(ventana.getLightSourceCount(0), 1);
    EXPECT_EQ(ventana.getLightSourceCount(1), 0);
    EXPECT_EQ(ventana.getProtocol().getID(), 2000);
    // Features reach the intensity operations by a run-time type test.
    LightSourceProtocolInterface& asLightSource = ventana;
    EXPECT_NE(dynamic_cast<LightSourceProtocolInterface_NormalizedIntensity*>(&asLightSource),
              nullptr);
}

}  // namespace
}  // namespace spectro::test
