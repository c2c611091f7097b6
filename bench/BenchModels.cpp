#include "bench/BenchModels.h"

#include <algorithm>
#include <stdexcept>

#include "bench/RampFrames.h"
#include "device/features/SpectrometerModelFeatures.h"
#include "device/models/FBPDevice.h"
#include "device/models/FBPModels.h"
#include "device/models/LegacyDevice.h"
#include "device/models/LegacyModels.h"

namespace spectro::bench {

namespace {

// A legacy request for a spectrum, and the information slot read that asks for slot 17.
constexpr std::uint8_t REQUEST_SPECTRUM = 0x09;
constexpr std::uint8_t READ_SLOT = 0x05;
constexpr std::uint8_t SATURATION_SLOT = 17;
constexpr std::size_t SLOT_BYTES = 15;
// A 4000-series unit at high speed sends the first 2048 bytes of a frame on its second
// spectrum endpoint and the rest on the first.
constexpr std::size_t HIGH_SPEED_FIRST_BLOCK = 2048;
// The framed request types of a 16-bit spectrum and of a buffered 32-bit spectrum with
// metadata; the QE-PRO answers with a message of its request's type.
constexpr std::uint32_t REQUEST_SPECTRUM_16 = 0x00101000;
constexpr std::uint32_t REQUEST_BUFFERED_SPECTRUM_32 = 0x00100928;
constexpr std::size_t METADATA_BYTES = 32;

std::uint8_t highByteXorOf(const LegacyModelRow& row) {
    switch (row.format) {
        case LegacySpectrumFormat::HRFPGA:
            return 0x20;
        case LegacySpectrumFormat::MayaPro:
        case LegacySpectrumFormat::FPGA:
        case LegacySpectrumFormat::USBFPGA:
            return 0x00;
        default:
            throw std::invalid_argument("no ramp frames for the format of " + row.name);
    }
}

// The level the unit reports in slot 17: below the ceiling, so that a gain-adjusted format
// scales the ramp up without clamping it.
int saturationLevelOf(const LegacyModelRow& row) {
    const int maximum = row.spectrometer.maxIntensity;
    return maximum - maximum / 16;
}

// The unit's answer to the slot 17 read with which a gain-adjusted feature initialises: 0x05,
// the slot, then the slot's 15 bytes with the saturation level where the model keeps it.
void answerSaturationSlot(const LegacyModelRow& row, ReplayUnit& unit) {
    std::vector<std::uint8_t> contents(SLOT_BYTES, 0);
    const auto level = static_cast<std::uint32_t>(saturationLevelOf(row));
    const auto put = [&](std::size_t at, int width) {
        for (int i = 0; i < width; ++i)
            contents[at + i] = static_cast<std::uint8_t>(level >> 8 * i);
    };
    switch (row.gainReference) {
        case GainReference::None:
            return;
        case GainReference::SaturationSlot:
            put(4, 2);
            break;
        case GainReference::SaturationSlotMayaPro:
            put(0, 2);
            break;
        case GainReference::SaturationSlotNIRQuest:
            put(4, 4);
            break;
    }
    std::vector<std::uint8_t> reply = {READ_SLOT, SATURATION_SLOT};
    reply.insert(reply.end(), contents.begin(), contents.end());
    unit.answers.push_back({{READ_SLOT, SATURATION_SLOT}, row.endpoints.replyIn, std::move(reply)});
}

// What one ramp frame of the row decodes to on the burst path: the collection stores the
// words as they are; the spectrometer feature's formats adjust the gain where they do it.
std::vector<double> legacySpectrum(const LegacyModelRow& row, BurstPath burst) {
    const auto pixels = static_cast<std::size_t>(row.spectrometer.numberOfPixels);
    std::vector<double> values(pixels);
    for (std::size_t i = 0; i < pixels; ++i) values[i] = rampValue(i);
    if (burst == BurstPath::Collection) return values;
    switch (row.format) {
        case LegacySpectrumFormat::HRFPGA:
        case LegacySpectrumFormat::FPGA:
            return values;
        case LegacySpectrumFormat::USBFPGA: {
            const double maximum = row.spectrometer.maxIntensity;
            const double level = saturationLevelOf(row);
            for (double& value : values) value = std::min(maximum, value * maximum / level);
            return values;
        }
        default:
            throw std::invalid_argument("no expected spectrum for the format of " + row.name);
    }
}

// A legacy model: the one-byte request on the command endpoint and the ramp frame on the
// spectrum endpoint, or over both spectrum endpoints for a unit that splits its frame.
BenchModel legacyModel(const LegacyModelRow& row, std::string unitPath, BurstPath burst,
                       bool splitFrame = false) {
    BenchModel model;
    model.name = row.name;
    model.burst = burst;
    model.makeDevice = [&row] { return std::make_unique<LegacyDevice>(row); };
    model.legacyRow = &row;
    model.pixels = static_cast<std::size_t>(row.spectrometer.numberOfPixels);
    model.requestEndpoint = row.endpoints.cmdOut;
    model.request = {REQUEST_SPECTRUM};
    model.frame = makeRampFrame(row.frameLength, highByteXorOf(row));
    if (splitFrame)
        model.frameReads = {{row.endpoints.dataIn2, HIGH_SPEED_FIRST_BLOCK},
                            {row.endpoints.dataIn, model.frameBytes() - HIGH_SPEED_FIRST_BLOCK}};
    else
        model.frameReads = {{row.endpoints.dataIn, model.frameBytes()}};
    model.spectrum = legacySpectrum(row, burst);

    model.unit.path = std::move(unitPath);
    model.unit.productId = row.productId;
    model.unit.endpoints = {row.endpoints.cmdOut, row.endpoints.replyIn, row.endpoints.dataIn,
                            row.endpoints.dataIn2};
    std::size_t offset = 0;
    for (const FrameRead& read : model.frameReads) {
        const auto begin = model.frame.begin() + static_cast<std::ptrdiff_t>(offset);
        model.unit.streams[read.endpoint & 0x0F].assign(
            begin, begin + static_cast<std::ptrdiff_t>(read.bytes));
        offset += read.bytes;
    }
    answerSaturationSlot(row, model.unit);
    return model;
}

// A framed-binary model: the request message goes out on the command endpoint and the
// spectrum message, whose data is `data`, comes back whole on the reply endpoint.
BenchModel framedModel(const FBPModelRow& row, std::string unitPath, std::uint32_t requestType,
                       std::size_t pixels, const std::vector<std::uint8_t>& data,
                       std::vector<double> spectrum) {
    BenchModel model;
    model.name = row.name;
    model.burst = BurstPath::Spectrometer;
    model.makeDevice = [&row] { return std::make_unique<FBPDevice>(row); };
    model.pixels = pixels;
    model.requestEndpoint = row.endpoints.cmdOut;
    model.request = makeFramedMessage(requestType, {});
    model.frame = makeFramedMessage(requestType, data);
    model.frameReads = {{row.endpoints.replyIn, model.frameBytes()}};
    model.spectrum = std::move(spectrum);

    model.unit.path = std::move(unitPath);
    model.unit.productId = row.productId;
    model.unit.endpoints = {row.endpoints.cmdOut, row.endpoints.replyIn, row.endpoints.auxOut,
                            row.endpoints.dataIn};
    model.unit.streams[row.endpoints.replyIn & 0x0F] = model.frame;
    return model;
}

BenchModel stsModel(std::string unitPath) {
    const auto pixels = static_cast<std::size_t>(models::sts().spectrometer.numberOfPixels);
    std::vector<double> spectrum(pixels);
    for (std::size_t i = 0; i < pixels; ++i) spectrum[i] = rampValue(i);
    return framedModel(models::sts(), std::move(unitPath), REQUEST_SPECTRUM_16, pixels,
                       makeRampPixels16(pixels), std::move(spectrum));
}

BenchModel qeProModel(std::string unitPath) {
    const auto pixels = static_cast<std::size_t>(models::qePro().spectrometer.numberOfPixels);
    std::vector<double> spectrum(pixels);
    for (std::size_t i = 0; i < pixels; ++i) spectrum[i] = rampValue32(i);
    return framedModel(models::qePro(), std::move(unitPath), REQUEST_BUFFERED_SPECTRUM_32, pixels,
                       makeRampPixels32(pixels, METADATA_BYTES), std::move(spectrum));
}

}  // namespace

const std::vector<BenchModel>& benchModels() {
    static const std::vector<BenchModel> all = [] {
        std::vector<BenchModel> list;
        list.push_back(legacyModel(models::hr2000Plus(), "bench-1", BurstPath::Collection));
        list.push_back(legacyModel(models::maya2000Pro(), "bench-2", BurstPath::Collection));
        list.push_back(legacyModel(models::usb2000Plus(), "bench-3", BurstPath::Spectrometer));
        list.push_back(legacyModel(models::usb4000(), "bench-4", BurstPath::Spectrometer, true));
        list.push_back(stsModel("bench-5"));
        list.push_back(qeProModel("bench-6"));
        return list;
    }();
    return all;
}

}  // namespace spectro::bench
