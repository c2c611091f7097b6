#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/api/SpectroWrapper.h"
#include "support/ModelWords.h"

namespace spectro::test {

// Buffers of one burst of `count` spectra of `pixels` values, filled with -1 beforehand.
struct Burst {
    Burst(std::size_t count, std::size_t pixels)
        : spectra(count * pixels, -1.0), intervals(count, -1.0) {}

    std::vector<double> spectra;
    std::vector<double> intervals;
    std::int32_t pixels = -1;
    std::optional<std::int64_t> firstTimestamp = 42;
    std::atomic<std::uint8_t> started{0};
    int code = -1;
    int result = -1;

    void take(SpectroWrapper& facade, int slot) {
        result = facade.collectSpectra(slot, &code, static_cast<std::int32_t>(intervals.size()),
                                       spectra, &pixels, intervals, &firstTimestamp, &started);
    }
    // Rows [0, taken) hold spectra first.. of the ramp; the other rows are 0.
    std::size_t wrongValues(std::size_t taken, std::uint64_t first = 0) const {
        const std::size_t width = spectra.size() / intervals.size();
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < intervals.size(); ++k)
            for (std::size_t j = 0; j < width; ++j)
                if (spectra[k * width + j] !=
                    (k < taken ? static_cast<double>(patternWord("ramp16", first + k, j)) : 0.0))
                    ++wrong;
        return wrong;
    }
};

}  // namespace spectro::test
