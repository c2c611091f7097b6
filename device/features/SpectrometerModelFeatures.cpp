/*
 * Holds the model features that differ from plain SpectrometerFeature: the QE65000 takes its
 * wavelengths from its own slot feature, and the STS does pixel binning on the host side. The STS
 * feature keeps the unbinned pixel count. Setting a binning factor shrinks numberOfPixels and
 * resizes the read exchanges, and the wavelengths of the unbinned pixels are averaged into binned
 * ones.
 */
#include "device/features/SpectrometerModelFeatures.h"

#include <algorithm>

namespace spectro {

STSSpectrometerFeature::STSSpectrometerFeature(
    const SpectrometerConstants& constants, std::unique_ptr<ProtocolHelper> implementation,
    WaveCalProtocolFactory waveCalProtocol,
    framedBinaryProtocol::FBPReadRawSpectrumExchange* unformattedRead,
    framedBinaryProtocol::FBPReadRawSpectrumExchange* formattedRead)
    : SpectrometerFeature(constants, std::move(implementation), std::move(waveCalProtocol)),
      unbinnedPixels(constants.numberOfPixels),
      unformattedRead(unformattedRead),
      formattedRead(formattedRead) {}

std::unique_ptr<WaveCalFeatureInterface> QE65000SpectrometerFeature::createWavelengthFeature(
    unsigned int pixels) const {
    return std::make_unique<WavelengthEEPROMSlotFeature_QE65000>(pixels);
}

void STSSpectrometerFeature::setBinningFactor(std::uint8_t factor) {
    if (factor > MAXIMUM_BINNING_FACTOR) {
        throw IllegalArgumentException("Specified binning factor is not supported.");
    }
    binningFactor = factor;
    // Example: 1024 unbinned pixels at factor 2 give 256 pixels and read buffers of 2*256+64 = 576
    // bytes.
    numberOfPixels = unbinnedPixels >> factor;
    const auto pixels = static_cast<std::uint32_t>(numberOfPixels);
    for (auto* read : {unformattedRead, formattedRead}) {
        if (read != nullptr) read->resize(2 * pixels + 64, pixels);
    }
}

std::vector<double> STSSpectrometerFeature::getWavelengths(const Protocol& protocol,
                                                           const Bus& bus) {
    std::vector<double> wavelengths =
        createWavelengthFeature(static_cast<unsigned int>(unbinnedPixels))
            ->getWavelengths(protocol, bus);
    if (binningFactor == 0) return wavelengths;

    // Slot k is written only after values k*c .. k*c+c-1 were read, so the mean can be formed
    // in place.
    const std::size_t group = std::size_t{1} << binningFactor;
    const std::size_t binned = wavelengths.size() / group;
    for (std::size_t k = 0; k < binned; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < group; ++j) sum += wavelengths[k * group + j];
        wavelengths[k] = sum / static_cast<double>(group);
    }
    // Trailing values that fill no whole group are dropped.
    wavelengths.resize(std::min<std::size_t>(binned, static_cast<std::size_t>(numberOfPixels)));
    return wavelengths;
}

}  // namespace spectro
