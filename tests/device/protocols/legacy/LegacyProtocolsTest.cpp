/*
 * Checks the legacy protocol objects that sit on a bus: the spectrometer protocol, which runs the
 * five exchanges it keeps, and the EEPROM, FPGA register, cooler and irradiance calibration
 * protocols. Every test drives them through a ScriptedBus, whose helper records the buffers sent
 * and returns queued replies. A bus built with withoutHelpers makes each call fail with the
 * mismatch message, before any byte goes out or any setting is stored. One test checks that
 * storing a raw frame and decoding it later gives the same values as a single formatted read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>

#include "device/common/Exceptions.h"
#include "device/protocols/SpectrometerTriggerMode.h"
#include "device/protocols/legacy/LegacyFeatureProtocols.h"
#include "device/protocols/legacy/LegacySpectrometerProtocol.h"
#include "device/support/MessageOf.h"
#include "device/support/Scripted.h"

namespace spectro::test {
namespace {

using namespace legacyProtocol;

// This is the exact text every protocol here reports when the bus offers no helper for it, and the
// tests compare it verbatim.
const char* const MISMATCH = "Failed to find a helper to bridge given protocol and bus.";

// An HR2000+ implementation; `integration` watches the kept integration time exchange.
std::unique_ptr<LegacySpectrometerProtocol> hr2000Plus(IntegrationTimeExchange** integration) {
    // A base of 1 means the micros passed in are sent without scaling.
    auto time = std::make_unique<IntegrationTimeExchange>(1);
    // The raw pointer is taken before the move and stays usable as long as the protocol owns the
    // exchange.
    if (integration != nullptr) *integration = time.get();
    // The arguments run in this order: integration time, request, raw read, formatted read,
    // trigger mode. A 4097-byte frame holds 2048 two-byte words plus one trailing byte.
    return std::make_unique<LegacySpectrometerProtocol>(
        std::move(time), std::make_unique<RequestSpectrumExchange>(),
        std::make_unique<ReadSpectrumExchange>(4097, 2048),
        std::make_unique<HRFPGASpectrumExchange>(4097, 2048),
        std::make_unique<TriggerModeExchange>());
}

TEST(LegacySpectrometerProtocol, RunsItsKeptExchanges) {
    auto protocol = hr2000Plus(nullptr);
    // The protocol ID matches the hint the setting exchanges carry.
    EXPECT_EQ(protocol->getProtocol().getID(), 1000);
    ScriptedBus bus;
    protocol->requestSpectrum(bus);
    protocol->setIntegrationTimeMicros(bus, 10000);
    protocol->setTriggerMode(bus, SpectrometerTriggerMode(1));
    // Each call sends exactly one buffer, in the order the calls were made.
    EXPECT_EQ(bus.helper().sent(),
              (std::vector<Bytes>{{0x09}, {0x02, 0x10, 0x27, 0, 0}, {0x0A, 0x01, 0x00}}));

    Bytes frame(4097, 0x20);  // every word 0 once the XOR is taken out
    // The last byte carries the 0x69 sync byte the formatted read checks.
    frame[4096] = 0x69;
    frame[0] = 0x05;
    frame[4095] = 0xDF;
    bus.helper().reply(frame);
    const auto spectrum = protocol->readFormattedSpectrum(bus);
    ASSERT_TRUE(spectrum.has_value());
    ASSERT_EQ(spectrum->size(), 2048u);
    EXPECT_EQ((*spectrum)[0], 0x0005);  // low byte 0x05, high byte 0x20 ^ 0x20
    EXPECT_EQ((*spectrum)[1], 0x0020);
    EXPECT_EQ((*spectrum)[2047], 0xFF20);  // low byte 0x20, high byte 0xDF ^ 0x20

    bus.helper().reply(frame);
    // The unformatted read returns the frame untouched, trailing byte included.
    EXPECT_EQ(protocol->readUnformattedSpectrum(bus), frame);
}

TEST(LegacySpectrometerProtocol, NothingIsStoredOrSentWithoutAHelper) {
    IntegrationTimeExchange* integration = nullptr;
    auto protocol = hr2000Plus(&integration);
    auto bus = ScriptedBus::withoutHelpers();
    // The setter throws before it stores anything.
    EXPECT_THROW(protocol->setIntegrationTimeMicros(*bus, 5000), ProtocolBusMismatchException);
    // 100000 is still the default, which shows the failed call changed nothing.
    EXPECT_EQ(integration->getIntegrationTime(), 100000u);
    const std::vector<std::function<void()>> calls{
        [&] { protocol->requestSpectrum(*bus); },
        [&] { protocol->readFormattedSpectrum(*bus); },
        [&] { protocol->readUnformattedSpectrum(*bus); },
        [&] { protocol->setTriggerMode(*bus, SpectrometerTriggerMode(0)); },
    };
    // Each of these calls fails with the same mismatch message.
    for (const auto& call : calls) EXPECT_EQ(messageOf(call), MISMATCH);
}

// A feature stand-in whose scale moves every value that the gain adjustment touches.
class FixedGain : public GainAdjustmentSource {
  public:
    // 64000 / 61234 is not 1, so a gain-adjusting format would give different values if it skipped
    // or reordered the scaling.
    int getMaximumIntensity() const override { return 64000; }
    int getSaturationLevel() override { return 61234; }
};

// A frame whose words all differ, ended by `last`.
Bytes variedFrame(std::size_t length, std::uint8_t last) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 256 * 11 + 5);
    // The last byte is set by the caller so a test can make the sync byte right or wrong.
    bytes.back() = last;
    return bytes;
}

TEST(LegacySpectrometerProtocol, ABurstFrameDecodesToTheValuesOfTheFormattedRead) {
    FixedGain gain;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ReadSpectrumExchange>()> make;
        bool hasSyncByte;
    };
    // hasSyncByte is false only for the two formats that have no trailing sync byte.
    const Case cases[] = {
        {"Legacy2K", [] { return std::make_unique<Legacy2KSpectrumExchange>(4097, 2048); }, true},
        {"HRFPGA", [] { return std::make_unique<HRFPGASpectrumExchange>(7681, 3648); }, true},
        {"FPGA", [] { return std::make_unique<FPGASpectrumExchange>(4609, 2080); }, true},
        {"QE", [] { return std::make_unique<QESpectrumExchange>(2561, 1044); }, true},
        {"USBFPGA", [&] { return std::make_unique<USBFPGASpectrumExchange>(4097, 2048, &gain); },
         true},
        {"NIRQuest", [&] { return std::make_unique<NIRQuestSpectrumExchange>(1025, 512, &gain); },
         true},
        {"MayaPro", [&] { return std::make_unique<MayaProSpectrumExchange>(4609, 2068, &gain); },
         true},
        {"Jaz", [&] { return std::make_unique<JazSpectrumExchange>(4096, 2048, &gain); }, false},
        {"FlameNIR", [&] { return std::make_unique<FlameNIRSpectrumExchange>(256, 128, &gain); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ReadSpectrumExchange> formatted = c.make();
        const std::uint32_t length = formatted->getLength();
        const std::uint32_t pixels = formatted->getPixelCount();
        // The raw read gets the same length and pixel count as the formatted exchange, so the
        // stored frame is exactly one formatted frame.
        LegacySpectrometerProtocol protocol(std::make_unique<IntegrationTimeExchange>(1),
                                            std::make_unique<RequestSpectrumExchange>(),
                                            std::make_unique<ReadSpectrumExchange>(length, pixels),
                                            std::move(formatted),
                                            std::make_unique<TriggerModeExchange>());
        const FrameFormat format = protocol.spectrumFrameFormat();
        EXPECT_EQ(format.frameBytes, length);
        // The frame format takes its byte count and value count from the formatted exchange.
        EXPECT_EQ(format.valuesPerFrame, static_cast<std::int32_t>(pixels));

        const Bytes frame = variedFrame(length, 0x69);
        ScriptedBus bus;
        bus.helper().reply(frame);
        const std::optional<std::vector<double>> single = protocol.readFormattedSpectrum(bus);
        ASSERT_TRUE(single.has_value());
        ASSERT_EQ(single->size(), pixels);

        bus.helper().reply(frame);
        Bytes stored(length, 0);
        // The frame is stored raw and decoded in a separate step, which should give the same
        // values as the single read above.
        protocol.readSpectrumFrameInto(bus, stored);
        EXPECT_EQ(stored, frame);
        std::vector<double> values(pixels, -1.0);
        EXPECT_TRUE(protocol.decodeSpectrumFrame(stored, values));
        EXPECT_EQ(values, *single);

        // Without its sync byte a frame is out of step, but its values are decoded all the same.
        Bytes unsynced = frame;
        unsynced.back() = 0x00;
        std::fill(values.begin(), values.end(), -1.0);
        // For formats with a sync byte, a wrong trailing byte makes decode return false while it
        // still fills the values. Formats without a sync byte have nothing to check and return
        // true.
        EXPECT_EQ(protocol.decodeSpectrumFrame(unsynced, values), !c.hasSyncByte);
        if (c.hasSyncByte) {
            EXPECT_EQ(values, *single);
        }
    }
}

TEST(LegacyEEPROMProtocol, ReturnsTheFifteenContentBytes) {
    LegacyEEPROMProtocol protocol;
    ScriptedBus bus;
    // The reply starts with two header bytes, and the 15 bytes after them are returned as the
    // slot's contents.
    Bytes reply{0x05, 0x00, 'H', 'R', '+', 'C', '1', '8', '3', '4'};
    reply.resize(17, 0);
    bus.helper().reply(reply);
    const auto contents = protocol.readEEPROMSlot(bus, 0);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(*contents, Bytes(reply.begin() + 2, reply.end()));
    EXPECT_EQ(bus.helper().sent(), std::vector<Bytes>{(Bytes{0x05, 0x00})});

    // Each call consumes one queued reply, so this 16-byte reply is the one the next read gets.
    bus.helper().reply(Bytes(16, 0x31));  // one byte short
    EXPECT_EQ(messageOf([&] { protocol.readEEPROMSlot(bus, 0); }),
              "Expected Transfer::transfer to produce a non-null result containing raw EEPROM "
              "data.  Without this data, it is not possible to generate a valid EEPROM slot "
              "value.");
    // The write returns the number of content bytes given: 4.
    EXPECT_EQ(protocol.writeEEPROMSlot(bus, 17, Bytes{1, 2, 3, 4}), 4);
}

TEST(FPGARegisterProtocol, ReadsTheValueLowByteFirst) {
    FPGARegisterProtocol protocol;
    ScriptedBus bus;
    // The reply echoes opcode 0x6B, then the value low byte first: 34 12 gives 0x1234.
    bus.helper().reply({0x6B, 0x34, 0x12});
    EXPECT_EQ(protocol.readRegister(bus, 0x04), 0x1234);
    EXPECT_EQ(bus.helper().sent(), std::vector<Bytes>{(Bytes{0x6B, 0x04})});
    // A two-byte reply is too short. A reply is queued again for the message check because the
    // first call consumed its own.
    bus.helper().reply({0x6B, 0x34});
    EXPECT_THROW(protocol.readRegister(bus, 0x04), ProtocolException);
    bus.helper().reply({0x6B, 0x34});
    EXPECT_EQ(messageOf([&] { protocol.readRegister(bus, 0x04); }),
              "Expected 3 bytes from FPGARegisterReadExchange");
    protocol.writeRegister(bus, 0x38, 0xABCD);
    // A register write sends opcode 0x6A, the register, then the value low byte first: 0xABCD
    // gives CD AB.
    EXPECT_EQ(bus.helper().sent().back(), (Bytes{0x6A, 0x38, 0xCD, 0xAB}));
}

TEST(LegacyTECProtocol, CoolerCommands) {
    LegacyTECProtocol protocol;
    ScriptedBus bus;
    protocol.setTECEnable(bus, true);
    protocol.setTECSetPoint(bus, -5.55);
    bus.helper().reply({0xF6, 0xFF});
    // The little-endian word 0xFFF6 is -10 tenths, so the reading is -1.0 degrees.
    EXPECT_EQ(protocol.readTECTemperature(bus), -1.0);
    EXPECT_EQ(bus.helper().sent(),
              (std::vector<Bytes>{{0x71, 0x01, 0x00}, {0x73, 0xC9, 0xFF}, {0x72}}));
    auto noHelpers = ScriptedBus::withoutHelpers();
    // Reads and writes both fail the helper lookup on a bus without helpers.
    EXPECT_EQ(messageOf([&] { protocol.readTECTemperature(*noHelpers); }), MISMATCH);
    EXPECT_EQ(messageOf([&] { protocol.setTECEnable(*noHelpers, false); }), MISMATCH);
}

TEST(LegacyIrradCalProtocol, ValuesAreBigEndianWords) {
    // With 2 pixels, only the first 8 bytes of the 60-byte chunk hold values, and the 0xEE filler
    // after them is ignored.
    LegacyIrradCalProtocol protocol(2);
    ScriptedBus bus;
    Bytes reply(60, 0xEE);
    const auto one = std::bit_cast<std::uint32_t>(1.5f);
    const auto two = std::bit_cast<std::uint32_t>(-2.25f);
    for (int b = 0; b < 4; ++b) {
        // Shifting by 24 - 8 * b writes each float's bits most significant byte first.
        reply[b] = static_cast<std::uint8_t>(one >> (24 - 8 * b));
        reply[4 + b] = static_cast<std::uint8_t>(two >> (24 - 8 * b));
    }
    bus.helper().reply(reply);
    EXPECT_EQ(protocol.readIrradCal(bus), (std::vector<float>{1.5f, -2.25f}));
    EXPECT_EQ(bus.helper().sent(), std::vector<Bytes>{(Bytes{0x6D, 0x00, 0x00})});

    // A 30-byte reply is shorter than the 60-byte chunk, so the read throws.
    bus.helper().reply(Bytes(30, 0));
    EXPECT_EQ(messageOf([&] { protocol.readIrradCal(bus); }),
              "Expected Transfer::transfer to produce a non-null result containing calibration "
              "data.  Without this data, it is not possible to generate a calibration array.");
}

TEST(LegacyIrradCalProtocol, WritesAtMostItsPixelCountAndPausesAfterEveryChunk) {
    std::vector<std::chrono::milliseconds> pauses;
    // The pause callback records each delay instead of waiting.
    LegacyIrradCalProtocol protocol(2048,
                                    [&](std::chrono::milliseconds d) { pauses.push_back(d); });
    ScriptedBus bus;
    // The 3000 values are cut to the 2048 pixels, which fill ceil(2048 / 15) = 137 chunks, each
    // followed by a 200 ms pause.
    EXPECT_EQ(protocol.writeIrradCal(bus, std::vector<float>(3000, 1.0f)), 2048);
    const auto sent = bus.helper().sent();
    ASSERT_EQ(sent.size(), 137u);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(137, std::chrono::milliseconds(200)));
    // Chunk 1 is at offset 60, and 1.0f is 0x3F800000, sent as 3F 80 00 00.
    EXPECT_EQ(Bytes(sent[1].begin(), sent[1].begin() + 7), (Bytes{0x6E, 60, 0, 0x3F, 0x80, 0, 0}));
    // The last chunk holds 2048 - 136 * 15 = 8 values; the rest of its 63 bytes are zero.
    EXPECT_EQ(sent[136][3 + 4 * 7], 0x3F);
    EXPECT_EQ(Bytes(sent[136].begin() + 3 + 4 * 8, sent[136].end()), Bytes(28, 0));

    // An empty write sends nothing and returns 0, so the sent count stays at 137.
    EXPECT_EQ(protocol.writeIrradCal(bus, {}), 0);
    EXPECT_EQ(bus.helper().sent().size(), 137u);
}

TEST(LegacyIrradCalProtocol, WriteWithoutAHelperIsAMismatchWhateverTheNumberOfValues) {
    LegacyIrradCalProtocol protocol(2048, [](std::chrono::milliseconds) {});
    auto noHelpers = ScriptedBus::withoutHelpers();
    // The count never changes the outcome, because the helper lookup fails before the values are
    // looked at, even when there are none.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3000}}) {
        SCOPED_TRACE(count);
        try {
            protocol.writeIrradCal(*noHelpers, std::vector<float>(count, 1.0f));
            ADD_FAILURE() << "nothing thrown";
        } catch (const ProtocolBusMismatchException& e) {
            EXPECT_STREQ(e.what(), MISMATCH);
        }
    }
}

TEST(LegacyIrradCalProtocol, HasNoCollectionArea) {
    LegacyIrradCalProtocol protocol(2048);
    ScriptedBus bus;
    // hasCollectionArea reports false, and both the read and the write throw with their own
    // message.
    EXPECT_FALSE(protocol.hasCollectionArea(bus));
    EXPECT_EQ(messageOf([&] { protocol.readCollectionArea(bus); }),
              "Legacy protocol does not support reading collection area.");
    EXPECT_EQ(messageOf([&] { protocol.writeCollectionArea(bus, 1.0); }),
              "Legacy protocol does not support writing collection area.");
    auto noHelpers = ScriptedBus::withoutHelpers();
    EXPECT_EQ(messageOf([&] { protocol.readIrradCal(*noHelpers); }), MISMATCH);
    EXPECT_EQ(messageOf([&] { protocol.writeIrradCal(*noHelpers, {1.0f}); }), MISMATCH);
}

}  // namespace
}  // namespace spectro::test
