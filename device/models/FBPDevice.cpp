/*
 * Builds framed-binary devices from their model rows. The constructor walks the row's feature list
 * in order. It turns the Spectrometer entry into one of four spectrometer features, chosen by the
 * row's spectrum format, and turns every other entry into its feature class with its FBP protocol.
 * Entries after the Spectrometer entry are given the spectrometer feature built before them.
 * getSupportedProtocol answers per bus, and Ventana probes for a cooler and a light source in
 * initialize before handing over to Device::initialize.
 */
#include "device/models/FBPDevice.h"

#include "device/buses/usb/RawUSBBusAccessFeature.h"
#include "device/common/Exceptions.h"
#include "device/features/FBPModelFeatures.h"
#include "device/features/IrradCalFeature.h"
#include "device/features/NonlinearityCoeffsFeature.h"
#include "device/features/OpticalBenchFeature.h"
#include "device/features/RevisionFeature.h"
#include "device/features/STSPixelBinningFeature.h"
#include "device/features/SaturationFeature.h"
#include "device/features/SerialNumberFeature.h"
#include "device/features/ShutterFeature.h"
#include "device/features/SpectrometerModelFeatures.h"
#include "device/features/SpectrumProcessingFeature.h"
#include "device/features/StrayLightCoeffsFeature.h"
#include "device/features/StrobeLampFeature.h"
#include "device/features/TemperatureFeature.h"
#include "device/models/FBPModels.h"
#include "device/protocols/fbp/FBPAcquisitionProtocols.h"
#include "device/protocols/fbp/FBPCalibrationProtocols.h"
#include "device/protocols/fbp/FBPDataBufferProtocol.h"
#include "device/protocols/fbp/FBPIdentityProtocols.h"
#include "device/protocols/fbp/FBPLightSourceProtocols.h"
#include "device/protocols/fbp/FBPSpectrometerProtocol.h"
#include "device/protocols/fbp/FBPSpectrumExchanges.h"
#include "device/protocols/fbp/FBPThermalProtocols.h"

namespace spectro {

namespace {

using namespace framedBinaryProtocol;

// Every call of the returned factory makes a new FBPWaveCalProtocol, and all four spectrometer
// builders below pass this factory on.
WaveCalProtocolFactory waveCalFromDevice() {
    return [] { return std::make_unique<FBPWaveCalProtocol>(); };
}

// Pairs the three format-specific transfers (the request, the raw read and the formatted read)
// with the integration-time and trigger-mode exchanges that every format shares. They are passed
// in the order the FBPSpectrometerProtocol constructor takes them.
std::unique_ptr<ProtocolHelper> spectrometerProtocol(std::unique_ptr<Transfer> request,
                                                     std::unique_ptr<Transfer> unformatted,
                                                     std::unique_ptr<Transfer> formatted) {
    return std::make_unique<FBPSpectrometerProtocol>(
        std::make_unique<FBPIntegrationTimeExchange>(), std::move(request), std::move(unformatted),
        std::move(formatted), std::make_unique<FBPTriggerModeExchange>());
}

// A message of 16-bit pixels: 2 bytes a pixel and the 64 bytes of the message around them.
std::uint32_t sixteenBitLength(std::uint32_t pixels) { return 2 * pixels + 64; }

// Plain 16-bit format: for the Spark or the Ventana, with 1024 pixels, both reads expect messages
// of 2 × 1024 + 64 = 2112 bytes.
std::unique_ptr<SpectrometerFeature> sixteenBitFeature(const SpectrometerConstants& constants) {
    const auto pixels = static_cast<std::uint32_t>(constants.numberOfPixels);
    const std::uint32_t length = sixteenBitLength(pixels);
    return std::make_unique<SpectrometerFeature>(
        constants,
        spectrometerProtocol(std::make_unique<FBPRequestSpectrumExchange>(),
                             std::make_unique<FBPReadRawSpectrumExchange>(length, pixels),
                             std::make_unique<FBPReadSpectrumExchange>(length, pixels)),
        waveCalFromDevice());
}

std::unique_ptr<SpectrometerFeature> binnedFeature(const SpectrometerConstants& constants) {
    const auto pixels = static_cast<std::uint32_t>(constants.numberOfPixels);
    const std::uint32_t length = sixteenBitLength(pixels);
    auto unformatted = std::make_unique<FBPReadRawSpectrumExchange>(length, pixels);
    auto formatted = std::make_unique<FBPReadSpectrumExchange>(length, pixels);
    // The implementation owns both reads; the feature keeps them to resize after binning.
    FBPReadRawSpectrumExchange* unformattedRead = unformatted.get();
    FBPReadRawSpectrumExchange* formattedRead = formatted.get();
    // The raw pointers above must be taken before the std::move calls here, because a moved-from
    // unique_ptr's get() returns null. Moving the owners leaves the exchanges where they are, so
    // the pointers stay valid while the protocol helper lives.
    return std::make_unique<STSSpectrometerFeature>(
        constants,
        spectrometerProtocol(std::make_unique<FBPRequestSpectrumExchange>(), std::move(unformatted),
                             std::move(formatted)),
        waveCalFromDevice(), unformattedRead, formattedRead);
}

// Buffered 32-bit format (the QE-PRO): the exchanges get only the pixel count, 1044 here, and no
// sixteenBitLength, since these messages do not carry 2 bytes per pixel.
std::unique_ptr<SpectrometerFeature> bufferedFeature(const SpectrometerConstants& constants) {
    const auto pixels = static_cast<std::uint32_t>(constants.numberOfPixels);
    return std::make_unique<SpectrometerFeature>(
        constants,
        spectrometerProtocol(std::make_unique<FBPRequestBufferedSpectrum32AndMetadataExchange>(),
                             std::make_unique<FBPReadRawSpectrum32AndMetadataExchange>(pixels),
                             std::make_unique<FBPReadSpectrum32AndMetadataExchange>(pixels)),
        waveCalFromDevice());
}

// Rescaled format (the Blaze, with 2088 pixels, so 4240-byte messages): the protocol is not built
// here but later by the feature, through the factory below.
std::unique_ptr<SpectrometerFeature> rescaledFeature(const SpectrometerConstants& constants) {
    const auto pixels = static_cast<std::uint32_t>(constants.numberOfPixels);
    const std::uint32_t length = sixteenBitLength(pixels);
    // The lambda copies length and pixels, so it remains usable after this function returns. It
    // receives the feature itself, and only the formatted read is given that feature's address;
    // the raw read is not.
    const SpectrometerProtocolFactory implementation = [=](GainAdjustmentSource& feature) {
        return spectrometerProtocol(
            std::make_unique<FBPRequestSpectrumExchange>(),
            std::make_unique<FBPReadRawSpectrumExchange>(length, pixels),
            std::make_unique<FBPReadSpectrumWithGainExchange>(length, pixels, &feature));
    };
    // The saturation level is read when the device is initialised; the feature scales with
    // it, or with its ceiling (factor 1) when the unit does not tell it.
    return std::make_unique<GainAdjustedSpectrometerFeature>(
        constants, implementation,
        std::make_unique<ProgrammableSaturationFeatureImpl>(
            std::make_unique<FBPProgrammableSaturationProtocol>()),
        waveCalFromDevice());
}

// Picks the spectrometer builder from row.format and passes it the row's spectrometer constants.
std::unique_ptr<SpectrometerFeature> spectrometerFeature(const FBPModelRow& row) {
    switch (row.format) {
        case FBPSpectrumFormat::Pixels16:
            return sixteenBitFeature(row.spectrometer);
        case FBPSpectrumFormat::Pixels16Binned:
            return binnedFeature(row.spectrometer);
        case FBPSpectrumFormat::Pixels16Rescaled:
            return rescaledFeature(row.spectrometer);
        case FBPSpectrumFormat::Pixels32Buffered:
            return bufferedFeature(row.spectrometer);
    }
    // Reached only when row.format holds none of the four enumerators, for example a value cast
    // from an out-of-range integer.
    throw IllegalArgumentException("Unknown framed-binary spectrum format.");
}

// Builds the feature for one non-spectrometer entry. The spectrometer argument is the feature
// built for the latest Spectrometer entry before this one, or null if there was none yet.
std::unique_ptr<Feature> auxiliaryFeature(const FBPFeatureEntry& entry, const FBPModelRow& row,
                                          Feature* spectrometer) {
    using E = FBPFeatureEntry;
    switch (entry.kind) {
        // The dynamic_cast gives null when no spectrometer precedes this entry or when that
        // spectrometer is not an STSSpectrometerFeature, that is, when the row's format is not
        // Pixels16Binned. The STS row lists Spectrometer first and uses that format.
        case E::PixelBinning:
            return std::make_unique<STSPixelBinningFeature>(
                std::make_unique<FBPPixelBinningProtocol>(),
                dynamic_cast<STSSpectrometerFeature*>(spectrometer));
        case E::SerialNumber:
            return std::make_unique<SerialNumberFeature>(
                std::make_unique<FBPSerialNumberProtocol>());
        case E::Shutter:
            return std::make_unique<ShutterFeature>(std::make_unique<FBPShutterProtocol>());
        case E::IrradCal:
            // The pixel count goes to the protocol as an unsigned value and to the feature as
            // written; IrradCal(1044) gives the QE-PRO 1044 for both.
            return std::make_unique<IrradCalFeature>(
                std::make_unique<FBPIrradCalProtocol>(static_cast<std::uint32_t>(entry.argument)),
                entry.argument);
        case E::Nonlinearity:
            return std::make_unique<NonlinearityCoeffsFeature>(
                std::make_unique<FBPNonlinearityCoeffsProtocol>());
        case E::StrayLight:
            return std::make_unique<StrayLightCoeffsFeature>(
                std::make_unique<FBPStrayLightCoeffsProtocol>());
        case E::Temperature:
            return std::make_unique<TemperatureFeature>(std::make_unique<FBPTemperatureProtocol>());
        case E::Revision:
            return std::make_unique<RevisionFeature>(std::make_unique<FBPRevisionProtocol>());
        case E::OpticalBench:
            return std::make_unique<OpticalBenchFeature>(
                std::make_unique<FBPOpticalBenchProtocol>());
        case E::SpectrumProcessing:
            return std::make_unique<SpectrumProcessingFeature>(
                std::make_unique<FBPSpectrumProcessingProtocol>());
        case E::ContinuousStrobe:
            return std::make_unique<ContinuousStrobeFeature>(
                std::make_unique<FBPContinuousStrobeProtocol>());
        case E::AcquisitionDelay:
            // These three entries take row constants that default to empty or zero. A row that
            // lists one of them without setting its constant gets that default, for example 0 for
            // dataBuffers.
            return std::make_unique<FixedLimitsAcquisitionDelayFeature>(
                std::make_unique<FBPAcquisitionDelayProtocol>(), row.acquisitionDelay);
        case E::StrobeLamp:
            return std::make_unique<StrobeLampFeature>(std::make_unique<FBPStrobeLampProtocol>());
        case E::DataBuffer:
            return std::make_unique<DataBufferFeatureBase>(
                std::make_unique<FBPDataBufferProtocol>(), row.dataBuffers);
        case E::ThermoElectric:
            return std::make_unique<FixedDefaultsThermoElectricFeature>(
                std::make_unique<FBPThermoElectricProtocol>(), row.cooler);
        case E::RawUSBBusAccess:
            // The only feature here that is built without a protocol helper.
            return std::make_unique<RawUSBBusAccessFeature>();
        case E::Spectrometer:
            // The constructor never sends Spectrometer entries here; it routes them to
            // spectrometerFeature. A call with that kind, or with a kind outside the enum, falls
            // through to the throw.
            break;
    }
    throw IllegalArgumentException("The spectrometer feature is built from the model's row.");
}

}  // namespace

// The base gets the row's buses, endpoints and product id, plus a single FramedBinaryProtocol. The
// USB-only flag is copied because getSupportedProtocol reads it later.
FBPDevice::FBPDevice(const FBPModelRow& row)
    : ModelDevice(row.name, row.endpoints, row.productId, row.usb, row.furtherBuses,
                  std::make_unique<FramedBinaryProtocol>()),
      framedBinaryOnUSBOnly(row.framedBinaryOnUSBOnly) {
    // The lists own what is built so far, so a throw part-way destroys it with the device.
    Feature* spectrometer = nullptr;
    // Order matters: features follow the row's list, so a PixelBinning entry placed before
    // Spectrometer would be built with a null spectrometer.
    for (const FBPFeatureEntry& entry : row.features) {
        if (entry.kind == FBPFeatureEntry::Spectrometer) {
            features.push_back(spectrometerFeature(row));
            // The address stays valid as the features vector grows, because the vector moves the
            // unique_ptr, not the feature it owns.
            spectrometer = features.back().get();
        } else {
            features.push_back(auxiliaryFeature(entry, row, spectrometer));
        }
    }
}

ProtocolFamily FBPDevice::getSupportedProtocol(const FeatureFamily&,
                                               const BusFamily& busFamily) const {
    // With the flag set, any bus other than USB gets UNDEFINED_PROTOCOL for every feature family.
    if (framedBinaryOnUSBOnly && !busFamily.equals(BusFamilies().USB))
        return api::ProtocolFamilies().UNDEFINED_PROTOCOL;
    return api::ProtocolFamilies().FRAMED_BINARY_PROTOCOL;
}

// The Ventana row's DeviceMaker makes this class, so the factory builds the Ventana through it.
Ventana::Ventana() : FBPDevice(models::ventana()) {}

bool Ventana::initialize(const Bus& bus) {
    const BusFamily busFamily = bus.getBusFamily();
    const ProtocolFamily framedBinary = api::ProtocolFamilies().FRAMED_BINARY_PROTOCOL;
    const api::FeatureFamilies families;

    // Probed only when this bus speaks the framed-binary protocol, which for the Ventana means USB
    // only; on other buses no cooler is added.
    if (getSupportedProtocol(families.THERMOELECTRIC, busFamily).equals(framedBinary)) {
        auto cooler = std::make_unique<VentanaThermoElectricFeature>(
            std::make_unique<FBPThermoElectricProtocol>(), models::ventana().cooler);
        try {
            // The reading is thrown away: a successful read is what shows that a cooler answers,
            // and only then is the cooler appended. Any exception other than FeatureException
            // leaves this method.
            cooler->getTemperatureCelsius(FramedBinaryProtocol(), bus);
            features.push_back(std::move(cooler));
        } catch (const FeatureException&) {
            // A unit that does not answer for its cooler has none.
        }
    }
    if (getSupportedProtocol(families.LIGHT_SOURCE, busFamily).equals(framedBinary)) {
        auto lightSource = std::make_unique<VentanaLightSourceFeature>(
            std::make_unique<FBPLightSourceProtocol_Ventana>(), models::ventana().lightSource);
        try {
            // Appended only when initialize returns true. A false result or a FeatureException
            // drops it, and the unique_ptr frees it.
            if (lightSource->initialize(FramedBinaryProtocol(), bus))
                features.push_back(std::move(lightSource));
        } catch (const FeatureException&) {
        }
    }
    // Runs after both probes, so it sees the feature list with whatever they appended.
    return Device::initialize(bus);
}

}  // namespace spectro
