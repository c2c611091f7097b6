/*
 * Builds a legacy spectrometer device from a LegacyModelRow. The constructor walks the row's
 * feature list in order: it builds the spectrometer feature from the row's constants, gain
 * reference and format, and builds every other entry through a switch. When the row's burst source
 * is not the spectrometer feature, it then appends a raw-pipe ExtraFeaturesCollection. The
 * spectrometer feature gets a factory lambda that captures the row by reference, so the row must
 * outlive every call of that factory. Given a GainAdjustmentSource, the lambda builds a
 * LegacySpectrometerProtocol whose fifth exchange depends on the row's format.
 */
#include "device/models/LegacyDevice.h"

#include "device/buses/usb/RawUSBBusAccessFeature.h"
#include "device/features/EEPROMSlotFeature.h"
#include "device/features/ExtraFeaturesCollection.h"
#include "device/features/FPGAFeatures.h"
#include "device/features/IrradCalFeature.h"
#include "device/features/NonlinearityCoeffsFeature.h"
#include "device/features/SerialNumberFeature.h"
#include "device/features/StrayLightCoeffsFeature.h"
#include "device/features/StrobeLampFeature.h"
#include "device/features/ThermoElectricFeature.h"
#include "device/protocols/legacy/LegacyFeatureProtocols.h"
#include "device/protocols/legacy/LegacySpectrometerProtocol.h"

namespace spectro {

namespace {

using namespace legacyProtocol;

// Picks the formatted read exchange for the row's format. The first four formats get only the
// frame length and pixel count. The five gain-adjusted formats also keep a pointer to `source`, so
// that source must outlive the exchange. For example, the HR2000+ row (HRFPGA, 4097 bytes, 2048
// pixels) yields HRFPGASpectrumExchange(4097, 2048).
std::unique_ptr<ReadSpectrumExchange> formattedExchange(const LegacyModelRow& row,
                                                        GainAdjustmentSource& source) {
    const std::uint32_t length = row.frameLength;
    const auto pixels = static_cast<std::uint32_t>(row.spectrometer.numberOfPixels);
    switch (row.format) {
        case LegacySpectrumFormat::Legacy2K:
            return std::make_unique<Legacy2KSpectrumExchange>(length, pixels);
        case LegacySpectrumFormat::HRFPGA:
            return std::make_unique<HRFPGASpectrumExchange>(length, pixels);
        case LegacySpectrumFormat::FPGA:
            return std::make_unique<FPGASpectrumExchange>(length, pixels);
        case LegacySpectrumFormat::QE:
            return std::make_unique<QESpectrumExchange>(length, pixels);
        case LegacySpectrumFormat::USBFPGA:
            return std::make_unique<USBFPGASpectrumExchange>(length, pixels, &source);
        case LegacySpectrumFormat::NIRQuest:
            return std::make_unique<NIRQuestSpectrumExchange>(length, pixels, &source);
        case LegacySpectrumFormat::MayaPro:
            return std::make_unique<MayaProSpectrumExchange>(length, pixels, &source);
        case LegacySpectrumFormat::Jaz:
            return std::make_unique<JazSpectrumExchange>(length, pixels, &source);
        case LegacySpectrumFormat::FlameNIR:
            return std::make_unique<FlameNIRSpectrumExchange>(length, pixels, &source);
    }
    // Every enumerator returns above, so this is reached only when the row holds a format value
    // outside the enumeration.
    throw IllegalArgumentException("Unknown legacy spectrum format.");
}

// A null result means the row has no gain reference; makeLegacySpectrometerFeature reads it that
// way and builds the plain feature.
std::unique_ptr<ProgrammableSaturationFeatureBase> saturationFeature(GainReference reference) {
    switch (reference) {
        case GainReference::None:
            return nullptr;
        case GainReference::SaturationSlot:
            return std::make_unique<SaturationEEPROMSlotFeature>();
        case GainReference::SaturationSlotMayaPro:
            return std::make_unique<SaturationEEPROMSlotFeature_MayaPro>();
        case GainReference::SaturationSlotNIRQuest:
            return std::make_unique<SaturationEEPROMSlotFeature_NIRQuest>();
    }
    // An out-of-range reference also yields null, so such a row gets a plain spectrometer feature
    // rather than an exception.
    return nullptr;
}

// The collection reads the row's frames and converts their words as the format does, without
// its gain adjustment.
RawPipeFrame rawPipeFrame(const LegacyModelRow& row) {
    // Mirrors the word conversion of the formatted exchanges without their gain step. HRFPGA flips
    // 0x2000. QE and NIRQuest flip 0x8000, because NIRQuest is QE plus gain adjustment. All other
    // formats, USBFPGA included, keep words unchanged. For the HR2000+ row this returns {4097,
    // 2048, 0x2000}.
    const std::uint16_t wordXor =
        row.format == LegacySpectrumFormat::HRFPGA ? 0x2000
        : row.format == LegacySpectrumFormat::QE || row.format == LegacySpectrumFormat::NIRQuest
            ? 0x8000
            : 0x0000;
    return {row.frameLength, row.spectrometer.numberOfPixels, wordXor};
}

// Builds one non-spectrometer entry. The entry's argument is used only by EEPROMSlots, as the slot
// count, and by IrradCal. IrradCal passes it twice, once cast to uint32 for the protocol and once
// unchanged for the feature, so IrradCal(2048) gives both 2048.
std::unique_ptr<Feature> auxiliaryFeature(const LegacyFeatureEntry& entry) {
    using E = LegacyFeatureEntry;
    switch (entry.kind) {
        case E::SerialNumber:
            return std::make_unique<SerialNumberEEPROMSlotFeature>();
        case E::EEPROMSlots:
            return std::make_unique<EEPROMSlotFeature>(static_cast<unsigned int>(entry.argument));
        case E::StrobeLamp:
            return std::make_unique<StrobeLampFeature>(
                std::make_unique<LegacyStrobeLampProtocol>());
        case E::ContinuousStrobe:
            return std::make_unique<ContinuousStrobeFeature_FPGA>();
        case E::ThermoElectric:
            return std::make_unique<ThermoElectricQEFeature>(std::make_unique<LegacyTECProtocol>());
        case E::IrradCal:
            return std::make_unique<IrradCalFeature>(
                std::make_unique<LegacyIrradCalProtocol>(
                    static_cast<std::uint32_t>(entry.argument)),
                entry.argument);
        case E::AcquisitionDelay:
            return std::make_unique<AcquisitionDelayFeature_FPGA>();
        case E::Nonlinearity:
            return std::make_unique<NonlinearityEEPROMSlotFeature>();
        case E::StrayLight:
            return std::make_unique<StrayLightEEPROMSlotFeature>();
        case E::RawUSBBusAccess:
            return std::make_unique<RawUSBBusAccessFeature>();
        // The Spectrometer entry needs the whole row, so it falls out of the switch to the throw
        // below. Any kind outside the enumeration reaches the same throw.
        case E::Spectrometer:
            break;
    }
    throw IllegalArgumentException("The spectrometer feature is built from the model's row.");
}

}  // namespace

// The saturation feature is built first so that a row's own maker can take it. A row maker wins
// even without a gain reference; the QE65000 row's maker then receives null. Without a maker, a
// null saturation gives SpectrometerFeature. With a reference, the result is
// GainAdjustedSpectrometerFeature; the USB2000+ row (SaturationSlot) is one example.
std::unique_ptr<SpectrometerFeature> makeLegacySpectrometerFeature(
    const LegacyModelRow& row, const SpectrometerProtocolFactory& implementation) {
    auto saturation = saturationFeature(row.gainReference);
    if (row.spectrometerFeature != nullptr)
        return row.spectrometerFeature(row.spectrometer, implementation, std::move(saturation));
    if (saturation == nullptr)
        return std::make_unique<SpectrometerFeature>(row.spectrometer, implementation);
    return std::make_unique<GainAdjustedSpectrometerFeature>(row.spectrometer, implementation,
                                                             std::move(saturation));
}

// The exchanges are passed in this order: integration time, request, plain read, formatted read
// and trigger mode. The integration exchange counts in units of integrationTimeBase, which is 1
// for the HR2000+ and 1000 for the HR2000.
std::unique_ptr<ProtocolHelper> makeLegacySpectrometerProtocol(const LegacyModelRow& row,
                                                               GainAdjustmentSource& source) {
    const auto pixels = static_cast<std::uint32_t>(row.spectrometer.numberOfPixels);
    return std::make_unique<LegacySpectrometerProtocol>(
        std::make_unique<IntegrationTimeExchange>(
            static_cast<std::uint32_t>(row.spectrometer.integrationTimeBase)),
        std::make_unique<RequestSpectrumExchange>(),
        std::make_unique<ReadSpectrumExchange>(row.frameLength, pixels),
        formattedExchange(row, source), std::make_unique<TriggerModeExchange>());
}

LegacyDevice::LegacyDevice(const LegacyModelRow& row)
    : ModelDevice(row.name, row.endpoints, row.productId, row.usb, row.furtherBuses,
                  std::make_unique<legacyProtocol::LegacyProtocol>()),
      speaksOverTCPIPv4(row.speaksOverTCPIPv4) {
    // The lists own what is built so far, so a throw part-way destroys it with the device.
    for (const LegacyFeatureEntry& entry : row.features) {
        // Each Spectrometer entry builds its own spectrometer feature, so a row listing it twice
        // would hold two.
        if (entry.kind == LegacyFeatureEntry::Spectrometer) {
            // The lambda stores only a reference to `row`. Calling it after the row is destroyed
            // would read freed memory.
            const SpectrometerProtocolFactory implementation =
                [&row](GainAdjustmentSource& source) {
                    return makeLegacySpectrometerProtocol(row, source);
                };
            features.push_back(makeLegacySpectrometerFeature(row, implementation));
        } else {
            features.push_back(auxiliaryFeature(entry));
        }
    }
    // The burst enumerator's value becomes the collection's spectrometer type: 1 for the HR2000+
    // row, 2 for the Maya2000Pro row. The collection is pushed after the loop, so it always comes
    // after the row's features.
    if (row.burst != BurstSource::SpectrometerFeature) {
        const ModelEndpoints& endpoints = row.endpoints;
        features.push_back(std::make_unique<ExtraFeaturesCollection>(
            static_cast<std::int32_t>(row.burst), rawPipeFrame(row), endpoints.cmdOut,
            endpoints.replyIn, endpoints.auxOut, endpoints.dataIn, endpoints.dataIn2));
    }
}

ProtocolFamily LegacyDevice::getSupportedProtocol(const FeatureFamily&,
                                                  const BusFamily& busFamily) const {
    const BusFamilies buses;
    // The feature family is ignored. In the model table, only the Jaz row sets speaksOverTCPIPv4,
    // so every other model answers undefined on TCP/IPv4.
    if (busFamily.equals(buses.USB) || (speaksOverTCPIPv4 && busFamily.equals(buses.TCPIPv4)))
        return api::ProtocolFamilies().LEGACY_USB_PROTOCOL;
    return api::ProtocolFamilies().UNDEFINED_PROTOCOL;
}

}  // namespace spectro
