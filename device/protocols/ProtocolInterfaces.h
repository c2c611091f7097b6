/*
 * Declares the abstract interfaces through which a feature reaches a device's protocol, one per
 * capability: spectrum acquisition, EEPROM slots, serial number, calibrations, strobes, registers,
 * temperatures, light sources, buffering and binning. Each class holds only pure virtual
 * operations and a defaulted virtual destructor, so an implementation can be owned and destroyed
 * through the interface pointer. The spectrometer interface also carries a burst path: the frame
 * format, a per-frame read into caller storage and a later decode that needs no bus. Results that
 * may be absent are returned as std::optional.
 */
#pragma once

// The contracts between features and protocol implementations. A protocol implementation
// derives first from one of these interfaces and then from ProtocolHelper; the feature that
// holds it finds it by protocol id and reaches it through the interface. Every operation
// takes the bus the exchange runs over. Operations appear in the slot order of the
// original interfaces.
// Implementations may keep their exchanges between calls: one device, one thread at a time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/common/Bus.h"
#include "device/protocols/SpectrumFrames.h"

namespace spectro {

// This is only declared: the interface takes it by reference, so only implementations need its
// definition.
class SpectrometerTriggerMode;

class SpectrometerProtocolInterface {
  public:
    virtual ~SpectrometerProtocolInterface() = default;
    // The bytes exactly as read, with no decoding into pixel values.
    virtual std::vector<std::uint8_t> readUnformattedSpectrum(const Bus& bus) = 0;
    // None when the exchange yields a kind of data that is not a spectrum.
    virtual std::optional<std::vector<double>> readFormattedSpectrum(const Bus& bus) = 0;
    // This returns nothing, since the spectrum itself comes back through a read.
    virtual void requestSpectrum(const Bus& bus) = 0;
    // As a 32-bit count of microseconds, the longest time expressible is 4294967295 µs, about 71.6
    // minutes.
    virtual void setIntegrationTimeMicros(const Bus& bus, std::uint32_t micros) = 0;
    virtual void setTriggerMode(const Bus& bus, const SpectrometerTriggerMode& mode) = 0;
    // The burst's path: the formatted spectrum's frames read into the caller's store without
    // allocating, and decoded after the burst the way readFormattedSpectrum decodes them.
    virtual FrameFormat spectrumFrameFormat() const = 0;
    // `frame` is the caller's storage and is written in place.
    virtual void readSpectrumFrameInto(const Bus& bus, std::span<std::uint8_t> frame) = 0;
    // It is const and takes no bus, so decoding touches no device and can run after the burst. A
    // false result means the frame was not decoded.
    virtual bool decodeSpectrumFrame(std::span<const std::uint8_t> frame,
                                     std::span<double> values) const = 0;
};

class EEPROMProtocolInterface {
  public:
    virtual ~EEPROMProtocolInterface() = default;
    // The slot contents, or none.
    virtual std::optional<std::vector<std::uint8_t>> readEEPROMSlot(const Bus& bus,
                                                                    unsigned int slot) = 0;
    // The slot is unsigned, so no negative slot can be passed.
    virtual int writeEEPROMSlot(const Bus& bus, unsigned int slot,
                                const std::vector<std::uint8_t>& data) = 0;
};

class SerialNumberProtocolInterface {
  public:
    virtual ~SerialNumberProtocolInterface() = default;
    virtual std::string readSerialNumber(const Bus& bus) = 0;
    // A uint8_t result caps the reported maximum at 255.
    virtual std::uint8_t readSerialNumberMaximumLength(const Bus& bus) = 0;
};

class WaveCalProtocolInterface {
  public:
    virtual ~WaveCalProtocolInterface() = default;
    // The polynomial coefficients, constant term first.
    virtual std::vector<double> readWavelengthCoeffs(const Bus& bus) = 0;
};

class StrayLightCoeffsProtocolInterface {
  public:
    virtual ~StrayLightCoeffsProtocolInterface() = default;
    // A result of none and an empty vector are distinct outcomes here.
    virtual std::optional<std::vector<double>> readStrayLightCoeffs(const Bus& bus) = 0;
};

class NonlinearityCoeffsProtocolInterface {
  public:
    virtual ~NonlinearityCoeffsProtocolInterface() = default;
    // Same shape as the stray-light read: an optional list of doubles.
    virtual std::optional<std::vector<double>> readNonlinearityCoeffs(const Bus& bus) = 0;
};

class ProgrammableSaturationProtocolInterface {
  public:
    virtual ~ProgrammableSaturationProtocolInterface() = default;
    // The saturation comes back as an unsigned 32-bit value.
    virtual std::uint32_t getSaturation(const Bus& bus) = 0;
};

class StrobeLampProtocolInterface {
  public:
    virtual ~StrobeLampProtocolInterface() = default;
    virtual void setStrobeLampEnable(const Bus& bus, bool enable) = 0;
};

class ContinuousStrobeProtocolInterface {
  public:
    virtual ~ContinuousStrobeProtocolInterface() = default;
    // The strobe is chosen by a 16-bit index, and the period is in microseconds, up to 2^32 - 1.
    virtual bool setContinuousStrobePeriodMicroseconds(const Bus& bus, std::uint16_t index,
                                                       std::uint32_t period) = 0;
    virtual bool setContinuousStrobeEnable(const Bus& bus, std::uint16_t index, bool enable) = 0;
};

class FPGARegisterProtocolInterface {
  public:
    virtual ~FPGARegisterProtocolInterface() = default;
    // An 8-bit address limits reachable registers to 256, each read or written as 16 bits.
    virtual std::uint16_t readRegister(const Bus& bus, std::uint8_t address) = 0;
    virtual void writeRegister(const Bus& bus, std::uint8_t address, std::uint16_t value) = 0;
};

class AcquisitionDelayProtocolInterface {
  public:
    virtual ~AcquisitionDelayProtocolInterface() = default;
    virtual void setAcquisitionDelayMicroseconds(const Bus& bus, std::uint32_t micros) = 0;
};

class ThermoElectricProtocolInterface {
  public:
    virtual ~ThermoElectricProtocolInterface() = default;
    // Reading, enabling and the set point are separate calls, each over the bus passed in.
    virtual double readTECTemperature(const Bus& bus) = 0;
    virtual void setTECEnable(const Bus& bus, bool enable) = 0;
    // The set point is a double in degrees Celsius.
    virtual void setTECSetPoint(const Bus& bus, double degreesC) = 0;
};

class IrradCalProtocolInterface {
  public:
    virtual ~IrradCalProtocolInterface() = default;
    // Calibration values travel as float, while the collection area uses double.
    virtual std::vector<float> readIrradCal(const Bus& bus) = 0;
    virtual int writeIrradCal(const Bus& bus, const std::vector<float>& values) = 0;
    // This lets a caller test for a collection area before calling readCollectionArea.
    virtual bool hasCollectionArea(const Bus& bus) = 0;
    virtual double readCollectionArea(const Bus& bus) = 0;
    virtual void writeCollectionArea(const Bus& bus, double area) = 0;
};

class ShutterProtocolInterface {
  public:
    virtual ~ShutterProtocolInterface() = default;
    virtual bool setShutterOpen(const Bus& bus, bool open) = 0;
};

class TemperatureProtocolInterface {
  public:
    virtual ~TemperatureProtocolInterface() = default;
    // A uint8_t count allows at most 255 sensors. readTemperature takes an int index.
    virtual std::uint8_t countTemperatures(const Bus& bus) = 0;
    virtual double readTemperature(const Bus& bus, int index) = 0;
    // This is optional, like the coefficient reads, so none differs from an empty list.
    virtual std::optional<std::vector<double>> readAllTemperatures(const Bus& bus) = 0;
};

class RevisionProtocolInterface {
  public:
    virtual ~RevisionProtocolInterface() = default;
    // The hardware revision fits 8 bits and the firmware revision fits 16.
    virtual std::uint8_t readHardwareRevision(const Bus& bus) = 0;
    virtual std::uint16_t readFirmwareRevision(const Bus& bus) = 0;
};

class OpticalBenchProtocolInterface {
  public:
    virtual ~OpticalBenchProtocolInterface() = default;
    virtual std::string readOpticalBenchID(const Bus& bus) = 0;
    virtual std::string readOpticalBenchSerialNumber(const Bus& bus) = 0;
    // Slit width and fiber diameter are in microns as uint16_t, so at most 65535.
    virtual std::uint16_t readOpticalBenchSlitWidthMicrons(const Bus& bus) = 0;
    virtual std::uint16_t readOpticalBenchFiberDiameterMicrons(const Bus& bus) = 0;
    virtual std::string readOpticalBenchGrating(const Bus& bus) = 0;
    virtual std::string readOpticalBenchFilter(const Bus& bus) = 0;
    virtual std::string readOpticalBenchCoating(const Bus& bus) = 0;
};

class SpectrumProcessingProtocolInterface {
  public:
    virtual ~SpectrumProcessingProtocolInterface() = default;
    // The boxcar width fits 8 bits and the scan count fits 16, up to 65535.
    virtual std::uint8_t readBoxcarWidth(const Bus& bus) = 0;
    virtual std::uint16_t readScansToAverage(const Bus& bus) = 0;
    virtual void writeBoxcarWidth(const Bus& bus, std::uint8_t width) = 0;
    virtual void writeScansToAverage(const Bus& bus, std::uint16_t scans) = 0;
};

class DataBufferProtocolInterface {
  public:
    virtual ~DataBufferProtocolInterface() = default;
    // Every buffer operation names its buffer by an 8-bit index.
    virtual void clearBuffer(const Bus& bus, std::uint8_t index) = 0;
    virtual std::uint32_t getNumberOfElements(const Bus& bus, std::uint8_t index) = 0;
    virtual std::uint32_t getBufferCapacity(const Bus& bus, std::uint8_t index) = 0;
    // The minimum and maximum let a caller check a capacity before setBufferCapacity.
    virtual std::uint32_t getBufferCapacityMinimum(const Bus& bus, std::uint8_t index) = 0;
    virtual std::uint32_t getBufferCapacityMaximum(const Bus& bus, std::uint8_t index) = 0;
    virtual void setBufferCapacity(const Bus& bus, std::uint8_t index, std::uint32_t capacity) = 0;
};

class LightSourceProtocolInterface {
  public:
    virtual ~LightSourceProtocolInterface() = default;
    // A light source is addressed by a module and source pair.
    virtual bool hasLightSourceEnable(const Bus& bus, int module, int source) = 0;
    virtual bool isLightSourceEnabled(const Bus& bus, int module, int source) = 0;
    virtual bool hasVariableIntensity(const Bus& bus, int module, int source) = 0;
    virtual void setLightSourceEnable(const Bus& bus, int module, int source, bool enable) = 0;
    // These two counts take no bus, so no bus is supplied for the exchange.
    virtual int getModuleCount() = 0;
    virtual int getLightSourceCount(int module) = 0;
};

// Light-source intensity as a floating-point value; reached by a run-time type test on the
// object that implements LightSourceProtocolInterface.
class LightSourceProtocolInterface_NormalizedIntensity {
  public:
    virtual ~LightSourceProtocolInterface_NormalizedIntensity() = default;
    // This intensity is a double, bounded by the minimum and maximum queries below.
    virtual double getLightSourceIntensity(const Bus& bus, int module, int source) = 0;
    virtual void setLightSourceIntensity(const Bus& bus, int module, int source,
                                         double intensity) = 0;
    virtual double getLightSourceIntensityMinimum(const Bus& bus, int module, int source) = 0;
    virtual double getLightSourceIntensityMaximum(const Bus& bus, int module, int source) = 0;
};

// Light-source intensity as integer counts.
class LightSourceProtocolInterface_Counts {
  public:
    virtual ~LightSourceProtocolInterface_Counts() = default;
    // The same operations in integer counts, with their own bounds.
    virtual int getLightSourceIntensityCounts(const Bus& bus, int module, int source) = 0;
    virtual void setLightSourceIntensityCounts(const Bus& bus, int module, int source,
                                               int counts) = 0;
    virtual int getLightSourceIntensityMinimumCounts(const Bus& bus, int module, int source) = 0;
    virtual int getLightSourceIntensityMaximumCounts(const Bus& bus, int module, int source) = 0;
};

class PixelBinningProtocolInterface {
  public:
    virtual ~PixelBinningProtocolInterface() = default;
    // The factor is 8 bits. A default factor is kept apart from the current one and can be read,
    // written or reset.
    virtual std::uint8_t readPixelBinningFactor(const Bus& bus) = 0;
    virtual void writePixelBinningFactor(const Bus& bus, std::uint8_t factor) = 0;
    virtual std::uint8_t readDefaultPixelBinningFactor(const Bus& bus) = 0;
    virtual void resetDefaultPixelBinningFactor(const Bus& bus) = 0;
    virtual void writeDefaultPixelBinningFactor(const Bus& bus, std::uint8_t factor) = 0;
    virtual std::uint8_t readMaxPixelBinningFactor(const Bus& bus) = 0;
};

}  // namespace spectro
