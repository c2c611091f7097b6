// The framed-binary models against simulated units: each opened over USB through its row, the
// STS over a serial line (a pseudo-terminal), the Blaze and the Jaz over loopback TCP, and the
// ways those lines fail. The units are written from the wire format alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/api/SpectroWrapper.h"
#include "device/buses/network/IPv4SocketDeviceLocator.h"
#include "device/buses/rs232/RS232DeviceLocator.h"
#include "device/common/Exceptions.h"
#include "device/features/BurstLoop.h"
#include "device/features/IrradCalFeature.h"
#include "device/features/NonlinearityCoeffsFeature.h"
#include "device/features/STSPixelBinningFeature.h"
#include "device/features/SerialNumberFeature.h"
#include "device/features/SpectrometerFeature.h"
#include "device/features/StrayLightCoeffsFeature.h"
#include "device/features/StrobeLampFeature.h"
#include "device/models/FBPDevice.h"
#include "device/models/FBPModels.h"
#include "device/models/LegacyDevice.h"
#include "device/models/LegacyModels.h"
#include "device/support/MessageOf.h"
#include "integration/SimulatedUnits.h"
#include "sim/BenchConfig.h"
#include "sim/SimBench.h"
#include "sim/transports/PseudoTerminalUnit.h"
#include "sim/transports/TcpUnitServer.h"
#include "support/ModelWords.h"

namespace spectro::test {
namespace {

// Gives the raw word the bench's "ramp16" pattern puts at pixel j of the unit's spectrum n; n
// counts spectra from the unit's first one, which these tests always read as n = 0.
std::uint16_t ramp16(std::uint64_t n, std::size_t j) { return patternWord("ramp16", n, j); }

// Chooses the device class by the row's address, not its contents: only the very row returned by
// models::ventana() gets the Ventana class, and every other row, including a copy of the Ventana
// row, gets the generic FBPDevice built from that row.
std::unique_ptr<Device> deviceOf(const FBPModelRow& row) {
    if (&row == &models::ventana()) return std::make_unique<Ventana>();
    return std::make_unique<FBPDevice>(row);
}

// Builds the JSON of a bench with one fast, untriggered ramp16 unit. `extra` is spliced in after
// the pattern key, so it must start with a comma; ("STS", "S1") gives {"timing": "fast",
// "trigger": null, "devices": [{"model": "STS", "serial": "S1", "pattern": "ramp16"}]}.
std::string oneUnitBench(const std::string& model, const std::string& serial,
                         const std::string& extra = "") {
    return R"({"timing": "fast", "trigger": null, "devices": [{"model": ")" + model +
           R"(", "serial": ")" + serial + R"(", "pattern": "ramp16")" + extra + "}]}";
}

// Turns a raw pattern word into the value the host reports for that model, so the expected spectra
// follow each model's own decoding.
double formatted(const FBPModelRow& row, std::uint16_t w) { return decodedWord(row, w); }

// Stops at the first wrong pixel, so a bad spectrum gives one failure instead of one per pixel; an
// empty spectrum passes, which is why callers check the size first.
void expectRamp16(const std::vector<double>& spectrum, std::uint64_t n, const FBPModelRow& row) {
    for (std::size_t j = 0; j < spectrum.size(); ++j) {
        if (spectrum[j] != formatted(row, ramp16(n, j))) {
            ADD_FAILURE() << "spectrum " << n << " pixel " << j << " is " << spectrum[j];
            return;
        }
    }
}

// The instantiation below runs each TEST_P of this suite once per backend, so every check here is
// repeated on each of them.
class FBPModelsOnSimulator : public OnEveryBackend {};
INSTANTIATE_ON_EVERY_BACKEND(FBPModelsOnSimulator);

// Each row gets a fresh bench whose serial carries the row's product id in decimal, so one model's
// unit cannot be mistaken for another's.
TEST_P(FBPModelsOnSimulator, EveryModelIsIdentifiedConfiguredAndReadOverUSB) {
    for (const FBPModelRow* row : models::fbpModelRows()) {
        SCOPED_TRACE(row->name);
        const std::string serial = "FBP-" + std::to_string(row->productId);
        useBench(oneUnitBench(row->name, serial));
        OpenedUnit unit = open(deviceOf(*row));
        ASSERT_TRUE(unit.device) << "the unit did not open";

        // The text keeps its terminating zero byte.
        EXPECT_EQ(unit.feature<SerialNumberFeatureInterface>().readSerialNumber(unit.protocol(),
                                                                                unit.bus()),
                  serial + '\0');
        // The wavelength checks are loose: one value per pixel, ascending, and inside 100 to 1200.
        auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
        const auto wavelengths = spectrometer.getWavelengths(unit.protocol(), unit.bus());
        ASSERT_EQ(wavelengths.size(), static_cast<std::size_t>(spectrometer.getNumberOfPixels()));
        EXPECT_TRUE(std::is_sorted(wavelengths.begin(), wavelengths.end()));
        EXPECT_GT(wavelengths.front(), 100.0);
        EXPECT_LT(wavelengths.back(), 1200.0);
        // A missing coefficient list becomes an empty one through value_or, so an absent list and
        // an empty list fail the same way.
        EXPECT_FALSE(unit.feature<NonlinearityCoeffsFeatureInterface>()
                         .getNonlinearityCoefficients(unit.protocol(), unit.bus())
                         .value_or(std::vector<double>{})
                         .empty());
        // Only the presence of the stray-light coefficients is checked, not their values.
        EXPECT_TRUE(unit.feature<StrayLightCoeffsFeatureInterface>()
                        .getStrayLightCoefficients(unit.protocol(), unit.bus())
                        .has_value());
        // The irradiance calibration is the longest reply: 4096 bytes and more after its header,
        // read in one piece on every backend.
        for (Feature* feature : unit.device->getFeatures()) {
            // Models without an irradiance calibration feature skip this block, so the loop checks
            // zero or more such features.
            auto* irradiance = dynamic_cast<IrradCalFeatureInterface*>(feature);
            if (irradiance == nullptr) continue;
            const auto values = irradiance->readIrradianceCalibration(unit.protocol(), unit.bus());
            // For N pixels the last value is 0.5 + 0.001 (N - 1); with 1024 pixels that is 1.523.
            // The expectation is computed in float, the type the values come back in.
            ASSERT_EQ(values.size(), static_cast<std::size_t>(spectrometer.getNumberOfPixels()));
            // The bench's units keep 0.5 + 0.001 i for pixel i.
            EXPECT_EQ(values.back(), 0.5f + 0.001f * static_cast<float>(values.size() - 1));
        }

        // The strict unit refuses an integration time or trigger mode it does not have.
        spectrometer.setIntegrationTimeMicros(
            unit.protocol(), unit.bus(),
            static_cast<std::uint32_t>(spectrometer.getIntegrationTimeMinimum()));
        // Every advertised mode is set once and mode 0 last, so the spectrum below is taken in
        // mode 0; a refusal from the strict unit would throw and end the test.
        for (const SpectrometerTriggerMode& mode : spectrometer.getTriggerModes())
            spectrometer.setTriggerMode(unit.protocol(), unit.bus(), mode);
        spectrometer.setTriggerMode(unit.protocol(), unit.bus(), SpectrometerTriggerMode(0));

        // This is the first spectrum since the bench was set up, hence ramp index 0 below.
        const auto spectrum = spectrometer.getSpectrum(unit.protocol(), unit.bus());
        ASSERT_TRUE(spectrum.has_value());
        ASSERT_EQ(spectrum->size(), static_cast<std::size_t>(spectrometer.getNumberOfPixels()));
        expectRamp16(*spectrum, 0, *row);
    }
}

// The STS unit has 1024 pixels; with binning factor 2 each bin covers four of them, so 1024 / 4 =
// 256 values.
TEST_P(FBPModelsOnSimulator, STSBinningShrinksSpectraAndWavelengthsTogether) {
    useBench(oneUnitBench("STS", "STS00417"));
    OpenedUnit unit = open(deviceOf(models::sts()));
    ASSERT_TRUE(unit.device);
    auto& binning = unit.feature<STSPixelBinningFeature>();
    auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
    const auto unbinned = spectrometer.getWavelengths(unit.protocol(), unit.bus());

    // A factor f groups 2^f pixels, so the maximum of 3 means eight pixels per bin.
    EXPECT_EQ(binning.getMaxPixelBinningFactor(unit.protocol(), unit.bus()), 3);
    binning.setPixelBinningFactor(unit.protocol(), unit.bus(), 2);
    EXPECT_EQ(binning.getPixelBinningFactor(unit.protocol(), unit.bus()), 2);
    const auto spectrum = spectrometer.getSpectrum(unit.protocol(), unit.bus());
    ASSERT_TRUE(spectrum.has_value());
    ASSERT_EQ(spectrum->size(), 256u);
    // The unit sends the 256 binned words itself; the host does not sum them, so the ramp still
    // lines up pixel for pixel.
    expectRamp16(*spectrum, 0, models::sts());
    // Wavelengths are averaged on the host: bin 1 is the mean of unbinned pixels 4 to 7.
    const auto binned = spectrometer.getWavelengths(unit.protocol(), unit.bus());
    ASSERT_EQ(binned.size(), 256u);
    EXPECT_DOUBLE_EQ(binned[1], (unbinned[4] + unbinned[5] + unbinned[6] + unbinned[7]) / 4);

    // Factor 4 lies above the maximum of 3 and is refused with this message.
    EXPECT_EQ(messageOf([&] { binning.setPixelBinningFactor(unit.protocol(), unit.bus(), 4); }),
              "Specified binning factor is not supported.");
    // The refused factor leaves the earlier factor 2 in force, so the pixel count stays at 256.
    EXPECT_EQ(spectrometer.getNumberOfPixels(), 256);
}

TEST_P(FBPModelsOnSimulator, RefusedSettingsFailInsteadOfPassingForDone) {
    // 0x00110110 trigger mode, 0x00110010 integration time, 0x00110410 strobe enable.
    useBench(oneUnitBench(
        "QE-PRO", "QEP01234",
        R"(, "faults": {"nack_message_types": [1114384, "0x00110010", "0x00110410"]})"));
    // Each of the three refused message types should surface as its own protocol error, instead of
    // the setting being taken for done.
    OpenedUnit unit = open(deviceOf(models::qePro()));
    ASSERT_TRUE(unit.device);
    auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
    EXPECT_EQ(messageOf([&] {
                  spectrometer.setTriggerMode(unit.protocol(), unit.bus(),
                                              SpectrometerTriggerMode(1));
              }),
              "Caught protocol exception: Device refused the trigger mode command.");
    EXPECT_EQ(messageOf([&] {
                  spectrometer.setIntegrationTimeMicros(unit.protocol(), unit.bus(), 20000);
              }),
              "Caught protocol exception: Device refused the integration time command.");
    // try and catch are used here so that both the exception type, FeatureControlException, and
    // its text are checked; no exception at all is reported as a failure.
    try {
        unit.feature<StrobeLampFeatureInterface>().setStrobeLampEnable(unit.protocol(), unit.bus(),
                                                                       true);
        ADD_FAILURE() << "a refused strobe enable passed for done";
    } catch (const FeatureControlException& e) {
        EXPECT_STREQ(e.what(),
                     "Caught protocol exception: Device refused the strobe enable command.");
    }
    // The direct connection is released before the facade opens the same bench's unit in slot 0.
    unit.device.reset();

    // The program enables the strobe through the facade and says so only when the code is 0.
    SpectroWrapper& facade = SpectroWrapper::getInstance();
    // -1 is a value the facade never reports as success, so a code that is left unwritten also
    // fails the check.
    int code = -1;
    ASSERT_EQ(facade.openSpectrometer(0, &code), 0);
    facade.enableStrobeLamp(0, &code);
    // The refused strobe enable reaches the program as DATA_TRANSFER_ERROR, not as code 0.
    EXPECT_EQ(code, SpectroWrapper::DATA_TRANSFER_ERROR);
    facade.closeSpectrometer(0, &code);
}

TEST_P(FBPModelsOnSimulator, ASerialNumberOfFifteenHundredCharactersStaysInItsBuffers) {
    // Up to the longest serial number a framed unit may hold, far past one USB packet.
    for (const std::size_t length : {std::size_t{1500}, std::size_t{4096}}) {
        SCOPED_TRACE(length);
        // Serials of 1500 and 4096 'S' characters; the reader must return every character plus the
        // terminating zero.
        const std::string serial(length, 'S');
        useBench(oneUnitBench("STS", serial));
        OpenedUnit unit = open(deviceOf(models::sts()));
        ASSERT_TRUE(unit.device);
        EXPECT_EQ(unit.feature<SerialNumberFeatureInterface>().readSerialNumber(unit.protocol(),
                                                                                unit.bus()),
                  serial + '\0');
        unit.device.reset();

        // The facade hands out at most its 1024-byte buffer.
        SpectroWrapper& facade = SpectroWrapper::getInstance();
        int code = -1;
        ASSERT_EQ(facade.openSpectrometer(0, &code), 0);
        // The buffer is 16 bytes longer than the facade's limit and filled with 'x', so any write
        // past the limit would show.
        std::vector<char> buffer(SpectroWrapper::SERIAL_NUMBER_BUFFER + 16, 'x');
        // The facade copies exactly SERIAL_NUMBER_BUFFER bytes of the longer serial, with no
        // terminator inside that length.
        EXPECT_EQ(facade.getSerialNumber(0, &code, buffer.data()),
                  SpectroWrapper::SERIAL_NUMBER_BUFFER);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(std::string(buffer.data(), SpectroWrapper::SERIAL_NUMBER_BUFFER),
                  serial.substr(0, SpectroWrapper::SERIAL_NUMBER_BUFFER));
        // The first byte past the limit is still 'x': the cut does not append a zero byte.
        EXPECT_EQ(buffer[SpectroWrapper::SERIAL_NUMBER_BUFFER], 'x');
        facade.closeSpectrometer(0, &code);
    }
}

// ----- serial line -----

class STSOverSerialLine : public ::testing::Test {
  protected:
    // The bench is parsed directly and its first unit is served on a pseudo-terminal. `line` is
    // declared after `bench`, so `bench` is already built when the initializer calls
    // bench->units().
    STSOverSerialLine()
        : bench(std::make_shared<sim::SimBench>(sim::parseBench(oneUnitBench("STS", "STS00417")))),
          line(bench->units().front()) {}

    OpenedUnit openLine() {
        // The unit is opened at the pseudo-terminal's path at 115200 baud.
        return openAt(deviceOf(models::sts()), RS232DeviceLocator(line.path(), 115200));
    }

    std::shared_ptr<sim::SimBench> bench;
    sim::PseudoTerminalUnit line;
};

TEST_F(STSOverSerialLine, IsIdentifiedAndReadOverAPseudoTerminal) {
    OpenedUnit unit = openLine();
    ASSERT_TRUE(unit.device);
    EXPECT_EQ(unit.bus().getBusFamily().getName(), "RS232");
    EXPECT_EQ(
        unit.feature<SerialNumberFeatureInterface>().readSerialNumber(unit.protocol(), unit.bus()),
        std::string("STS00417") + '\0');
    auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
    // Two spectra are read in a row, and each advances the ramp: they match spectra 0 and 1.
    spectrometer.setIntegrationTimeMicros(unit.protocol(), unit.bus(), 1000);
    for (std::uint64_t n = 0; n < 2; ++n) {
        const auto spectrum = spectrometer.getSpectrum(unit.protocol(), unit.bus());
        ASSERT_TRUE(spectrum.has_value());
        ASSERT_EQ(spectrum->size(), 1024u);
        expectRamp16(*spectrum, n, models::sts());
    }
}

// A burst over a bus that is not USB: the same frame source, through the bus's own helper.
std::vector<double> burstOf(const OpenedUnit& unit, std::int32_t count) {
    // Both buffers start at -1, so slots the burst never writes stay negative and fail the checks.
    auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
    const auto pixels = static_cast<std::size_t>(spectrometer.getNumberOfPixels());
    std::vector<double> spectra(static_cast<std::size_t>(count) * pixels, -1.0);
    std::vector<double> intervals(static_cast<std::size_t>(count), -1.0);
    SpectrometerFrameSource source(spectrometer, unit.protocol());
    // runBurst returns the number of values written, which is count times the pixel count; three
    // STS spectra give 3 × 1024 = 3072.
    EXPECT_EQ(runBurst(source, unit.bus(), {count, spectra, nullptr, intervals, nullptr, nullptr}),
              static_cast<std::int32_t>(spectra.size()));
    // Every spectrum taken must have a positive interval.
    for (double interval : intervals) EXPECT_GT(interval, 0.0);
    return spectra;
}

TEST_F(STSOverSerialLine, TakesABurstOverThePseudoTerminal) {
    OpenedUnit unit = openLine();
    ASSERT_TRUE(unit.device);
    // Slice k of 1024 values is compared with ramp spectrum k.
    const std::vector<double> spectra = burstOf(unit, 3);
    for (std::size_t k = 0; k < 3; ++k)
        expectRamp16(
            std::vector<double>(spectra.begin() + 1024 * k, spectra.begin() + 1024 * (k + 1)), k,
            models::sts());
}

// The first call fails on the read and the second on the write; their two messages tell the
// failures apart.
TEST_F(STSOverSerialLine, ATerminalThatClosesMidReadEndsTheRead) {
    OpenedUnit unit = openLine();
    ASSERT_TRUE(unit.device);
    auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
    line.hangUpAfterReplyBytes(1000);  // part of the 2112-byte spectrum message
    // The hang-up ends the read ("Failed to read any data from RS232." on the bus) instead of
    // leaving it waiting for bytes that can never come.
    EXPECT_EQ(messageOf([&] { spectrometer.getSpectrum(unit.protocol(), unit.bus()); }),
              "Caught protocol exception: Failed to read from bus.");
    // The line stays dead: the next request cannot be written.
    EXPECT_EQ(messageOf([&] { spectrometer.getSpectrum(unit.protocol(), unit.bus()); }),
              "Failed to write to bus.");
}

// ----- TCP -----

std::shared_ptr<sim::SimBench> benchWith(const std::string& model, const std::string& serial) {
    // The bench is shared so that each test can declare it before its server, which makes the
    // bench outlive the server built from its unit.
    return std::make_shared<sim::SimBench>(sim::parseBench(oneUnitBench(model, serial)));
}

TEST(OverTCP, TheBlazeSpeaksFramedMessagesOverItsConnection) {
    // A serial number long enough for the payload, of a length the USB link would pad: the
    // network link carries it unpadded, and the spectrum after it still lines up.
    auto bench = benchWith("Blaze", "BLZ-0123456789ABC");
    // The server listens on loopback, and its port is passed to the locator.
    sim::TcpUnitServer server(bench->units().front());
    OpenedUnit unit =
        openAt(deviceOf(models::blaze()), IPv4SocketDeviceLocator("127.0.0.1", server.port()));
    ASSERT_TRUE(unit.device);
    EXPECT_EQ(unit.bus().getBusFamily().getName(), "TCP/IPv4");
    EXPECT_EQ(
        unit.feature<SerialNumberFeatureInterface>().readSerialNumber(unit.protocol(), unit.bus()),
        std::string("BLZ-0123456789ABC") + '\0');
    const auto spectrum =
        unit.feature<SpectrometerFeatureInterface>().getSpectrum(unit.protocol(), unit.bus());
    ASSERT_TRUE(spectrum.has_value());
    // A Blaze spectrum has 2088 pixels.
    ASSERT_EQ(spectrum->size(), 2088u);
    expectRamp16(*spectrum, 0, models::blaze());  // scaled to the unit's saturation level
}

TEST(OverTCP, TheBlazeTakesABurstOverItsConnection) {
    auto bench = benchWith("Blaze", "BLZ00042");
    sim::TcpUnitServer server(bench->units().front());
    OpenedUnit unit =
        openAt(deviceOf(models::blaze()), IPv4SocketDeviceLocator("127.0.0.1", server.port()));
    ASSERT_TRUE(unit.device);
    // Three spectra over TCP; slice k of 2088 values must be ramp spectrum k.
    const std::vector<double> spectra = burstOf(unit, 3);
    for (std::size_t k = 0; k < 3; ++k)
        expectRamp16(
            std::vector<double>(spectra.begin() + 2088 * k, spectra.begin() + 2088 * (k + 1)), k,
            models::blaze());
}

TEST(OverTCP, TheJazSpeaksLegacyCommandsOverItsConnection) {
    auto bench = benchWith("Jaz", "JAZ00007");
    sim::TcpUnitServer server(bench->units().front());
    // The Jaz is a legacy model, so it is opened as a LegacyDevice with its own row instead of
    // through deviceOf.
    OpenedUnit unit = openAt(std::make_unique<LegacyDevice>(models::jaz()),
                             IPv4SocketDeviceLocator("127.0.0.1", server.port()));
    ASSERT_TRUE(unit.device);
    EXPECT_EQ(unit.bus().getBusFamily().getName(), "TCP/IPv4");
    // The slot text keeps its terminating zero byte.
    EXPECT_EQ(
        unit.feature<SerialNumberFeatureInterface>().readSerialNumber(unit.protocol(), unit.bus()),
        std::string("JAZ00007") + '\0');
    const auto spectrum =
        unit.feature<SpectrometerFeatureInterface>().getSpectrum(unit.protocol(), unit.bus());
    ASSERT_TRUE(spectrum.has_value());
    // Only the length of the Jaz spectrum is checked, not its values.
    ASSERT_EQ(spectrum->size(), 2048u);
}

TEST(OverTCP, RefusedUnknownAndBrokenConnections) {
    // The server lives only inside the inner scope; its port is kept after the server is gone, so
    // that port has no listener.
    std::uint16_t closedPort = 0;
    {
        auto bench = benchWith("Blaze", "BLZ00042");
        sim::TcpUnitServer gone(bench->units().front());
        closedPort = gone.port();
    }
    // Nobody listens there any more; the open fails and leaves nothing behind.
    EXPECT_FALSE(
        openAt(deviceOf(models::blaze()), IPv4SocketDeviceLocator("127.0.0.1", closedPort)).device);
    // A name the resolver refuses without asking anyone (a label of 64 characters).
    EXPECT_FALSE(openAt(deviceOf(models::blaze()),
                        IPv4SocketDeviceLocator(std::string(64, 'a') + ".invalid", 4000))
                     .device);

    // A peer that closes mid-reply: the spectrum message arrives short and is refused.
    auto bench = benchWith("Blaze", "BLZ00042");
    sim::TcpUnitServer server(bench->units().front());
    OpenedUnit unit =
        openAt(deviceOf(models::blaze()), IPv4SocketDeviceLocator("127.0.0.1", server.port()));
    ASSERT_TRUE(unit.device);
    // The server cuts the connection after 1000 bytes of the next reply, which falls inside the
    // spectrum message.
    server.endConnectionAfterReplyBytes(1000);
    auto& spectrometer = unit.feature<SpectrometerFeatureInterface>();
    // The 1000 bytes that came are refused as a message, never completed with stale bytes.
    EXPECT_EQ(messageOf([&] { spectrometer.getSpectrum(unit.protocol(), unit.bus()); }),
              "Caught protocol exception: Failed to parse message transferred from device");
}

}  // namespace
}  // namespace spectro::test
