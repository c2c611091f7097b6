#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/api/SpectroWrapper.h"

namespace spectro::test {

// Every call of the facade on a slot, each as one callable that gives the call's result as a
// double (0 for a call that returns nothing), so that tables of cases name calls instead of
// writing them out. The calls write into the buffers below, which start at -7 so that a call
// that must leave them alone shows when it did not; the setters take `triggerMode` and
// `integrationMicros` as they are when the call runs.
class FacadeCalls {
  public:
    using Run = std::function<double(int slot, int* code)>;
    struct Call {
        std::string name;
        Run run;
    };
    // What one call must give: its code and, where set, its result.
    struct Expected {
        std::string call;
        int code = 0;
        std::optional<double> result = std::nullopt;
    };

    // `length` is the length the spectrum and wavelength calls say their buffers have; the
    // burst takes two spectra of that length.
    explicit FacadeCalls(SpectroWrapper& facade, std::size_t length = 4)
        : values(2 * length, -7.0), intervals(2, -7.0), length_(static_cast<int>(length)) {
        nonlinearity.fill(-7.0);
        auto nothing = [](auto call) {
            return [call](int slot, int* code) {
                call(slot, code);
                return 0.0;
            };
        };
        SpectroWrapper& f = facade;
        calls_ = {
            {"setTriggerMode",
             nothing([&f, this](int s, int* c) { f.setTriggerMode(s, c, triggerMode); })},
            {"setIntegrationTimeMicros", nothing([&f, this](int s, int* c) {
                 f.setIntegrationTimeMicros(s, c, integrationMicros);
             })},
            {"getMinIntegrationTimeMicros",
             [&f](int s, int* c) { return f.getMinIntegrationTimeMicros(s, c); }},
            {"getMaxIntegrationTimeMicros",
             [&f](int s, int* c) { return f.getMaxIntegrationTimeMicros(s, c); }},
            {"getSpectrumLength", [&f](int s, int* c) { return f.getSpectrumLength(s, c); }},
            {"getSpectrum",
             [&f, this](int s, int* c) { return f.getSpectrum(s, c, values.data(), length_); }},
            {"getSpectrum without buffer",
             [&f, this](int s, int* c) { return f.getSpectrum(s, c, nullptr, length_); }},
            {"getWavelengths",
             [&f, this](int s, int* c) { return f.getWavelengths(s, c, values.data(), length_); }},
            {"getWavelengths without buffer",
             [&f, this](int s, int* c) { return f.getWavelengths(s, c, nullptr, length_); }},
            {"enableStrobeLamp", nothing([&f](int s, int* c) { f.enableStrobeLamp(s, c); })},
            {"getFWversion", [&f](int s, int* c) { return f.getFWversion(s, c); }},
            {"getPCBTemperature", [&f](int s, int* c) { return f.getPCBTemperature(s, c); }},
            {"setStrobeHighDelay", nothing([&f](int s, int* c) { f.setStrobeHighDelay(s, c); })},
            {"getStrobeHighDelay", [&f](int s, int* c) { return f.getStrobeHighDelay(s, c); }},
            {"setStrobeLowDelay", nothing([&f](int s, int* c) { f.setStrobeLowDelay(s, c); })},
            {"getStrobeLowDelay", [&f](int s, int* c) { return f.getStrobeLowDelay(s, c); }},
            {"queryStatus",
             [&f, this](int s, int* c) { return f.queryStatus(s, c, &integration); }},
            {"getCalibration",
             [&f, this](int s, int* c) {
                 return f.getCalibration(s, c, &nonlinearity, &strayLight);
             }},
            {"collectSpectra",
             [&f, this](int s, int* c) {
                 return f.collectSpectra(s, c, 2, values, &pixels, intervals, &firstTimestamp,
                                         &started);
             }},
        };
    }
    FacadeCalls(const FacadeCalls&) = delete;
    FacadeCalls& operator=(const FacadeCalls&) = delete;

    const std::vector<Call>& all() const { return calls_; }

    const Run& operator[](std::string_view name) const {
        for (const Call& call : calls_)
            if (call.name == name) return call.run;
        throw std::invalid_argument("no facade call " + std::string(name));
    }

    // Runs the calls in their order on `slot`, each with a code location set to -1 first.
    void expect(int slot, const std::vector<Expected>& sequence) const {
        for (const Expected& step : sequence) {
            SCOPED_TRACE(step.call);
            int code = -1;
            const double result = (*this)[step.call](slot, &code);
            EXPECT_EQ(code, step.code);
            if (step.result) {
                EXPECT_EQ(result, *step.result);
            }
        }
    }

    std::int32_t triggerMode = 0;
    std::uint32_t integrationMicros = 5000;

    std::vector<double> values;
    std::vector<double> intervals;
    std::int32_t integration = -7;
    std::int32_t pixels = -7;
    std::array<double, 8> nonlinearity;
    double strayLight = -7.0;
    std::optional<std::int64_t> firstTimestamp = 42;
    std::atomic<std::uint8_t> started{0};

  private:
    int length_;
    std::vector<Call> calls_;
};

}  // namespace spectro::test
