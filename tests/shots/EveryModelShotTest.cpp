// Every model the library lists takes part in one shot: a bench with one unit of each model,
// discovered and set up, each taking a real burst whose file holds exactly the unit's words as
// its format decodes them, on quillfen-sim and through libusb on the emulated bus. The list of
// models comes from the device factory, so a new model is in this shot by itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ShotChecks.h"
#include "ShotFileReader.h"
#include "ShotRun.h"
#include "device/features/ExtraFeaturesCollection.h"
#include "device/features/FPGAFeatures.h"
#include "device/features/SpectrometerFeature.h"
#include "device/features/StrobeLampFeature.h"
#include "device/features/TemperatureFeature.h"
#include "device/models/DeviceFactory.h"
#include "device/models/FBPModels.h"
#include "device/models/LegacyModels.h"
#include "support/ModelWords.h"

namespace quillfen::shots {
namespace {

using ::testing::Contains;
using ::testing::Not;

// One model as the shot sees it, read from its device and its row.
struct ModelUnderTest {
    std::string name;  // the device's name, which the bench takes as its model
    std::string serial;
    int pixels = 0;
    bool hardwareTrigger = false;
    bool strobe = true;  // a strobe line the setup can enable and single-strobe delays it can set
    bool thermometer = false;
    std::function<double(std::uint16_t)> decode;  // what the host makes of a pattern word
};

template <class Interface>
bool has(spectro::Device& device) {
    for (spectro::Feature* feature : device.getFeatures())
        if (dynamic_cast<Interface*>(feature) != nullptr) return true;
    return false;
}

const std::vector<ModelUnderTest>& everyModel() {
    static const std::vector<ModelUnderTest> models = [] {
        std::vector<ModelUnderTest> found;
        const auto& factory = spectro::DeviceFactory::getInstance();
        for (int position = 0; position < factory.getNumberOfModels(); ++position) {
            std::unique_ptr<spectro::Device> device = factory.createModel(position);
            ModelUnderTest model;
            model.name = device->getName();
            model.serial = "U" + std::to_string(position) + "-" + model.name;
            spectro::SpectrometerFeatureInterface* spectrometer = nullptr;
            for (spectro::Feature* feature : device->getFeatures())
                if (auto* wanted = dynamic_cast<spectro::SpectrometerFeatureInterface*>(feature))
                    spectrometer = wanted;
            model.pixels = spectrometer->getNumberOfPixels();
            for (const auto& mode : spectrometer->getTriggerModes())
                if (mode.getTriggerMode() == 1) model.hardwareTrigger = true;
            const bool collection = has<spectro::ExtraFeaturesCollectionInterface>(*device);
            // The delays are FPGA registers: the collection's, or those of a model whose
            // features are built on its FPGA.
            const bool delays = collection || has<spectro::ContinuousStrobeFeature_FPGA>(*device) ||
                                has<spectro::AcquisitionDelayFeature_FPGA>(*device);
            model.strobe = delays && has<spectro::StrobeLampFeatureInterface>(*device);
            // A board thermometer: the collection's of type 1 (the HR2000+'s), or the framed
            // models' sensors. A cooler's thermometer reads the detector and is not the board's.
            bool collectionThermometer = false;
            for (spectro::Feature* feature : device->getFeatures())
                if (auto* extra = dynamic_cast<spectro::ExtraFeaturesCollection*>(feature))
                    collectionThermometer = extra->getSpectrometerType() == 1;
            model.thermometer =
                collectionThermometer || has<spectro::TemperatureFeatureInterface>(*device);
            model.decode = spectro::test::burstWordDecoder(model.name, collection);
            found.push_back(std::move(model));
        }
        return found;
    }();
    return models;
}

using spectro::test::patternWord;

std::string benchOf(const std::string& pattern) {
    std::string devices;
    for (const ModelUnderTest& model : everyModel()) {
        if (!devices.empty()) devices += ",\n";
        devices += R"({"model": ")" + model.name + R"(", "serial": ")" + model.serial +
                   R"(", "pattern": ")" + pattern + R"("})";
    }
    return R"({"timing": "fast", "trigger": {"after_armed_ms": 50}, "devices": [)" + devices + "]}";
}

// Row k of the file holds spectrum k + 1 of the unit: spectrum 0 was the setup's test spectrum.
// The file keeps 16-bit words, so a gain-adjusted value may lose its fraction.
::testing::AssertionResult holdsTheUnitsWords(const ModelUnderTest& model,
                                              const std::string& pattern,
                                              const StoredValues& spectra, std::uint64_t rows) {
    if (spectra.shape != std::vector<std::uint64_t>{rows, std::uint64_t(model.pixels)})
        return ::testing::AssertionFailure() << "\"Spectra\" has another shape";
    for (std::uint64_t k = 0; k < rows; ++k)
        for (std::size_t j = 0; j < std::size_t(model.pixels); ++j) {
            const double expected = model.decode(patternWord(pattern, k + 1, j));
            const double stored = spectra.values[k * model.pixels + j];
            if (!(std::abs(stored - expected) < 1.0))
                return ::testing::AssertionFailure() << "row " << k << ", pixel " << j << " holds "
                                                     << stored << " instead of " << expected;
        }
    return ::testing::AssertionSuccess();
}

constexpr std::uint64_t SPECTRA = 2;  // discover-all mode's count

// Every unit's file, its words, wavelengths, calibration and temperature.
void expectEveryFile(const ShotFolder& folder, const std::string& pattern,
                     const std::function<std::string(const ModelUnderTest&)>& fileOf) {
    for (const ModelUnderTest& model : everyModel()) {
        SCOPED_TRACE(model.name);
        ShotFileContents file;
        try {
            file = readShotFile(folder.file(fileOf(model)));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_TRUE(holdsTheUnitsWords(model, pattern, file.spectra, SPECTRA));
        const auto& wavelengths = file.wavelengths.values;
        ASSERT_EQ(wavelengths.size(), std::size_t(model.pixels));
        EXPECT_GT(wavelengths.front(), 100.0);
        EXPECT_TRUE(std::is_sorted(wavelengths.begin(), wavelengths.end(), std::less_equal<>()));
        const auto& intervals = file.timeDifferences.values;
        EXPECT_TRUE(std::all_of(intervals.begin(), intervals.end(), [](double t) { return t > 0; }))
            << "an interval is not positive";
        const auto nonlinearity = file.spectraAttributes.find("NonLinearityCalibration");
        ASSERT_NE(nonlinearity, file.spectraAttributes.end());
        EXPECT_NE(nonlinearity->second.values.front(), 0.0) << "no calibration read";
        EXPECT_EQ(file.spectraAttributes.contains("PCBTemperature"), model.thermometer);
    }
}

void expectEveryUnitSetUp(const Shot& shot) {
    std::vector<std::string> aliases;
    for (const ModelUnderTest& model : everyModel()) {
        aliases.push_back(model.serial);
        const std::string statistic =
            "Acquisition statistic for spectrometer " + model.serial + " (" + model.serial + ")";
        EXPECT_THAT(shot.outLines, Contains(statistic)) << model.name;
        // A model without a strobe line or its delays warns once and is set up all the same.
        EXPECT_EQ(std::count(shot.statuses.begin(), shot.statuses.end(),
                             Status{101, "Strobe not available.", model.serial}),
                  model.strobe ? 0 : 1)
            << model.name;
    }
    EXPECT_TRUE(savedOncePerUnitAfterItsOwnLines(shot, aliases));
    EXPECT_THAT(shot.outLines, Not(Contains(" Average time: n/a")));
    EXPECT_EQ(statusesWithCode(shot, 100), std::vector<Status>{}) << "an error was reported";
}

class EveryModelShot : public ::testing::TestWithParam<std::string> {};

void discoverAll(const std::string& pattern, bool throughLibusb) {
    ShotFolder folder;
    folder.writeBench(benchOf(pattern));
    folder.writeConfiguration("[]");
    const Shot shot = runOn(folder, {"-a", "-i", "config.json", "-s", "4"}, throughLibusb);
    ASSERT_EQ(shot.exitCode, 0) << shot.out;
    expectEveryUnitSetUp(shot);
    expectEveryFile(folder, pattern,
                    [](const ModelUnderTest& model) { return model.serial + "_4_.h5"; });
}

TEST_P(EveryModelShot, DiscoversEveryModelAndKeepsEachUnitsWords) {
    discoverAll(GetParam(), false);
}

TEST_P(EveryModelShot, TheProductionProgramDoesTheSameThroughLibusb) {
    discoverAll(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Patterns, EveryModelShot, ::testing::Values("ramp", "ramp16"));

// A configured shot of the same bench: "Hardware" for every model that has a hardware trigger.
void configuredHardwareShot(bool throughLibusb) {
    ShotFolder folder;
    folder.writeBench(benchOf("ramp16"));
    nlohmann::json configuration = nlohmann::json::array();
    for (const ModelUnderTest& model : everyModel())
        configuration.push_back({{"SerialNumber", model.serial},
                                 {"SpectrometerName", model.serial},
                                 {"Spectra", SPECTRA},
                                 {"IntegrationTime_us", 20000},
                                 {"TriggerType", model.hardwareTrigger ? "Hardware" : "Software"},
                                 {"DataFilePath", model.serial + "_{shot}.h5"}});
    folder.writeConfiguration(configuration.dump());
    const Shot shot = runOn(folder, {"-a", "-i", "config.json", "-s", "9"}, throughLibusb);
    ASSERT_EQ(shot.exitCode, 0) << shot.out;
    expectEveryUnitSetUp(shot);
    for (const ModelUnderTest& model : everyModel())
        EXPECT_THAT(shot.outLines, Contains(std::string("   Trigger mode is ") +
                                            (model.hardwareTrigger ? "Hardware" : "Software")))
            << model.name;
    expectEveryFile(folder, "ramp16",
                    [](const ModelUnderTest& model) { return model.serial + "_9.h5"; });
}

TEST(EveryModelConfiguredShot, HardwareTriggerWhereTheModelHasOne) {
    configuredHardwareShot(false);
}

TEST(EveryModelConfiguredShot, TheProductionProgramDoesTheSameThroughLibusb) {
    configuredHardwareShot(true);
}

}  // namespace
}  // namespace quillfen::shots
