// The device library against simulated units: every legacy model opened through its USB bus
// and read the way the program reads it. The units are written from the wire format alone, so
// a misread format shows here as wrong values, not as a plausible answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "device/buses/usb/SpectrometerUSBInterface.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "device/common/Exceptions.h"
#include "device/features/ExtraFeaturesCollection.h"
#include "device/features/NonlinearityCoeffsFeature.h"
#include "device/features/SerialNumberFeature.h"
#include "device/features/SpectrometerFeature.h"
#include "device/features/StrayLightCoeffsFeature.h"
#include "device/models/LegacyDevice.h"
#include "device/models/LegacyModels.h"
#include "integration/SimulatedUnits.h"
#include "support/ModelWords.h"

namespace spectro::test {
namespace {

// This is the word the bench's "ramp16" pattern gives at pixel j of the n-th spectrum read from a
// unit. The benches below name the same pattern, so expectation and unit agree.
std::uint16_t ramp16(std::uint64_t n, std::size_t j) { return patternWord("ramp16", n, j); }

// Expectations go through the test support's decoding for the row, not the raw word, so each
// model's own conversion of words is applied.
double decoded(const LegacyModelRow& row, std::uint16_t word) { return decodedWord(row, word); }

// The macro runs every test in this suite once on the simulated platform and once through libusb.
class LegacyModelsOnSimulator : public OnEveryBackend {};
INSTANTIATE_ON_EVERY_BACKEND(LegacyModelsOnSimulator);

TEST_P(LegacyModelsOnSimulator, EveryModelIsIdentifiedConfiguredAndRead) {
    // Each legacy row gets its own one-unit bench. A failing ASSERT returns from the whole test
    // body, so the rows after it go unchecked.
    for (const LegacyModelRow* row : models::legacyModelRows()) {
        SCOPED_TRACE(row->name);
        // The serial comes from the product id, so each model's expected text can be predicted,
        // for example productId 4116 gives "SIM-4116".
        const std::string serial = "SIM-" + std::to_string(row->productId);
        useBench(R"({"timing": "fast", "trigger": null, "devices": [{"model": ")" + row->name +
                 R"(", "serial": ")" + serial + R"(", "pattern": "ramp16"}]})");
        OpenedUnit unit = open(*row);
        ASSERT_TRUE(unit.device) << "the unit did not open";

        auto& serialNumber = unit.feature<SerialNumberFeatureInterface>();
        // The slot text keeps its terminating zero byte.
        EXPECT_EQ(serialNumber.readSerialNumber(unit.protocol(), unit.bus()),
                  serial + std::string(1, '\0'));

        auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
        const std::vector<double> wavelengths =
            spectrometer.getWavelengths(unit.protocol(), unit.bus());
        // The wavelength count must equal the row's pixel count. Only then are the loose range
        // checks below meaningful.
        ASSERT_EQ(wavelengths.size(), static_cast<std::size_t>(row->spectrometer.numberOfPixels));
        EXPECT_TRUE(std::is_sorted(wavelengths.begin(), wavelengths.end()));
        EXPECT_GT(wavelengths.front(), 100.0);
        EXPECT_LT(wavelengths.back(), 3000.0);

        const auto nonlinearity =
            unit.feature<NonlinearityCoeffsFeatureInterface>().getNonlinearityCoefficients(
                unit.protocol(), unit.bus());
        // The bench JSON sets no coefficients, so 0.95 and 0.25 are whatever the simulated unit
        // holds by default.
        ASSERT_TRUE(nonlinearity.has_value());
        EXPECT_DOUBLE_EQ(nonlinearity->at(0), 0.95);
        const auto strayLight =
            unit.feature<StrayLightCoeffsFeatureInterface>().getStrayLightCoefficients(
                unit.protocol(), unit.bus());
        ASSERT_TRUE(strayLight.has_value());
        EXPECT_DOUBLE_EQ(strayLight->at(0), 0.25);

        // The unit refuses what its model does not have, so these would fail if a byte were
        // misplaced.
        spectrometer.setIntegrationTimeMicros(
            unit.protocol(), unit.bus(),
            static_cast<std::uint32_t>(row->spectrometer.integrationTimeMinimum));
        // Every trigger mode the row lists is sent in turn. Mode 0 is then set last, so the
        // spectrum below is not read under whichever listed mode came last.
        for (std::int32_t mode : row->spectrometer.triggerModes)
            spectrometer.setTriggerMode(unit.protocol(), unit.bus(), SpectrometerTriggerMode(mode));
        spectrometer.setTriggerMode(unit.protocol(), unit.bus(), SpectrometerTriggerMode(0));

        const auto spectrum = spectrometer.getSpectrum(unit.protocol(), unit.bus());
        ASSERT_TRUE(spectrum.has_value());
        ASSERT_EQ(spectrum->size(), static_cast<std::size_t>(row->spectrometer.numberOfPixels));
        // Mismatches are counted instead of asserted per pixel, so a broken model gives one
        // failure, with pixel 1 shown as the sample. Equality is exact because both sides decode
        // the same word.
        std::size_t wrong = 0;
        for (std::size_t j = 0; j < spectrum->size(); ++j)
            if ((*spectrum)[j] != decoded(*row, ramp16(0, j))) ++wrong;
        EXPECT_EQ(wrong, 0u) << "pixel 1 is " << (*spectrum)[1] << ", expected "
                             << decoded(*row, ramp16(0, 1));
        // The unit is closed before the next row; useBench would also close, but this keeps the
        // unit from outliving its iteration.
        close();
    }
}

TEST_P(LegacyModelsOnSimulator, FourThousandSeriesReadAtBothSpeeds) {
    // Both bus speeds run for both models, and each pairing gets a fresh bench with the
    // "high_speed" flag set.
    for (bool highSpeed : {true, false}) {
        for (const LegacyModelRow* row : {&models::hr4000(), &models::usb4000()}) {
            SCOPED_TRACE(row->name + (highSpeed ? " high speed" : " full speed"));
            useBench(R"({"timing": "fast", "devices": [{"model": ")" + row->name +
                     R"(", "serial": "S1", "pattern": "ramp16", "high_speed": )" +
                     (highSpeed ? "true" : "false") + "}]}");
            OpenedUnit unit = open(*row);
            ASSERT_TRUE(unit.device);
            auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
            // Two spectra in a row are checked against n = 0 and n = 1. A second read that
            // repeated the first fails wherever the pattern differs between them.
            for (std::uint64_t n = 0; n < 2; ++n) {
                const auto spectrum = spectrometer.getSpectrum(unit.protocol(), unit.bus());
                ASSERT_TRUE(spectrum.has_value());
                // The indexing is unchecked, so both models must give at least 3648 pixels. Pixels
                // 1023 and 1024 are neighbours across the 1024th word, where a badly joined
                // transfer would show.
                for (std::size_t j :
                     {std::size_t{0}, std::size_t{1023}, std::size_t{1024}, std::size_t{3647}})
                    EXPECT_EQ((*spectrum)[j], decoded(*row, ramp16(n, j))) << n << " " << j;
            }
            close();
        }
    }
}

}  // namespace
}  // namespace spectro::test
