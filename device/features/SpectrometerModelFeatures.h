#pragma once

// The spectrometer features of the models. A model's row gives the constants and the spectrum
// format; most models need nothing more than SpectrometerFeature, or
// GainAdjustedSpectrometerFeature when they scale to a saturation level, built from their row.
// The names below say which model's feature is meant where one is named. The models whose
// feature does more have classes of their own: the QE65000's wavelengths and the STS binning.
// Thread rules are those of SpectrometerFeature: one device, one thread at a time.

#include <cstdint>
#include <memory>

#include "device/features/SpectrometerFeature.h"
#include "device/protocols/fbp/FBPSpectrumExchanges.h"

namespace spectro {

using HR2000PlusSpectrometerFeature = SpectrometerFeature;
using Maya2000SpectrometerFeature = SpectrometerFeature;
using HR2000SpectrometerFeature = SpectrometerFeature;
using USB2000SpectrometerFeature = SpectrometerFeature;
using HR4000SpectrometerFeature = SpectrometerFeature;
using Maya2000ProSpectrometerFeature = GainAdjustedSpectrometerFeature;
using MayaLSLSpectrometerFeature = GainAdjustedSpectrometerFeature;
using ApexSpectrometerFeature = GainAdjustedSpectrometerFeature;
// Also the Torus's.
using USB2000PlusSpectrometerFeature = GainAdjustedSpectrometerFeature;
using USB4000SpectrometerFeature = GainAdjustedSpectrometerFeature;
using JazSpectrometerFeature = GainAdjustedSpectrometerFeature;
// NIRQuest256 and NIRQuest512: the model's constants give the pixel count (256 or 512).
using NIRQuestSpectrometerFeature = GainAdjustedSpectrometerFeature;
using FlameNIRSpectrometerFeature = GainAdjustedSpectrometerFeature;
// The framed-binary models read their wavelength coefficients over the protocol.
using SparkSpectrometerFeature = SpectrometerFeature;
using QEProSpectrometerFeature = SpectrometerFeature;
using VentanaSpectrometerFeature = SpectrometerFeature;
// The Blaze's saturation feature reads its level over the protocol.
using BlazeSpectrometerFeature = GainAdjustedSpectrometerFeature;

class QE65000SpectrometerFeature : public SpectrometerFeature {
  public:
    using SpectrometerFeature::SpectrometerFeature;

  protected:
    // The QE65000 numbers its pixels from -10.
    std::unique_ptr<WaveCalFeatureInterface> createWavelengthFeature(
        unsigned int pixels) const override;
};

class STSSpectrometerFeature : public SpectrometerFeature {
  public:
    // `constants` are those of the unbinned detector. `unformattedRead` and `formattedRead`
    // are the two read exchanges of `implementation` (it owns them); binning resizes them.
    // Without them binning changes only the pixel count.
    STSSpectrometerFeature(
        const SpectrometerConstants& constants, std::unique_ptr<ProtocolHelper> implementation,
        WaveCalProtocolFactory waveCalProtocol,
        framedBinaryProtocol::FBPReadRawSpectrumExchange* unformattedRead = nullptr,
        framedBinaryProtocol::FBPReadRawSpectrumExchange* formattedRead = nullptr);

    // Asks for the wavelengths of all unbinned pixels and averages groups of 2^binningFactor.
    std::vector<double> getWavelengths(const Protocol& protocol, const Bus& bus) override;

    std::uint8_t getBinningFactor() const { return binningFactor; }
    // The host side of pixel binning: unbinned >> factor pixels, and both read exchanges
    // resized to 2 bytes a pixel plus the 64 bytes of the message around them. Factors above
    // 10 would leave no pixel of 1024 and are refused with IllegalArgumentException.
    void setBinningFactor(std::uint8_t factor);

    static constexpr std::uint8_t MAXIMUM_BINNING_FACTOR = 10;

  private:
    const int unbinnedPixels;
    framedBinaryProtocol::FBPReadRawSpectrumExchange* unformattedRead;
    framedBinaryProtocol::FBPReadRawSpectrumExchange* formattedRead;
    std::uint8_t binningFactor = 0;
};

}  // namespace spectro
