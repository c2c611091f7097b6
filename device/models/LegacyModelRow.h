#pragma once

// A legacy model as data: what its constructor assembles, in the order it assembles it.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "device/features/SaturationFeature.h"
#include "device/features/SpectrometerFeature.h"
#include "device/models/ModelRowParts.h"

namespace spectro {

// How the model's frames carry their pixels (the formatted spectrum exchange it builds).
enum class LegacySpectrumFormat {
    Legacy2K,  // 64-pixel blocks, low bytes then high bytes, 12 bits
    HRFPGA,    // little-endian words, high byte XOR 0x20
    FPGA,      // plain little-endian words
    QE,        // little-endian words, high byte XOR 0x80
    USBFPGA,   // FPGA, then gain adjustment (A)
    NIRQuest,  // QE, then gain adjustment (A)
    MayaPro,   // little-endian words, then gain adjustment (B)
    Jaz,       // little-endian words without a sync byte, then gain adjustment (A)
    FlameNIR,  // as Jaz
};

// Where a gain-adjusted model keeps its saturation level (information slot 17).
enum class GainReference {
    None,
    SaturationSlot,          // SaturationEEPROMSlotFeature
    SaturationSlotMayaPro,   // SaturationEEPROMSlotFeature_MayaPro
    SaturationSlotNIRQuest,  // SaturationEEPROMSlotFeature_NIRQuest
};

// One entry of a model's feature list.
struct LegacyFeatureEntry {
    enum Kind {
        Spectrometer,
        SerialNumber,
        EEPROMSlots,  // argument: number of slots
        StrobeLamp,
        ContinuousStrobe,
        ThermoElectric,
        IrradCal,  // argument: pixel count
        AcquisitionDelay,
        Nonlinearity,
        StrayLight,
        RawUSBBusAccess,
    };
    Kind kind;
    std::int32_t argument = 0;
};

// Where a model's timed bursts come from. The raw-pipe collection (ExtraFeaturesCollection,
// added after the row's features) reads the row's frames on the row's endpoints; its
// spectrometer type 1 also reads the board temperature, type 2 has none.
enum class BurstSource : std::int32_t {
    SpectrometerFeature = 0,  // the feature's own request and formatted read
    RawPipeCollectionWithBoardTemperature = 1,
    RawPipeCollection = 2,
};

// The words a row's feature list is written in.
namespace legacyFeatures {
inline constexpr LegacyFeatureEntry Spectrometer{LegacyFeatureEntry::Spectrometer};
inline constexpr LegacyFeatureEntry SerialNumber{LegacyFeatureEntry::SerialNumber};
inline constexpr LegacyFeatureEntry StrobeLamp{LegacyFeatureEntry::StrobeLamp};
inline constexpr LegacyFeatureEntry ContinuousStrobe{LegacyFeatureEntry::ContinuousStrobe};
inline constexpr LegacyFeatureEntry ThermoElectric{LegacyFeatureEntry::ThermoElectric};
inline constexpr LegacyFeatureEntry AcquisitionDelay{LegacyFeatureEntry::AcquisitionDelay};
inline constexpr LegacyFeatureEntry Nonlinearity{LegacyFeatureEntry::Nonlinearity};
inline constexpr LegacyFeatureEntry StrayLight{LegacyFeatureEntry::StrayLight};
inline constexpr LegacyFeatureEntry RawUSBBusAccess{LegacyFeatureEntry::RawUSBBusAccess};
constexpr LegacyFeatureEntry EEPROMSlots(std::int32_t slots) {
    return {LegacyFeatureEntry::EEPROMSlots, slots};
}
constexpr LegacyFeatureEntry IrradCal(std::int32_t pixels) {
    return {LegacyFeatureEntry::IrradCal, pixels};
}
}  // namespace legacyFeatures

using SpectrometerFeatureMaker = std::unique_ptr<SpectrometerFeature> (*)(
    const SpectrometerConstants& constants, const SpectrometerProtocolFactory& implementation,
    std::unique_ptr<ProgrammableSaturationFeatureBase> saturation);

struct LegacyModelRow {
    std::string registryName;  // the factory's name, e.g. "HR2000Plus"
    std::string name;          // the device's name, e.g. "HR2000+"
    std::uint16_t productId = 0;
    USBBusSetup usb;
    // Built after the USB bus, in this order (the Jaz has its network bus).
    std::vector<BusMaker> furtherBuses = {};
    bool speaksOverTCPIPv4 = false;  // the Jaz also answers on its network bus
    ModelEndpoints endpoints;
    // Its integrationTimeBase is also the microseconds per unit of the integration command.
    SpectrometerConstants spectrometer;
    LegacySpectrumFormat format = LegacySpectrumFormat::FPGA;
    std::uint32_t frameLength = 0;  // bytes of one raw frame, sync byte included
    GainReference gainReference = GainReference::None;
    // A feature class of the model's own; none: SpectrometerFeature, or
    // GainAdjustedSpectrometerFeature where the row has a gain reference.
    SpectrometerFeatureMaker spectrometerFeature = nullptr;
    BurstSource burst = BurstSource::SpectrometerFeature;
    std::vector<LegacyFeatureEntry> features;
};

// A spectrometer feature maker for the rows; the plain features ignore the saturation feature.
template <class FeatureClass>
std::unique_ptr<SpectrometerFeature> makeSpectrometerFeature(
    const SpectrometerConstants& constants, const SpectrometerProtocolFactory& implementation,
    std::unique_ptr<ProgrammableSaturationFeatureBase> saturation) {
    if constexpr (std::is_base_of_v<GainAdjustedSpectrometerFeature, FeatureClass>) {
        return std::make_unique<FeatureClass>(constants, implementation, std::move(saturation));
    } else {
        return std::make_unique<FeatureClass>(constants, implementation);
    }
}

}  // namespace spectro
