/*
 * The abstract pixel-binning operations. There are two separately settable values: the current
 * factor and a default factor, plus a read-only maximum the unit reports.
 */
#pragma once

// Pixel binning has no generic member; the STS model brings its own feature.

#include <cstdint>

#include "device/common/Feature.h"

namespace spectro {

class PixelBinningFeatureInterface : public virtual Feature {
  public:
    // This changes the factor in use now, as opposed to the default setters below.
    virtual void setPixelBinningFactor(const Protocol& protocol, const Bus& bus,
                                       std::uint8_t factor) = 0;
    virtual std::uint8_t getPixelBinningFactor(const Protocol& protocol, const Bus& bus) = 0;
    // Reset takes no factor. What the unit falls back to is decided by the protocol side.
    virtual void resetDefaultPixelBinningFactor(const Protocol& protocol, const Bus& bus) = 0;
    virtual void setDefaultPixelBinningFactor(const Protocol& protocol, const Bus& bus,
                                              std::uint8_t factor) = 0;
    virtual std::uint8_t getDefaultPixelBinningFactor(const Protocol& protocol, const Bus& bus) = 0;
    // This is the largest factor the unit reports. Implementations may check requested factors
    // against it.
    virtual std::uint8_t getMaxPixelBinningFactor(const Protocol& protocol, const Bus& bus) = 0;
};

}  // namespace spectro
