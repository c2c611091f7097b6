#pragma once

// A framed-binary model as data: what its constructor assembles, in the order it assembles it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/common/Device.h"
#include "device/features/FBPModelFeatures.h"
#include "device/features/SpectrometerFeature.h"
#include "device/models/ModelRowParts.h"

namespace spectro {

// How the model's spectrum messages carry their pixels, and so which spectrometer feature and
// spectrum exchanges it builds.
enum class FBPSpectrumFormat {
    Pixels16,          // 16-bit pixels
    Pixels16Binned,    // 16-bit pixels; pixel binning resizes both reads (STSSpectrometerFeature)
    Pixels16Rescaled,  // 16-bit pixels, rescaled by the saturation level the unit reports
    Pixels32Buffered,  // 32-bit pixels after 32 bytes of metadata, from the spectrum buffer
};

// One entry of a model's feature list; each names the feature class and the protocol
// implementation it is given.
struct FBPFeatureEntry {
    enum Kind {
        Spectrometer,
        PixelBinning,  // STSPixelBinningFeature, tied to the STS spectrometer feature
        SerialNumber,
        Shutter,
        IrradCal,  // argument: pixel count
        Nonlinearity,
        StrayLight,
        Temperature,
        Revision,
        OpticalBench,
        SpectrumProcessing,
        ContinuousStrobe,
        AcquisitionDelay,  // within the row's acquisitionDelay limits
        StrobeLamp,
        DataBuffer,      // the row's number of dataBuffers
        ThermoElectric,  // with the row's cooler defaults
        RawUSBBusAccess,
    };
    Kind kind;
    std::int32_t argument = 0;
};

// The words a row's feature list is written in.
namespace fbpFeatures {
inline constexpr FBPFeatureEntry Spectrometer{FBPFeatureEntry::Spectrometer};
inline constexpr FBPFeatureEntry PixelBinning{FBPFeatureEntry::PixelBinning};
inline constexpr FBPFeatureEntry SerialNumber{FBPFeatureEntry::SerialNumber};
inline constexpr FBPFeatureEntry Shutter{FBPFeatureEntry::Shutter};
inline constexpr FBPFeatureEntry Nonlinearity{FBPFeatureEntry::Nonlinearity};
inline constexpr FBPFeatureEntry StrayLight{FBPFeatureEntry::StrayLight};
inline constexpr FBPFeatureEntry Temperature{FBPFeatureEntry::Temperature};
inline constexpr FBPFeatureEntry Revision{FBPFeatureEntry::Revision};
inline constexpr FBPFeatureEntry OpticalBench{FBPFeatureEntry::OpticalBench};
inline constexpr FBPFeatureEntry SpectrumProcessing{FBPFeatureEntry::SpectrumProcessing};
inline constexpr FBPFeatureEntry ContinuousStrobe{FBPFeatureEntry::ContinuousStrobe};
inline constexpr FBPFeatureEntry AcquisitionDelay{FBPFeatureEntry::AcquisitionDelay};
inline constexpr FBPFeatureEntry StrobeLamp{FBPFeatureEntry::StrobeLamp};
inline constexpr FBPFeatureEntry DataBuffer{FBPFeatureEntry::DataBuffer};
inline constexpr FBPFeatureEntry ThermoElectric{FBPFeatureEntry::ThermoElectric};
inline constexpr FBPFeatureEntry RawUSBBusAccess{FBPFeatureEntry::RawUSBBusAccess};
constexpr FBPFeatureEntry IrradCal(std::int32_t pixels) {
    return {FBPFeatureEntry::IrradCal, pixels};
}
}  // namespace fbpFeatures

// A device class of a model's own, for a model that does more than its row says.
using DeviceMaker = std::unique_ptr<Device> (*)();

struct FBPModelRow {
    std::string registryName;  // the factory's name, e.g. "QE-PRO"
    std::string name;          // the device's name, e.g. "QE-PRO"
    std::uint16_t productId = 0;
    USBBusSetup usb;
    std::vector<BusMaker> furtherBuses = {};  // built after the USB bus, in this order
    // The Ventana speaks the protocol on USB only; the others on every bus they list.
    bool framedBinaryOnUSBOnly = false;
    ModelEndpoints endpoints;
    SpectrometerConstants spectrometer;
    FBPSpectrumFormat format = FBPSpectrumFormat::Pixels16;
    std::vector<FBPFeatureEntry> features;
    // The constants of the features above that take them.
    AcquisitionDelayLimits acquisitionDelay = {};  // AcquisitionDelay
    std::uint32_t dataBuffers = 0;                 // DataBuffer
    CoolerDefaults cooler = {};                    // ThermoElectric, and the Ventana's cooler
    LightSourceModule lightSource = {};            // the Ventana's light source
    // None: the factory builds an FBPDevice from the row.
    DeviceMaker device = nullptr;
};

}  // namespace spectro
