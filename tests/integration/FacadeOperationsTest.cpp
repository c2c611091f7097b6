// The facade's operations on simulated units: the program's setup sequence, the burst, the
// units without the extra features collection, refused arguments and failing units.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/api/SpectroWrapper.h"
#include "device/common/Exceptions.h"
#include "device/features/SpectrometerFeature.h"
#include "device/models/LegacyModels.h"
#include "device/support/MessageOf.h"
#include "integration/FacadeBurst.h"
#include "integration/SimulatedUnits.h"
#include "support/FacadeCalls.h"

namespace spectro::test {
namespace {

double ramp16(std::uint64_t n, std::size_t j) { return patternWord("ramp16", n, j); }

// A fast bench without a hardware trigger, one "ramp16" unit per model; `extra` is added to
// the first unit's keys.
std::string benchOf(const std::vector<std::string>& models, const std::string& extra = "") {
    std::string devices;
    for (std::size_t i = 0; i < models.size(); ++i) {
        devices += std::string(i == 0 ? "" : ", ") + R"({"model": ")" + models[i] +
                   R"(", "serial": "U)" + std::to_string(i) + R"(", "pattern": "ramp16")" +
                   (i == 0 ? extra : "") + "}";
    }
    return R"({"timing": "fast", "trigger": null, "devices": [)" + devices + "]}";
}

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FacadeOperations : public SimulatedUnits {
  protected:
    void TearDown() override {
        for (int i = 0; i < SpectroWrapper::SLOT_COUNT; ++i) facade.closeSpectrometer(i, nullptr);
        SimulatedUnits::TearDown();
    }

    // Puts the bench on the bus and opens its units into slots 0, 1, ...
    bool openBench(const std::string& bench, int units = 1) {
        useBench(bench);
        for (int i = 0; i < units; ++i) {
            int code = -1;
            if (facade.openSpectrometer(i, &code) != 0 || code != 0) return false;
        }
        return true;
    }

    SpectroWrapper& facade = SpectroWrapper::getInstance();
};

TEST_F(FacadeOperations, SetsUpAnHR2000PlusAsTheProgramDoes) {
    ASSERT_TRUE(
        openBench(benchOf({"HR2000+"}, R"(, "pcb_temperature_c": 31.25, "fpga_version": 12290)")));
    // Both delays are written before either is read back, so that swapped registers show.
    FacadeCalls calls(facade);
    calls.integrationMicros = 4000;
    calls.expect(0, {{"getFWversion", 0, 12290},
                     {"setStrobeHighDelay"},
                     {"setStrobeLowDelay"},
                     {"getStrobeHighDelay", 0, 0},
                     {"getStrobeLowDelay", 0, 1000},
                     {"enableStrobeLamp"},
                     {"setTriggerMode"},
                     {"getMinIntegrationTimeMicros", 0, 1000},
                     {"getMaxIntegrationTimeMicros", 0, 655350000},
                     {"setIntegrationTimeMicros"},
                     {"queryStatus", 0, 1},
                     {"getSpectrumLength", 0, 2048}});
    EXPECT_EQ(calls.integration, 4000);

    // Room for more than the pixels: 2048 are copied and the rest stays as it was.
    std::vector<double> wavelengths(2050, -1.0);
    int code = -1;
    EXPECT_EQ(facade.getWavelengths(0, &code, wavelengths.data(), 2050), 2048);
    EXPECT_EQ(code, 0);
    for (std::size_t j = 1; j < 2048; ++j) ASSERT_GT(wavelengths[j], wavelengths[j - 1]) << j;
    EXPECT_GT(wavelengths[0], 0.0);
    EXPECT_EQ(wavelengths[2048], -1.0);
    EXPECT_EQ(wavelengths[2049], -1.0);

    std::array<double, 8> nonlinearity;
    nonlinearity.fill(-1.0);
    double strayLight = -1.0;
    code = -1;
    EXPECT_EQ(facade.getCalibration(0, &code, &nonlinearity, &strayLight), 7);
    EXPECT_EQ(code, 0);
    const std::array<double, 8> expected{0.95, 8.5e-06, -2.1e-10, 4.0e-15, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(nonlinearity[i], expected[i]) << i;
    EXPECT_DOUBLE_EQ(strayLight, 0.25);

    // The unit's first spectrum, into a buffer shorter than the pixel count.
    std::vector<double> spectrum(101, -1.0);
    code = -1;
    EXPECT_EQ(facade.getSpectrum(0, &code, spectrum.data(), 100), 100);
    EXPECT_EQ(code, 0);
    for (std::size_t j = 0; j < 100; ++j) EXPECT_EQ(spectrum[j], ramp16(0, j)) << j;
    EXPECT_EQ(spectrum[100], -1.0);

    code = -1;
    EXPECT_NEAR(facade.getPCBTemperature(0, &code), 31.25, 0.004);
    EXPECT_EQ(code, 0);
    calls.triggerMode = 1;
    calls.expect(0, {{"setTriggerMode"}});
}

TEST_F(FacadeOperations, AMaya2000ProHasNoBoardTemperature) {
    ASSERT_TRUE(openBench(benchOf({"Maya2000Pro"}, R"(, "fpga_version": 12291)")));
    int code = -1;
    EXPECT_TRUE(std::isnan(facade.getPCBTemperature(0, &code)));
    EXPECT_EQ(code, 0);
    // The collection itself answers.
    code = -1;
    EXPECT_EQ(facade.getFWversion(0, &code), 12291);
    EXPECT_EQ(code, 0);
}

// Without the collection the facade reaches the model's own features: the FPGA registers of
// a model built on an FPGA, the framed models' revision, temperature and cooler, the
// calibration features, the integration time the unit took, and a burst through the
// spectrometer feature. What a model really lacks is code 5, never an invented value.
struct OwnFeaturesCase {
    std::string model;
    std::string benchKeys;
    std::optional<int> firmware;        // none: code 5
    bool strobeDelays;                  // FPGA registers 0x38 and 0x3C
    std::optional<double> temperature;  // none: not-a-number with code 0
    double (*word)(double ramp);        // what the host makes of a ramp16 word
    std::array<double, 8> nonlinearity;
    int order;
    double strayLight;
};

void PrintTo(const OwnFeaturesCase& c, std::ostream* out) { *out << c.model; }

constexpr std::array<double, 8> LEGACY_NONLINEARITY{0.95, 8.5e-06, -2.1e-10, 4.0e-15, 0, 0, 0, 0};
// The framed units send single-precision coefficients.
constexpr std::array<double, 8> FRAMED_NONLINEARITY{0.95f, 8.5e-06f, -2.1e-10f, 4.0e-15f,
                                                    0,     0,        0,         0};

class FacadeWithoutCollection : public FacadeOperations,
                                public ::testing::WithParamInterface<OwnFeaturesCase> {};

TEST_P(FacadeWithoutCollection, ReachesTheModelsOwnFeatures) {
    const OwnFeaturesCase& c = GetParam();
    ASSERT_TRUE(openBench(benchOf({c.model}, c.benchKeys)));
    // Both delays are written before either is read back, so that swapped registers show.
    const int delays = c.strobeDelays ? 0 : 5;
    const auto delay = [&](double value) {
        return c.strobeDelays ? std::optional(value) : std::nullopt;
    };
    FacadeCalls(facade).expect(0, {{"getFWversion", c.firmware ? 0 : 5, c.firmware},
                                   {"setStrobeHighDelay", delays},
                                   {"setStrobeLowDelay", delays},
                                   {"getStrobeHighDelay", delays, delay(0)},
                                   {"getStrobeLowDelay", delays, delay(1000)}});

    int code = -1;
    const double temperature = facade.getPCBTemperature(0, &code);
    EXPECT_EQ(code, 0);
    if (c.temperature)
        EXPECT_DOUBLE_EQ(temperature, *c.temperature);
    else
        EXPECT_TRUE(std::isnan(temperature)) << temperature;

    // Before any setting the unit has told nothing; afterwards its integration time is known.
    std::int32_t integration = -7;
    code = -1;
    EXPECT_EQ(facade.queryStatus(0, &code, &integration), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(integration, -7);
    const int minimum = facade.getMinIntegrationTimeMicros(0, &code);
    facade.setIntegrationTimeMicros(0, &code, static_cast<std::uint32_t>(minimum) * 2);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(facade.queryStatus(0, &code, &integration), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(integration, minimum * 2);

    std::array<double, 8> nonlinearity;
    nonlinearity.fill(-7.0);
    double strayLight = -7.0;
    code = -1;
    EXPECT_EQ(facade.getCalibration(0, &code, &nonlinearity, &strayLight), c.order);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(nonlinearity, c.nonlinearity);
    EXPECT_DOUBLE_EQ(strayLight, c.strayLight);

    // The burst: spectra 0.. of the unit, decoded as a single spectrum of the model is.
    const auto pixels = static_cast<std::size_t>(facade.getSpectrumLength(0, &code));
    Burst burst(3, pixels);
    burst.take(facade, 0);
    EXPECT_EQ(burst.code, 0);
    EXPECT_EQ(burst.result, static_cast<int>(3 * pixels));
    EXPECT_EQ(burst.pixels, static_cast<std::int32_t>(pixels));
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t j = 0; j < pixels; ++j)
            if (burst.spectra[k * pixels + j] != c.word(ramp16(k, j))) ++wrong;
    EXPECT_EQ(wrong, 0u);
    for (double interval : burst.intervals) EXPECT_GT(interval, 0.0);
    EXPECT_TRUE(burst.firstTimestamp.has_value());
    EXPECT_EQ(burst.started.load(), 1);
}

double plainWord(double w) { return w; }
double twelveBits(double w) { return static_cast<double>(static_cast<int>(w) & 0x0FFF); }
double usb4000Gain(double w) { return std::min(65535.0, (w * 65535.0) / 62000.0); }

INSTANTIATE_TEST_SUITE_P(
    Models, FacadeWithoutCollection,
    ::testing::Values(
        // No FPGA, no thermometer: firmware and delays are missing, the temperature unknown.
        OwnFeaturesCase{"USB2000", "", std::nullopt, false, std::nullopt, twelveBits,
                        LEGACY_NONLINEARITY, 7, 0.25},
        // Built on an FPGA: its registers answer as the collection's do.
        OwnFeaturesCase{"USB4000", R"(, "fpga_version": 12291)", 12291, true, std::nullopt,
                        usb4000Gain, LEGACY_NONLINEARITY, 7, 0.25},
        // A cooler's thermometer reads the detector, not the board: no board temperature.
        OwnFeaturesCase{"QE65000", "", 12288, true, std::nullopt, plainWord, LEGACY_NONLINEARITY, 7,
                        0.25},
        // The framed models: revision, board temperature (sensor 0), no FPGA registers.
        OwnFeaturesCase{"STS", R"(, "pcb_temperature_c": 31.25)", 0x0320, false, 31.25, plainWord,
                        FRAMED_NONLINEARITY, 7, 0.25f},
        OwnFeaturesCase{"QE-PRO", "", std::nullopt, false, std::nullopt, plainWord,
                        FRAMED_NONLINEARITY, 7, 0.25f}),
    [](const ::testing::TestParamInfo<OwnFeaturesCase>& info) {
        std::string name;
        for (char ch : info.param.model)
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

TEST_F(FacadeOperations, AMissingFeatureGivesCodeFive) {
    // The Apex has no strobe lamp.
    ASSERT_TRUE(openBench(benchOf({"Apex"})));
    int code = -1;
    facade.enableStrobeLamp(0, &code);
    EXPECT_EQ(code, 5);
}

TEST_F(FacadeOperations, RefusedArgumentsAndBuffers) {
    ASSERT_TRUE(openBench(benchOf({"HR2000+", "USB2000"}), 2));
    char model[SpectroWrapper::MODEL_NAME_BUFFER];
    facade.getModelName(1, nullptr, model);
    ASSERT_STREQ(model, "USB2000");

    struct Case {
        int slot;
        std::uint32_t micros;
        int code;
    };
    // The USB2000 checks whole milliseconds: up to 999 us above its maximum pass.
    const Case cases[] = {{0, 999, 8},       {0, 1000, 0},      {0, 655350000, 0},
                          {0, 655350001, 8}, {1, 2999, 8},      {1, 3000, 0},
                          {1, 655350999, 0}, {1, 655351000, 8}, {0, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + ": " + std::to_string(c.micros));
        int code = -1;
        facade.setIntegrationTimeMicros(c.slot, &code, c.micros);
        EXPECT_EQ(code, c.code);
    }
    // A refused time leaves the unit's time as it was.
    int code = -1;
    facade.setIntegrationTimeMicros(0, &code, 20000);
    facade.setIntegrationTimeMicros(0, &code, 999);
    EXPECT_EQ(code, 8);
    std::int32_t integration = -1;
    facade.queryStatus(0, &code, &integration);
    EXPECT_EQ(integration, 20000);

    code = -1;
    facade.setTriggerMode(0, &code, 7);  // not one of the model's modes
    EXPECT_EQ(code, 6);
    code = -1;
    facade.setTriggerMode(1, &code, 2);  // the USB2000 has 0, 1 and 3
    EXPECT_EQ(code, 6);

    code = -1;
    EXPECT_EQ(facade.getSpectrum(0, &code, nullptr, 2048), 0);
    EXPECT_EQ(code, 7);
    code = -1;
    EXPECT_EQ(facade.getWavelengths(0, &code, nullptr, 2048), 0);
    EXPECT_EQ(code, 7);
}

TEST_F(FacadeOperations, DeviceFailuresGiveCodeSixAndTheNeutralResult) {
    struct Case {
        int opcode;  // the command the unit refuses
        const char* call;
    };
    const Case cases[] = {
        {0x6B, "getFWversion"},      {0x6B, "getStrobeHighDelay"},
        {0x6B, "getStrobeLowDelay"}, {0x6A, "setStrobeHighDelay"},
        {0x6A, "setStrobeLowDelay"}, {0x6C, "getPCBTemperature"},
        {0xFE, "queryStatus"},       {0x05, "getCalibration"},
        {0x05, "getWavelengths"},    {0x02, "setIntegrationTimeMicros"},
        {0x0A, "setTriggerMode"},    {0x03, "enableStrobeLamp"},
        {0x09, "getSpectrum"},       {0x09, "collectSpectra"},
    };
    FacadeCalls calls(facade, 2048);
    calls.triggerMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        ASSERT_TRUE(openBench(benchOf(
            {"HR2000+"}, R"(, "faults": {"fail_opcodes": [)" + std::to_string(c.opcode) + "]}")));
        calls.expect(0, {{c.call, 6, 0}});
        facade.closeSpectrometer(0, nullptr);
    }
}

TEST_F(FacadeOperations, ARefusedSpectrumRequestIsAProtocolFailureAndGivesCodeSix) {
    const std::string bench = benchOf({"HR2000+"}, R"(, "faults": {"fail_opcodes": [9]})");
    // The spectrometer feature passes the request's failure on unconverted.
    useBench(bench);
    {
        OpenedUnit unit = open(models::hr2000Plus());
        ASSERT_TRUE(unit.device);
        auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
        EXPECT_THROW(spectrometer.getSpectrum(unit.protocol(), unit.bus()), ProtocolException);
        EXPECT_EQ(messageOf([&] { spectrometer.getSpectrum(unit.protocol(), unit.bus()); }),
                  "Failed to write to bus.");
    }
    ASSERT_TRUE(openBench(bench));
    std::vector<double> spectrum(2048, -1.0);
    int code = -1;
    EXPECT_EQ(facade.getSpectrum(0, &code, spectrum.data(), 2048), 0);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(spectrum[0], -1.0);
    // The unit goes on answering other calls.
    code = -1;
    EXPECT_EQ(facade.getSpectrumLength(0, &code), 2048);
    EXPECT_EQ(code, 0);
}

TEST_F(FacadeOperations, CollectsASoftwareTriggeredBurst) {
    ASSERT_TRUE(openBench(benchOf({"HR2000+"})));
    int code = -1;
    facade.setIntegrationTimeMicros(0, &code, 10000);
    facade.setTriggerMode(0, &code, 0);
    ASSERT_EQ(code, 0);

    Burst burst(4, 2048);
    const std::int64_t before = steadyNow();
    burst.take(facade, 0);
    const std::int64_t after = steadyNow();
    EXPECT_EQ(burst.code, 0);
    EXPECT_EQ(burst.result, 4 * 2048);
    EXPECT_EQ(burst.pixels, 2048);
    EXPECT_EQ(burst.wrongValues(4), 0u);
    for (double interval : burst.intervals) EXPECT_GT(interval, 0.0);
    EXPECT_EQ(burst.started.load(), 1);
    ASSERT_TRUE(burst.firstTimestamp.has_value());
    EXPECT_GT(*burst.firstTimestamp, before);
    EXPECT_LT(*burst.firstTimestamp, after);
}

TEST_F(FacadeOperations, AFailedBurstKeepsTheFramesItTook) {
    struct Case {
        std::string faults;
        std::size_t taken;
    };
    const Case cases[] = {
        {R"({"disconnect_after_spectra": 2})", 2},  // the third request cannot be written
        {R"({"fail_opcodes": [9]})", 0},            // no frame at all
        {R"({"bad_sync_at_spectrum": 1})", 4},      // every frame came, one out of step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        ASSERT_TRUE(openBench(benchOf({"HR2000+"}, R"(, "faults": )" + c.faults)));
        Burst burst(4, 2048);
        burst.take(facade, 0);
        EXPECT_EQ(burst.code, 6);
        EXPECT_EQ(burst.result, 0);
        EXPECT_EQ(burst.wrongValues(c.taken), 0u);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(burst.intervals[k] > 0.0, k < c.taken) << k;
        EXPECT_EQ(burst.firstTimestamp.has_value(), c.taken > 0);
        EXPECT_EQ(burst.started.load(), c.taken > 0 ? 1 : 0);
        facade.closeSpectrometer(0, nullptr);
    }
}

TEST_F(FacadeOperations, BurstsOfTwoSlotsRunAtTheSameTime) {
    ASSERT_TRUE(openBench(benchOf({"HR2000+", "HR2000+"}), 2));
    Burst first(5, 2048);
    Burst second(5, 2048);
    std::thread one([&] { first.take(facade, 0); });
    std::thread two([&] { second.take(facade, 1); });
    one.join();
    two.join();
    for (const Burst* burst : {&first, &second}) {
        EXPECT_EQ(burst->code, 0);
        EXPECT_EQ(burst->result, 5 * 2048);
        EXPECT_EQ(burst->wrongValues(5), 0u);
        EXPECT_EQ(burst->started.load(), 1);
    }
}

}  // namespace
}  // namespace spectro::test
