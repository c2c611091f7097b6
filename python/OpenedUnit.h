#pragma once

// One unit opened for the Python module: its device, the features it is driven through and
// the operations the module offers, in plain C++ (no Python here, so that the GIL can be let go
// around every call). One thread at a time, except cancelTransfers.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "device/common/Device.h"

namespace spectro::python {

// A unit used after it was closed, or a request the module itself refuses.
class UnitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What one burst gave: the spectra (row-major, written into the caller's buffer), one interval
// per spectrum in seconds, and the steady clock in nanoseconds right after the first frame.
struct BurstTiming {
    std::int32_t pixelsPerSpectrum = 0;
    std::optional<std::int64_t> firstTimestampNs;
};

class OpenedUnit {
  public:
    // `device` is open and initialised on the unit with this device-table ID.
    OpenedUnit(std::unique_ptr<Device> device, std::int32_t deviceID, std::string serial,
               std::string where);
    ~OpenedUnit();
    OpenedUnit(const OpenedUnit&) = delete;
    OpenedUnit& operator=(const OpenedUnit&) = delete;

    const std::string& model() const { return model_; }
    const std::string& serial() const { return serial_; }
    const std::string& where() const { return where_; }
    std::int32_t deviceID() const { return deviceID_; }

    bool isOpen() const { return device_ != nullptr; }
    // How many units of the process are open now.
    static int openCount();
    // Releases the unit; a second close does nothing.
    void close();
    // Makes the transfer in progress and every later one fail (any thread); the unit is then
    // only good for closing.
    void cancelTransfers();

    int pixels();
    std::vector<double> wavelengths();
    // Minimum and maximum in microseconds.
    std::pair<int, int> integrationTimeLimits();
    // The time the unit last took from this process; none before the first.
    std::optional<std::uint32_t> integrationTime();
    // A time outside the limits is IllegalArgumentException naming them; nothing is sent.
    void setIntegrationTime(std::int64_t micros);
    // That refusal, for a time as the caller wrote it (one too large for any integer type).
    [[noreturn]] void refuseIntegrationTime(const std::string& micros);
    std::vector<std::int32_t> triggerModes();
    // The mode the unit last took from this process; none before the first.
    std::optional<std::int32_t> triggerMode() const { return triggerMode_; }
    void setTriggerMode(std::int32_t mode);
    std::vector<double> spectrum();
    // A burst of `count` spectra into `spectra` (count × pixels values) and `intervals` (count
    // values), through the raw-pipe collection where the model has one, else through the
    // spectrometer feature, as a shot takes it. Throws what the burst throws.
    BurstTiming burst(std::int32_t count, std::span<double> spectra, std::span<double> intervals);
    // None without a board thermometer.
    std::optional<double> temperature();
    // The nonlinearity coefficients (constant term first); empty when the unit keeps none.
    std::vector<double> nonlinearity();
    // None when the unit keeps no stray-light constant.
    std::optional<double> strayLight();
    // The model's maximum intensity.
    int saturation();

  private:
    Device& device();

    std::unique_ptr<Device> device_;
    const std::int32_t deviceID_;
    const std::string model_;
    const std::string serial_;
    const std::string where_;
    std::optional<std::int32_t> triggerMode_;
};

}  // namespace spectro::python
