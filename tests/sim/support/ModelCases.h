#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "device/features/SpectrometerModelFeatures.h"
#include "device/models/LegacyDevice.h"
#include "device/models/LegacyModels.h"

namespace spectro::sim::test {

// How a frame carries pixel words, as the host reads them.
enum class WordLayout { Blocks2K, Xor20, Xor80, Plain };

// What slot 17 holds.
enum class Slot17 { Unused, SaturationAt4, SaturationAt0, Cooler, CoolerAndSaturation32 };

// The wire facts of one legacy model, as the host's row of the model reads them: the
// simulator's table is written apart from the host's, and these tests hold the two together.
struct ModelCase {
    std::string model;
    std::uint16_t productId;
    std::uint8_t commandOut;
    std::uint8_t controlIn;
    int frameLength;
    bool syncByte;
    bool splitAtHighSpeed;  // first 2048 bytes on 0x86 at high speed
    std::uint32_t integrationUnitUs;
    std::uint16_t pixels;
    WordLayout words;
    Slot17 slot17;
    std::uint16_t maxIntensity;
    int wavelengthOrigin;  // the host evaluates the polynomial at pixel - origin
    std::uint32_t integrationMinimumUs;
    std::uint32_t integrationMaximumUs;
    std::vector<std::uint16_t> triggerModes;
};

inline ModelCase modelCase(const LegacyModelRow& row) {
    using F = LegacySpectrumFormat;
    ModelCase c;
    c.model = row.name;
    c.productId = row.productId;
    // The endpoints the host's helpers send commands on and read replies from.
    const bool legacy2K = row.usb.helpers == USBHelperScheme::Legacy2K;
    c.commandOut = legacy2K ? 0x02 : 0x01;
    c.controlIn = legacy2K ? 0x87 : 0x81;
    c.frameLength = static_cast<int>(row.frameLength);
    c.syncByte = row.format != F::Jaz && row.format != F::FlameNIR;
    c.splitAtHighSpeed = row.usb.helpers == USBHelperScheme::FPGASpeedChoice;
    c.integrationUnitUs = static_cast<std::uint32_t>(row.spectrometer.integrationTimeBase);
    c.pixels = static_cast<std::uint16_t>(row.spectrometer.numberOfPixels);
    c.words = row.format == F::Legacy2K                          ? WordLayout::Blocks2K
              : row.format == F::HRFPGA                          ? WordLayout::Xor20
              : row.format == F::QE || row.format == F::NIRQuest ? WordLayout::Xor80
                                                                 : WordLayout::Plain;
    bool cooler = false;
    for (const LegacyFeatureEntry& entry : row.features)
        if (entry.kind == LegacyFeatureEntry::ThermoElectric) cooler = true;
    switch (row.gainReference) {
        case GainReference::SaturationSlot:
            c.slot17 = Slot17::SaturationAt4;
            break;
        case GainReference::SaturationSlotMayaPro:
            c.slot17 = Slot17::SaturationAt0;
            break;
        case GainReference::SaturationSlotNIRQuest:
            c.slot17 = Slot17::CoolerAndSaturation32;
            break;
        case GainReference::None:
            c.slot17 = cooler ? Slot17::Cooler : Slot17::Unused;
            break;
    }
    c.maxIntensity = static_cast<std::uint16_t>(row.spectrometer.maxIntensity);
    // The QE65000's own feature numbers its pixels from -10.
    const LegacyDevice device(row);
    c.wavelengthOrigin =
        dynamic_cast<QE65000SpectrometerFeature*>(device.getFeatures().front()) != nullptr ? 10 : 0;
    c.integrationMinimumUs = static_cast<std::uint32_t>(row.spectrometer.integrationTimeMinimum);
    c.integrationMaximumUs = static_cast<std::uint32_t>(row.spectrometer.integrationTimeMaximum);
    for (std::int32_t mode : row.spectrometer.triggerModes)
        c.triggerModes.push_back(static_cast<std::uint16_t>(mode));
    return c;
}

// Every legacy model of the host's table.
inline const std::vector<ModelCase>& modelCases() {
    static const std::vector<ModelCase> cases = [] {
        std::vector<ModelCase> all;
        for (const LegacyModelRow* row : models::legacyModelRows()) all.push_back(modelCase(*row));
        return all;
    }();
    return cases;
}

inline std::ostream& operator<<(std::ostream& out, const ModelCase& model) {
    return out << model.model;
}

// A test name part from a model name ("HR2000+" -> "HR2000Plus").
inline std::string testName(const std::string& model) {
    std::string name;
    for (char c : model) {
        if (c == '+')
            name += "Plus";
        else if (c != '-')
            name += c;
    }
    return name;
}

}  // namespace spectro::sim::test
