// Every legacy spectrum frame format on any frame: the single-spectrum read (the exchange's
// transfer, the frame served by the bus) and the burst's path (the frame read into a store,
// then the stored-frame decode). Input: the format (1 byte), pixel count (2), maximum
// intensity (2), saturation level (2), length of the burst's value row (2), then the frame.
// The format runs with the pixel count from the input and a frame length equal to the frame's,
// then with the frame length and pixel count of every model of that format.
//
// Besides the sanitizers, the two paths must agree: a frame of the exchange's own length that
// the transfer accepts decodes in the store to the same values, and one it refuses for its
// sync byte is reported out of sync there too.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "device/models/LegacyModels.h"
#include "device/protocols/legacy/LegacySpectrumExchanges.h"

namespace {

using namespace spectro;
using namespace spectro::legacyProtocol;
using fuzzing::Bytes;
using fuzzing::finding;

using fuzzing::FixedSource;

using Maker = std::function<std::unique_ptr<ReadSpectrumExchange>(std::uint32_t, std::uint32_t,
                                                                  GainAdjustmentSource*)>;

const std::vector<std::pair<LegacySpectrumFormat, Maker>>& formats() {
    using F = LegacySpectrumFormat;
    static const std::vector<std::pair<F, Maker>> all = {
        {F::Legacy2K,
         [](auto l, auto p, auto*) { return std::make_unique<Legacy2KSpectrumExchange>(l, p); }},
        {F::HRFPGA,
         [](auto l, auto p, auto*) { return std::make_unique<HRFPGASpectrumExchange>(l, p); }},
        {F::FPGA,
         [](auto l, auto p, auto*) { return std::make_unique<FPGASpectrumExchange>(l, p); }},
        {F::QE, [](auto l, auto p, auto*) { return std::make_unique<QESpectrumExchange>(l, p); }},
        {F::USBFPGA, [](auto l, auto p,
                        auto* s) { return std::make_unique<USBFPGASpectrumExchange>(l, p, s); }},
        {F::NIRQuest, [](auto l, auto p,
                         auto* s) { return std::make_unique<NIRQuestSpectrumExchange>(l, p, s); }},
        {F::MayaPro, [](auto l, auto p,
                        auto* s) { return std::make_unique<MayaProSpectrumExchange>(l, p, s); }},
        {F::Jaz,
         [](auto l, auto p, auto* s) { return std::make_unique<JazSpectrumExchange>(l, p, s); }},
        {F::FlameNIR, [](auto l, auto p,
                         auto* s) { return std::make_unique<FlameNIRSpectrumExchange>(l, p, s); }},
    };
    return all;
}

std::uint16_t u16(const Bytes& input, std::size_t at) {
    return static_cast<std::uint16_t>(input[at] | (input[at + 1] << 8));
}

// The values of a transfer's result; none for a result that is not a spectrum.
std::optional<std::vector<double>> valuesOf(const std::unique_ptr<Data>& result) {
    if (const auto* words = dynamic_cast<const UShortVector*>(result.get()))
        return std::vector<double>(words->getValues().begin(), words->getValues().end());
    if (const auto* doubles = dynamic_cast<const DoubleVector*>(result.get()))
        return doubles->getValues();
    return std::nullopt;
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The single-spectrum read; none when the exchange refused the frame as it documents.
std::optional<std::unique_ptr<Data>> readSpectrum(ReadSpectrumExchange& exchange,
                                                  const Bytes& frame) {
    fuzzing::ReplyHelper helper;
    helper.reply(frame);
    try {
        return exchange.transfer(helper);
    } catch (const ProtocolException&) {
        return std::nullopt;
    }
}

// The burst's path: the frame read into a store of the exchange's frame size, then decoded
// into a row of `rowLength` values.
void burstPath(ReadSpectrumExchange& exchange, const Bytes& frame, std::size_t rowLength) {
    const FrameFormat format = exchange.frameFormat();
    Bytes store(format.frameBytes);
    fuzzing::ReplyHelper helper;
    helper.reply(frame);
    try {
        exchange.receiveFrameInto(helper, store);
    } catch (const ProtocolException&) {
        if (!frame.empty() && frame.size() >= store.size())
            finding("a whole frame was refused by the burst's read");
        return;
    }
    std::vector<double> row(rowLength);
    exchange.decodeFrame(store, row);
}

// A frame of the exchange's own length: both paths see all of it and must agree.
void compareWholeFrame(ReadSpectrumExchange& exchange, const Bytes& frame, std::uint32_t pixels) {
    const auto read = readSpectrum(exchange, frame);
    std::vector<double> row(pixels, -1.0);
    const bool inSync = exchange.decodeFrame(frame, row);
    if (!read) {
        // A whole frame is refused only for its sync byte, which the stored decode must see.
        if (!frame.empty() && inSync) finding("a frame refused by the read decodes as in sync");
        return;
    }
    if (!inSync) finding("a frame accepted by the read decodes as out of sync");
    const auto values = valuesOf(*read);
    if (!values) return;
    if (values->size() > row.size()) finding("the read gave more values than pixels");
    for (std::size_t i = 0; i < row.size(); ++i) {
        const double expected = i < values->size() ? (*values)[i] : 0.0;
        if (!same(row[i], expected))
            finding("the stored frame decodes to other values than the read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t HEADER = 9;
    const Bytes input = fuzzing::exactCopy(data, size);
    if (input.size() < HEADER) return 0;
    const auto& [format, make] = formats()[input[0] % formats().size()];
    const std::uint32_t pixels = u16(input, 1) % 8192;
    const int maximum = std::max<int>(1, u16(input, 3));
    const int saturation = 1 + u16(input, 5) % maximum;
    const std::size_t rowLength = u16(input, 7) % 8192;
    const Bytes frame(input.begin() + HEADER, input.end());

    // The geometry from the input, the frame exactly as long as the exchange expects.
    FixedSource source(maximum, saturation);
    auto exchange = make(static_cast<std::uint32_t>(frame.size()), pixels, &source);
    compareWholeFrame(*exchange, frame, pixels);
    burstPath(*exchange, frame, rowLength);
    std::vector<double> anyRow(rowLength);
    exchange->decodeFrame(frame, anyRow);

    // The geometry of every model of this format: frames of any length reach it.
    for (const LegacyModelRow* row : models::legacyModelRows()) {
        if (row->format != format) continue;
        const int modelMaximum = row->spectrometer.maxIntensity;
        FixedSource modelSource(modelMaximum, 1 + u16(input, 5) % modelMaximum);
        auto model =
            make(row->frameLength, static_cast<std::uint32_t>(row->spectrometer.numberOfPixels),
                 &modelSource);
        readSpectrum(*model, frame);
        burstPath(*model, frame, static_cast<std::size_t>(row->spectrometer.numberOfPixels));
        model->decodeFrame(frame, anyRow);
    }
    return 0;
}
