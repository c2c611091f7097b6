// Every model's burst through the facade, as an acquisition thread takes it: in both timings,
// with every word pattern, armed for the hardware trigger with the unit's trigger offset, and
// with the faults its protocol can show. The models come from the device factory, and each
// runs on the simulated platform and through libusb on the emulated bus.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/api/SpectroWrapper.h"
#include "device/features/ExtraFeaturesCollection.h"
#include "device/features/SpectrometerFeature.h"
#include "device/models/DeviceFactory.h"
#include "integration/FacadeBurst.h"
#include "integration/SimulatedUnits.h"
#include "support/ModelWords.h"

namespace spectro::test {
namespace {

struct Model {
    std::string name;
    std::function<double(std::uint16_t)> decode;
    bool hardwareTrigger = false;
    bool framedBinary = false;
    bool syncByte = false;  // its frames end with a sync byte the host checks
};

std::vector<Model> everyModel() {
    std::vector<Model> models;
    const DeviceFactory& factory = DeviceFactory::getInstance();
    for (int position = 0; position < factory.getNumberOfModels(); ++position) {
        const std::unique_ptr<Device> device = factory.createModel(position);
        Model model;
        model.name = device->getName();
        bool collection = false;
        for (Feature* feature : device->getFeatures()) {
            if (dynamic_cast<ExtraFeaturesCollectionInterface*>(feature) != nullptr)
                collection = true;
            if (auto* spectrometer = dynamic_cast<SpectrometerFeatureInterface*>(feature))
                for (const auto& mode : spectrometer->getTriggerModes())
                    if (mode.getTriggerMode() == 1) model.hardwareTrigger = true;
        }
        model.decode = burstWordDecoder(model.name, collection);
        model.framedBinary = device->getProtocols().front()->getID() == 2000;
        for (const LegacyModelRow* row : models::legacyModelRows())
            if (row->name == model.name)
                model.syncByte = row->format != LegacySpectrumFormat::Jaz &&
                                 row->format != LegacySpectrumFormat::FlameNIR;
        models.push_back(std::move(model));
    }
    return models;
}

class EveryModelBurst : public OnEveryBackend {
  protected:
    void TearDown() override {
        facade.closeSpectrometer(0, nullptr);
        OnEveryBackend::TearDown();
    }

    // One unit of the model on the bench, opened into slot 0 and set up as the program does:
    // its shortest integration time and the trigger mode; then a burst of `count` spectra.
    std::unique_ptr<Burst> take(const std::string& bench, std::int32_t mode, std::size_t count) {
        facade.closeSpectrometer(0, nullptr);
        useBench(bench);
        int code = -1;
        EXPECT_EQ(facade.openSpectrometer(0, &code), 0) << "the unit did not open";
        const int minimum = facade.getMinIntegrationTimeMicros(0, &code);
        facade.setIntegrationTimeMicros(0, &code, static_cast<std::uint32_t>(minimum));
        EXPECT_EQ(code, 0);
        facade.setTriggerMode(0, &code, mode);
        EXPECT_EQ(code, 0);
        const auto pixels = static_cast<std::size_t>(facade.getSpectrumLength(0, &code));
        auto burst = std::make_unique<Burst>(count, pixels);
        burst->take(facade, 0);
        return burst;
    }

    SpectroWrapper& facade = SpectroWrapper::getInstance();
};

std::string benchOf(const Model& model, const std::string& timing, const std::string& pattern,
                    const std::string& extra = "") {
    return R"({"timing": ")" + timing + R"(", "trigger": {"after_armed_ms": 30}, "devices": [
        {"model": ")" +
           model.name + R"(", "serial": "B1", "pattern": ")" + pattern + "\"" + extra + "}]}";
}

// Rows [0, taken) hold spectra 0.. of the unit's pattern as the model decodes them; the rows
// after them are 0. Reports the first value that differs.
::testing::AssertionResult holdsWords(const Model& model, const std::string& pattern,
                                      const Burst& burst, std::size_t taken) {
    const std::size_t pixels = burst.spectra.size() / burst.intervals.size();
    for (std::size_t k = 0; k < burst.intervals.size(); ++k)
        for (std::size_t j = 0; j < pixels; ++j) {
            const double expected = k < taken ? model.decode(patternWord(pattern, k, j)) : 0.0;
            if (burst.spectra[k * pixels + j] != expected)
                return ::testing::AssertionFailure()
                       << "row " << k << ", pixel " << j << " holds "
                       << burst.spectra[k * pixels + j] << " instead of " << expected;
        }
    return ::testing::AssertionSuccess();
}

TEST_P(EveryModelBurst, HoldsTheUnitsWordsInBothTimingsAndEveryPattern) {
    struct Case {
        std::string timing, pattern;
    };
    for (const Model& model : everyModel()) {
        for (const Case& c :
             {Case{"fast", "ramp"}, Case{"fast", "ramp16"}, Case{"realtime", "ramp16"}}) {
            SCOPED_TRACE(model.name + ", " + c.timing + ", " + c.pattern);
            const std::unique_ptr<Burst> taken = take(benchOf(model, c.timing, c.pattern), 0, 3);
            const Burst& burst = *taken;
            EXPECT_EQ(burst.code, 0);
            EXPECT_EQ(burst.result, static_cast<int>(burst.spectra.size()));
            EXPECT_EQ(burst.pixels, static_cast<std::int32_t>(burst.spectra.size() / 3));
            EXPECT_TRUE(holdsWords(model, c.pattern, burst, 3));
            for (double interval : burst.intervals) EXPECT_GT(interval, 0.0);
            EXPECT_TRUE(burst.firstTimestamp.has_value());
            EXPECT_EQ(burst.started.load(), 1);
        }
    }
}

TEST_P(EveryModelBurst, AHardwareTriggeredBurstWaitsForTheTriggerAndItsOffset) {
    for (const Model& model : everyModel()) {
        if (!model.hardwareTrigger) continue;
        SCOPED_TRACE(model.name);
        // The bench triggers 30 ms after the unit is armed, and this unit sees it 40 ms later.
        const std::unique_ptr<Burst> taken =
            take(benchOf(model, "realtime", "ramp16", R"(, "trigger_offset_us": 40000)"), 1, 2);
        const Burst& burst = *taken;
        EXPECT_EQ(burst.code, 0);
        EXPECT_TRUE(holdsWords(model, "ramp16", burst, 2));
        EXPECT_GE(burst.intervals[0], 0.040) << "the first spectrum did not wait for the trigger";
        EXPECT_EQ(burst.started.load(), 1);
    }
}

// A unit that fails part-way: the frames taken are kept, the rows after them and their
// intervals are 0, and the failure is a failed transfer (code 6).
TEST_P(EveryModelBurst, APartWayBurstKeepsTheFramesItTook) {
    struct Fault {
        std::string keys;
        std::size_t taken;    // frames kept
        std::size_t decoded;  // rows that hold the unit's words
        bool applies(const Model& model) const { return applies_(model); }
        std::function<bool(const Model&)> applies_;
    };
    const Fault faults[] = {
        // Unplugged after three spectra: the fourth request cannot be sent.
        {R"(, "faults": {"disconnect_after_spectra": 3})", 3, 3, [](const Model&) { return true; }},
        // Every frame arrives, the third out of step: all are decoded and the burst fails.
        {R"(, "faults": {"bad_sync_at_spectrum": 2})", 5, 5,
         [](const Model& m) { return m.syncByte; }},
        // The framed unit refuses its spectrum request: nothing is taken.
        {R"(, "faults": {"nack_message_types": ["0x00101000", "0x00100928"]})", 0, 0,
         [](const Model& m) { return m.framedBinary; }},
    };
    for (const Model& model : everyModel()) {
        for (const Fault& fault : faults) {
            if (!fault.applies(model)) continue;
            SCOPED_TRACE(model.name + fault.keys);
            const std::unique_ptr<Burst> taken =
                take(benchOf(model, "fast", "ramp16", fault.keys), 0, 5);
            const Burst& burst = *taken;
            EXPECT_EQ(burst.code, 6);
            EXPECT_EQ(burst.result, 0);
            EXPECT_TRUE(holdsWords(model, "ramp16", burst, fault.decoded));
            for (std::size_t k = 0; k < 5; ++k) {
                if (k < fault.taken)
                    EXPECT_GT(burst.intervals[k], 0.0) << k;
                else
                    EXPECT_EQ(burst.intervals[k], 0.0) << k;
            }
            EXPECT_EQ(burst.firstTimestamp.has_value(), fault.taken > 0);
            EXPECT_EQ(burst.started.load(), fault.taken > 0 ? 1 : 0);
        }
    }
}

INSTANTIATE_ON_EVERY_BACKEND(EveryModelBurst);

}  // namespace
}  // namespace spectro::test
