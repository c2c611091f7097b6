// Framed spectrum reads on any reply: 16-bit spectra (plain, formatted, gain-adjusted) and
// 32-bit spectra with metadata, through the single-spectrum read and through the burst's path
// (the message read into a store of the read length, then the stored-frame decode). Input:
// which pixel count (1 byte: the one that follows, or a framed model's, the STS binned too),
// pixel count (2), maximum intensity (2), saturation level (2), length of the burst's value
// row (2), then the reply.
//
// The reads may refuse with ProtocolException, as documented. When the reply fills the read,
// both paths see the same bytes and must agree: accepted by the read exactly when the stored
// decode reports it whole, and then the same values.

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "device/protocols/fbp/FBPSpectrumExchanges.h"

namespace {

using namespace spectro;
using namespace spectro::framedBinaryProtocol;
using fuzzing::Bytes;
using fuzzing::finding;

using fuzzing::FixedSource;

// The pixel counts of the framed models: STS (and its binned counts), Spark and Ventana, QE Pro
// and Blaze.
constexpr std::uint32_t MODEL_PIXELS[] = {1024, 512, 256, 128, 1044, 2088};

std::uint32_t sixteenBitLength(std::uint32_t pixels) { return 2 * pixels + 64; }

std::optional<std::vector<double>> valuesOf(const std::unique_ptr<Data>& result) {
    if (const auto* v = dynamic_cast<const UShortVector*>(result.get()))
        return std::vector<double>(v->getValues().begin(), v->getValues().end());
    if (const auto* v = dynamic_cast<const U32Vector*>(result.get()))
        return std::vector<double>(v->getValues().begin(), v->getValues().end());
    if (const auto* v = dynamic_cast<const DoubleVector*>(result.get())) return v->getValues();
    return std::nullopt;
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <class Exchange>
void exercise(Exchange& exchange, const Bytes& reply, std::size_t rowLength, bool comparesValues) {
    const FrameFormat format = exchange.frameFormat();
    const auto pixels = static_cast<std::size_t>(format.valuesPerFrame);

    std::optional<std::unique_ptr<Data>> read;
    {
        fuzzing::ReplyHelper helper;
        helper.reply(reply);
        try {
            read = exchange.transfer(helper);
        } catch (const ProtocolException&) {
        }
    }

    Bytes store(format.frameBytes);
    {
        fuzzing::ReplyHelper helper;
        helper.reply(reply);
        try {
            exchange.receiveFrameInto(helper, store);
        } catch (const ProtocolException&) {
            if (!store.empty() && reply.size() >= store.size())
                finding("a whole message was refused by the burst's read");
            store.clear();
        }
    }
    std::vector<double> anyRow(rowLength);
    exchange.decodeFrame(reply, anyRow);
    if (store.empty()) return;

    std::vector<double> row(pixels, -1.0);
    const bool whole = exchange.decodeFrame(store, row);
    std::vector<double> shortRow(rowLength);
    exchange.decodeFrame(store, shortRow);
    if (whole != read.has_value())
        finding("the read and the stored decode disagree on whether the message is whole");
    if (!read || !comparesValues) return;
    const auto values = valuesOf(*read);
    if (!values) return;
    if (values->size() != pixels) finding("a spectrum of other than its pixel count");
    for (std::size_t i = 0; i < pixels; ++i)
        if (!same(row[i], (*values)[i])) finding("the stored message decodes to other values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t HEADER = 9;
    const Bytes input = fuzzing::exactCopy(data, size);
    if (input.size() < HEADER) return 0;
    const std::size_t choice = input[0] % (std::size(MODEL_PIXELS) + 1);
    const std::uint32_t pixels =
        choice == 0 ? readU16(input.data() + 1) % 4096 : MODEL_PIXELS[choice - 1];
    const int maximum = std::max<int>(1, readU16(input.data() + 3));
    const int saturation = 1 + readU16(input.data() + 5) % maximum;
    const std::size_t rowLength = readU16(input.data() + 7) % 8192;
    const Bytes reply(input.begin() + HEADER, input.end());

    const std::uint32_t length = sixteenBitLength(pixels);
    // The raw read yields the message's bytes, not values: only acceptance is compared.
    FBPReadRawSpectrumExchange raw(length, pixels);
    exercise(raw, reply, rowLength, false);
    FBPReadSpectrumExchange formatted(length, pixels);
    exercise(formatted, reply, rowLength, true);
    FixedSource source(maximum, saturation);
    FBPReadSpectrumWithGainExchange gained(length, pixels, &source);
    exercise(gained, reply, rowLength, true);
    FBPReadSpectrumWithGainExchange ungained(length, pixels, nullptr);
    exercise(ungained, reply, rowLength, true);
    FBPReadRawSpectrum32AndMetadataExchange raw32(pixels);
    exercise(raw32, reply, rowLength, false);
    FBPReadSpectrum32AndMetadataExchange formatted32(pixels);
    exercise(formatted32, reply, rowLength, true);

    // An STS whose reads were resized after a change of binning.
    const int factor = input[1] % 4;
    FBPReadSpectrumExchange binned(sixteenBitLength(1024), 1024);
    binned.resize(sixteenBitLength(1024u >> factor), 1024u >> factor);
    exercise(binned, reply, rowLength, true);
    return 0;
}
