/*
 * Checks the spectrum exchanges of the framed binary protocol against a scripted bus. Requests
 * send one bare message. Reads ask for the whole framed message in one receive and decode its data
 * as 16-bit pixels, gain-scaled doubles, 32-bit pixels after 32 bytes of metadata, or raw bytes. A
 * burst path stores a frame and decodes it later. A read's length is its data plus 64 bytes, for
 * example 2 * 1024 + 64 = 2112. Failures are compared by the text of the ProtocolException they
 * throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "device/protocols/fbp/FBPSpectrumExchanges.h"
#include "device/protocols/fbp/FBPWire.h"
#include "device/support/MessageOf.h"

namespace spectro::test {
namespace {

using namespace framedBinaryProtocol;
using namespace fbp;

// The message types of the two spectrum formats; 0x00101000 is 1052672 in decimal, the number the
// wrong-type error below reports.
constexpr std::uint32_t SPECTRUM = 0x00101000;
constexpr std::uint32_t SPECTRUM32 = 0x00100928;

// A gain source with full scale 65535 and saturation level 50000, so a gain read scales by 65535 /
// 50000, as the 40000 to 52428 result below shows.
class Source : public GainAdjustmentSource {
  public:
    int getMaximumIntensity() const override { return 65535; }
    int getSaturationLevel() override { return 50000; }
};

// Packs pixel values with appendU16, in the byte order the 16-bit reads decode them back from.
Bytes u16Pixels(const std::vector<std::uint16_t>& values) {
    Bytes bytes;
    for (std::uint16_t v : values) appendU16(bytes, v);
    return bytes;
}

// A spectrum message whose data is `data`, in the payload as a device sends it.
Bytes spectrum(std::uint32_t type, const Bytes& data) { return fbp::message(type, 0, {}, data); }

// Unwraps a result as the expected vector type; a wrong or null result fails the test and yields
// an empty vector, so the comparison that follows still runs.
template <class Vector>
std::vector<typename Vector::value_type> valuesOf(const std::unique_ptr<Data>& result) {
    auto* vector = dynamic_cast<Vector*>(result.get());
    EXPECT_NE(vector, nullptr);
    return vector == nullptr ? std::vector<typename Vector::value_type>{} : vector->getValues();
}

// Runs an exchange against one scripted reply. When asked is given, it receives the length of the
// first operation, which for the read exchanges is the receive, so tests can check how many bytes
// were requested.
std::unique_ptr<Data> run(Transfer& exchange, const Bytes& reply, std::uint32_t* asked = nullptr) {
    ScriptedTransferHelper helper;
    helper.reply(reply);
    std::unique_ptr<Data> result = exchange.transfer(helper);
    if (asked != nullptr) *asked = helper.operations().at(0).length;
    return result;
}

// Both request kinds return no data, send exactly one message of their own type with flags 0 and
// no data, and carry one spectrum hint, ID 1001.
TEST(FBPSpectrumExchanges, RequestsAreOneMessageOnTheSpectrumHint) {
    FBPRequestSpectrumExchange sixteen;
    FBPRequestBufferedSpectrum32AndMetadataExchange thirtyTwo;
    for (auto [request, type] :
         {std::pair<Transfer*, std::uint32_t>{&sixteen, SPECTRUM}, {&thirtyTwo, SPECTRUM32}}) {
        SCOPED_TRACE(type);
        ScriptedTransferHelper helper;
        EXPECT_EQ(request->transfer(helper), nullptr);
        EXPECT_EQ(helper.sent(), std::vector<Bytes>{fbp::message(type, 0)});
        ASSERT_EQ(request->getHints().size(), 1u);
        EXPECT_EQ(request->getHints()[0]->getHintID(), 1001);
        EXPECT_EQ(request->getHints()[0]->getDescription(), "FBPSpectrum transfer");
    }
}

TEST(FBPSpectrumExchanges, ReadsAskForTheirWholeMessageInOneReceive) {
    struct Case {
        const char* name;
        std::unique_ptr<Transfer> exchange;
        std::uint32_t length;
        Bytes reply;
    };
    // Each read asks for its whole length in a single receive: 16-bit is 2 * 1024 + 64 = 2112, and
    // 32-bit is 4 * 1044 + 32 bytes of metadata + 64 = 4272.
    Case cases[] = {
        {"16-bit", std::make_unique<FBPReadRawSpectrumExchange>(2112, 1024), 2112,
         spectrum(SPECTRUM, Bytes(2048, 0))},
        {"32-bit", std::make_unique<FBPReadRawSpectrum32AndMetadataExchange>(1044), 4272,
         spectrum(SPECTRUM32, Bytes(4208, 0))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.exchange->getLength(), c.length);
        EXPECT_EQ(c.exchange->getHints().at(0)->getHintID(), 1001);
        std::uint32_t asked = 0;
        EXPECT_NE(run(*c.exchange, c.reply, &asked), nullptr);
        EXPECT_EQ(asked, c.length);
    }
    FBPReadRawSpectrumExchange binned(2112, 1024);
    // After resize(576, 256) the read reports 256 pixels and asks for 576 = 2 * 256 + 64 bytes;
    // the raw result is the 512 data bytes unchanged.
    binned.resize(576, 256);
    EXPECT_EQ(binned.getNumberOfPixels(), 256u);
    std::uint32_t asked = 0;
    EXPECT_EQ(valuesOf<ByteVector>(run(binned, spectrum(SPECTRUM, counting(512)), &asked)),
              counting(512));
    EXPECT_EQ(asked, 576u);
}

TEST(FBPSpectrumExchanges, SixteenBitPixelsComeFromTheMessageData) {
    const Bytes data = u16Pixels({0x0102, 0xFFFF, 0, 40000});
    // 72 = 2 * 4 + 64: the 64-byte frame plus four 16-bit pixels.
    FBPReadSpectrumExchange exchange(72, 4);
    EXPECT_EQ(valuesOf<UShortVector>(run(exchange, spectrum(SPECTRUM, data))),
              (std::vector<std::uint16_t>{0x0102, 0xFFFF, 0, 40000}));
    // Type and flags are not examined; data in the header counts as well.
    FBPReadSpectrumExchange small(64, 2);
    // Here the four data bytes travel as immediate data, so the 64-byte read holds the whole
    // message.
    EXPECT_EQ(valuesOf<UShortVector>(run(small, fbp::message(0x1234, 0x0008, u16Pixels({7, 9})))),
              (std::vector<std::uint16_t>{7, 9}));
    // More data than the pixels: the raw read hands back all of it.
    FBPReadRawSpectrumExchange raw(2 * 8 + 64 + 10, 8);
    // A 90-byte read leaves room for 26 data bytes; all 26 come back, not just the 16 that eight
    // pixels need.
    EXPECT_EQ(valuesOf<ByteVector>(run(raw, spectrum(SPECTRUM, counting(26)))), counting(26));
}

TEST(FBPSpectrumExchanges, GainRescalesToTheSaturationLevel) {
    Source source;
    // With a source, each pixel is scaled by 65535 / 50000 and capped at 65535: 40000 gives 52428,
    // 60000 would give 78642 and is held at 65535, and 0 stays 0.
    FBPReadSpectrumWithGainExchange exchange(70, 3, &source);
    EXPECT_EQ(
        valuesOf<DoubleVector>(run(exchange, spectrum(SPECTRUM, u16Pixels({40000, 60000, 0})))),
        (std::vector<double>{52428.0, 65535.0, 0.0}));
    // Without a source the read returns the pixels as 16-bit values, unscaled, as an UShortVector
    // instead of doubles.
    FBPReadSpectrumWithGainExchange withoutSource(70, 3, nullptr);
    EXPECT_EQ(valuesOf<UShortVector>(
                  run(withoutSource, spectrum(SPECTRUM, u16Pixels({40000, 60000, 1})))),
              (std::vector<std::uint16_t>{40000, 60000, 1}));
}

TEST(FBPSpectrumExchanges, ThirtyTwoBitPixelsFollowTheMetadata) {
    Bytes data(32, 0xAB);  // metadata, not interpreted
    for (std::uint32_t v : {0x01020304u, 0xFFFFFFFFu, 5u}) appendU32(data, v);
    // The read skips the 32 metadata bytes and decodes the next twelve as three pixels; the raw
    // read below returns all 44 data bytes, metadata included.
    FBPReadSpectrum32AndMetadataExchange exchange(3);
    EXPECT_EQ(valuesOf<U32Vector>(run(exchange, spectrum(SPECTRUM32, data))),
              (std::vector<std::uint32_t>{0x01020304u, 0xFFFFFFFFu, 5u}));
    FBPReadRawSpectrum32AndMetadataExchange raw(3);
    EXPECT_EQ(valuesOf<ByteVector>(run(raw, spectrum(SPECTRUM32, data))), data);
}

TEST(FBPSpectrumExchanges, BrokenSpectrumMessagesThrow) {
    const char* parse = "Failed to parse message transferred from device";
    const char* notEnough = "Spectrum response does not have enough data.";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Transfer>()> make;
        Bytes reply;
        std::string message;
    };
    // Eight 16-bit pixels need 16 data bytes in an 80-byte read; the 32-bit read with four pixels
    // needs 32 + 16 = 48 data bytes.
    const auto sixteen = [] { return std::make_unique<FBPReadSpectrumExchange>(2 * 8 + 64, 8); };
    const auto raw = [] { return std::make_unique<FBPReadRawSpectrumExchange>(2 * 8 + 64, 8); };
    const auto gain = [] {
        return std::make_unique<FBPReadSpectrumWithGainExchange>(2 * 8 + 64, 8, nullptr);
    };
    const auto wide = [] { return std::make_unique<FBPReadSpectrum32AndMetadataExchange>(4); };
    // A zeroed last byte breaks the footer and a zeroed first byte breaks the header; both fail to
    // parse rather than report missing data.
    Bytes badFooter = spectrum(SPECTRUM, counting(16));
    badFooter.back() = 0;
    Bytes badHeader = spectrum(SPECTRUM, counting(16));
    badHeader[0] = 0;
    // 18 data bytes make an 82-byte message, two bytes more than the 80-byte read takes, so the
    // footer never arrives.
    const Bytes longer = spectrum(SPECTRUM, counting(18));
    // Whole, this message is 112 bytes; the cut-off case below keeps only the first 60, less than
    // the 64-byte frame.
    const Bytes wideWhole = spectrum(SPECTRUM32, Bytes(48, 0));
    const Case cases[] = {
        {"two bytes short", sixteen, spectrum(SPECTRUM, counting(14)), notEnough},
        {"two bytes short, raw", raw, spectrum(SPECTRUM, counting(14)), notEnough},
        {"two bytes short, gain", gain, spectrum(SPECTRUM, counting(14)), notEnough},
        {"wrong footer", sixteen, badFooter, parse},
        {"wrong header", raw, badHeader, parse},
        // The message is longer than the read: cut off, it is not parsed past the bytes received.
        {"longer than the read", sixteen, longer, parse},
        {"nothing arrives", sixteen, Bytes{}, parse},
        {"32-bit of the 16-bit type", wide, spectrum(SPECTRUM, Bytes(48, 0)),
         "Did not get expected message type, got 1052672"},
        {"32-bit short", wide, spectrum(SPECTRUM32, Bytes(47, 0)), notEnough},
        {"32-bit cut off", wide, Bytes(wideWhole.begin(), wideWhole.begin() + 60), parse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Transfer> exchange = c.make();
        EXPECT_EQ(protocolMessageOf([&] { run(*exchange, c.reply); }), c.message);
    }
}

TEST(FBPSpectrumExchanges, AShortReadNeverReusesAnEarlierSpectrum) {
    // The buffer still holds a whole earlier message; only the bytes of this read count.
    FBPReadSpectrumExchange exchange(2 * 4 + 64, 4);
    const Bytes whole = spectrum(SPECTRUM, u16Pixels({1, 2, 3, 4}));
    EXPECT_EQ(valuesOf<UShortVector>(run(exchange, whole)),
              (std::vector<std::uint16_t>{1, 2, 3, 4}));
    // The exchange is reused and the reply is 71 bytes, so stale bytes from the first read would
    // complete the frame if they counted.
    EXPECT_EQ(protocolMessageOf([&] { run(exchange, Bytes(whole.begin(), whole.end() - 1)); }),
              "Failed to parse message transferred from device");
}

TEST(FBPSpectrumExchanges, ABurstFrameIsOneWholeMessageReadInOneReceive) {
    const char* parse = "Failed to parse message transferred from device";
    const Bytes whole = spectrum(SPECTRUM, u16Pixels({1, 2, 3, 4}));
    struct Case {
        const char* name;
        std::optional<Bytes> reply;  // none: the bus fails
        std::size_t storeBytes;
        std::string message;  // empty: the frame is stored
    };
    // A store of zero bytes cannot hold the message and fails like a short or empty receive; a
    // failing bus has its own message instead.
    const Case cases[] = {
        {"whole", whole, whole.size(), ""},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1), whole.size(), parse},
        {"nothing arrives", Bytes{}, whole.size(), parse},
        {"no room for a message", whole, 0, parse},
        {"the bus fails", std::nullopt, whole.size(), "Failed to read from bus."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read length equals the 72-byte message, so a good frame fills the store exactly in
        // one receive.
        FBPReadSpectrumExchange exchange(static_cast<std::uint32_t>(whole.size()), 4);
        ScriptedTransferHelper helper;
        if (c.reply) helper.reply(*c.reply);
        Bytes store(c.storeBytes, 0);
        // messageOfKind yields the text of a thrown ProtocolException, or "(nothing thrown)" when
        // the call returns, as the stored case expects.
        const std::string thrown =
            messageOfKind<ProtocolException>([&] { exchange.receiveFrameInto(helper, store); });
        if (c.message.empty()) {
            EXPECT_EQ(thrown, "(nothing thrown)");
            EXPECT_EQ(store, whole);
            ASSERT_EQ(helper.operations().size(), 1u);
            EXPECT_EQ(helper.operations()[0].kind, Operation::RECEIVE);
            EXPECT_EQ(helper.operations()[0].length, whole.size());
        } else {
            EXPECT_EQ(thrown, c.message);
        }
    }
}

TEST(FBPSpectrumExchanges, AStoredMessageThatDoesNotHoldTheSpectrumDecodesToZeros) {
    Source source;
    FBPReadSpectrumExchange sixteen(2 * 4 + 64, 4);
    FBPReadSpectrumWithGainExchange gain(2 * 4 + 64, 4, &source);
    FBPReadSpectrum32AndMetadataExchange wide(2);
    // 2 * 4 + 32 + 64 = 104 bytes, the frame size a burst of this read stores.
    const std::size_t wideBytes = wide.getLength();

    // As a burst stores it: the message at the start of a frame of the read's length.
    const auto stored = [](Bytes message, std::size_t length) {
        message.resize(length, 0);
        return message;
    };
    Bytes badFooter = spectrum(SPECTRUM, u16Pixels({1, 2, 3, 4}));
    // The message is 72 bytes with its footer in the last four, so byte 70 lies inside it; byte 1
    // is the second byte of the message.
    badFooter[70] = 0;
    Bytes badHeader = spectrum(SPECTRUM, u16Pixels({1, 2, 3, 4}));
    badHeader[1] = 0;
    // 40 data bytes are the 32 metadata bytes plus two pixels filled with 7.
    Bytes wideBroken = spectrum(SPECTRUM32, Bytes(40, 7));
    wideBroken.back() = 0;
    struct Case {
        const char* name;
        const SpectrumFrameReader& reader;
        Bytes frame;
    };
    // The one-pixel-short cases pad three pixels with zeros to the stored size, so the frame is
    // long enough but the message inside ends early; a frame of another type is refused here
    // instead of thrown.
    const Case cases[] = {
        {"16-bit, broken footer", sixteen, badFooter},
        {"16-bit, broken header", sixteen, badHeader},
        {"16-bit, one pixel short", sixteen, stored(spectrum(SPECTRUM, u16Pixels({1, 2, 3})), 72)},
        {"gain, broken footer", gain, badFooter},
        {"gain, one pixel short", gain, stored(spectrum(SPECTRUM, u16Pixels({1, 2, 3})), 72)},
        {"32-bit, broken footer", wide, wideBroken},
        {"32-bit, one pixel short", wide, stored(spectrum(SPECTRUM32, Bytes(36, 7)), wideBytes)},
        {"32-bit, another type", wide, spectrum(SPECTRUM, Bytes(40, 7))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts at -1, so any entry that decodeFrame left untouched would show; a
        // refused frame must zero every one.
        std::vector<double> values(4, -1.0);
        EXPECT_FALSE(c.reader.decodeFrame(c.frame, values));
        EXPECT_EQ(values, std::vector<double>(4, 0.0));
    }
    // The same frames whole decode, so it is the fault that each case shows.
    std::vector<double> values(4, -1.0);
    EXPECT_TRUE(sixteen.decodeFrame(spectrum(SPECTRUM, u16Pixels({1, 2, 3, 4})), values));
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4}));
    // Two pixels fill the first two entries; the rest come back zero, although the 16-bit decode
    // just before left 3 and 4 there.
    EXPECT_TRUE(wide.decodeFrame(spectrum(SPECTRUM32, Bytes(40, 7)), values));
    EXPECT_EQ(values, (std::vector<double>{0x07070707, 0x07070707, 0, 0}));
}

}  // namespace
}  // namespace spectro::test
