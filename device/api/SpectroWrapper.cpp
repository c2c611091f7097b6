#include "device/api/SpectroWrapper.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "device/buses/usb/SpectrometerUSBInterface.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "device/common/Device.h"
#include "device/common/Exceptions.h"
#include "device/common/FirstOfKind.h"
#include "device/features/BurstLoop.h"
#include "device/features/ExtraFeaturesCollection.h"
#include "device/features/FPGAFeatures.h"
#include "device/features/NonlinearityCoeffsFeature.h"
#include "device/features/RevisionFeature.h"
#include "device/features/SerialNumberFeature.h"
#include "device/features/SpectrometerFeature.h"
#include "device/features/StrayLightCoeffsFeature.h"
#include "device/features/StrobeLampFeature.h"
#include "device/features/TemperatureFeature.h"
#include "device/models/DeviceFactory.h"

namespace spectro {

namespace {

constexpr const char* ERROR_MESSAGES[] = {
    "Success",
    "Error number undefined",
    "No device found",
    "Could not close device",
    "Feature not implemented",
    "No such feature on device",
    "Data transfer error",
    "Invalid user buffer provided",
};
constexpr int ERROR_MESSAGE_COUNT = sizeof ERROR_MESSAGES / sizeof ERROR_MESSAGES[0];
constexpr const char* UNDEFINED_ERROR = "Error number undefined";

void store(int* errorCode, int code) {
    if (errorCode != nullptr) {
        *errorCode = code;
    }
}

bool validIndex(int index) { return index >= 0 && index < SpectroWrapper::SLOT_COUNT; }

// The units of the device's model that are attached now, over all of its USB buses.
int countAttachedUnits(Device& device) {
    int units = 0;
    for (Bus* bus : device.getBuses()) {
        if (auto* usb = dynamic_cast<SpectrometerUSBInterface*>(bus)) {
            units += static_cast<int>(usb->probeDevices().size());
        }
    }
    return units;
}

// The facade's trace hook for the model walk; it prints nothing.
void traceLookingFor(const std::string& registryName) { (void)registryName; }

// Every failure inside the library (and of the standard library beneath it) becomes a code:
// an exception that left the facade would end the process with the units still armed.
// Only std::exception is caught, so that a thread's forced unwinding still passes.

// Calls `call` with the device's first feature of the kind, its first protocol and its first
// bus. Code 2 for an empty slot, 5 without such a feature, 6 when the call throws (or
// `illegalArgument` for IllegalArgumentException), 0 otherwise; the neutral result on failure.
template <class Interface, class Result, class Call>
Result onFeature(Device* device, int* errorCode, Result neutral, Call&& call,
                 int illegalArgument = SpectroWrapper::DATA_TRANSFER_ERROR) {
    if (device == nullptr) {
        store(errorCode, SpectroWrapper::NO_DEVICE_FOUND);
        return neutral;
    }
    store(errorCode, SpectroWrapper::NO_SUCH_FEATURE);
    auto* feature = firstOfKind<Interface>(device->getFeatures());
    const std::vector<Protocol*> protocols = device->getProtocols();
    const std::vector<Bus*> buses = device->getBuses();
    if (feature == nullptr || protocols.empty() || buses.empty()) {
        return neutral;
    }
    try {
        const Result result = call(*feature, *protocols.front(), *buses.front());
        store(errorCode, SpectroWrapper::SUCCESS);
        return result;
    } catch (const IllegalArgumentException&) {
        store(errorCode, illegalArgument);
    } catch (const std::exception&) {
        store(errorCode, SpectroWrapper::DATA_TRANSFER_ERROR);
    }
    return neutral;
}

// Calls `call` with the device's extra features collection and its USB bus. A device without
// the collection ends with code 0 and `withoutCollection`; one without a USB bus with code 2.
// Otherwise as onFeature. Touches nothing beyond the slot's device: bursts run side by side.
template <class Result, class Call>
Result onExtraFeatures(Device* device, int* errorCode, Result neutral, Result withoutCollection,
                       Call&& call) {
    if (device == nullptr) {
        store(errorCode, SpectroWrapper::NO_DEVICE_FOUND);
        return neutral;
    }
    store(errorCode, SpectroWrapper::NO_SUCH_FEATURE);
    auto* extra = firstOfKind<ExtraFeaturesCollectionInterface>(device->getFeatures());
    if (extra == nullptr) {
        store(errorCode, SpectroWrapper::SUCCESS);
        return withoutCollection;
    }
    auto* usb = firstOfKind<SpectrometerUSBInterface>(device->getBuses());
    if (usb == nullptr) {
        store(errorCode, SpectroWrapper::NO_DEVICE_FOUND);
        return neutral;
    }
    try {
        const Result result = call(*extra, *usb);
        store(errorCode, SpectroWrapper::SUCCESS);
        return result;
    } catch (const std::exception&) {
        store(errorCode, SpectroWrapper::DATA_TRANSFER_ERROR);
    }
    return neutral;
}

// A model without the collection reaches its FPGA registers through a register feature of its
// own when it lists one, and otherwise through a temporary one when it lists a feature that is
// built on its FPGA (the continuous strobe generator, the acquisition delay).
bool hasFPGARegisters(Device& device) {
    const std::vector<Feature*> features = device.getFeatures();
    return firstOfKind<FPGARegisterFeatureInterface>(features) != nullptr ||
           firstOfKind<ContinuousStrobeFeature_FPGA>(features) != nullptr ||
           firstOfKind<AcquisitionDelayFeature_FPGA>(features) != nullptr;
}

// Calls `call` with an FPGA register feature, the first protocol and the first bus; code 5 when
// the model has no FPGA registers. Otherwise as onFeature.
template <class Result, class Call>
Result onFPGARegisters(Device& device, int* errorCode, Result neutral, Call&& call) {
    store(errorCode, SpectroWrapper::NO_SUCH_FEATURE);
    const std::vector<Protocol*> protocols = device.getProtocols();
    const std::vector<Bus*> buses = device.getBuses();
    if (!hasFPGARegisters(device) || protocols.empty() || buses.empty()) return neutral;
    FPGARegisterFeature temporary;
    FPGARegisterFeatureInterface* registers =
        firstOfKind<FPGARegisterFeatureInterface>(device.getFeatures());
    if (registers == nullptr) registers = &temporary;
    try {
        const Result result = call(*registers, *protocols.front(), *buses.front());
        store(errorCode, SpectroWrapper::SUCCESS);
        return result;
    } catch (const std::exception&) {
        store(errorCode, SpectroWrapper::DATA_TRANSFER_ERROR);
    }
    return neutral;
}

bool hasExtraFeatures(Device* device) {
    return device != nullptr &&
           firstOfKind<ExtraFeaturesCollectionInterface>(device->getFeatures()) != nullptr;
}

// A register value as the collection reads it: 16 bits, signed.
int signedRegister(std::uint16_t value) { return static_cast<std::int16_t>(value); }

constexpr std::uint8_t STROBE_HIGH_DELAY_REGISTER = 0x38;
constexpr std::uint8_t STROBE_LOW_DELAY_REGISTER = 0x3C;

// Copies the first `length` values, or all of them when there are fewer; returns the count.
int copyValues(const std::vector<double>& values, double* buffer, int length) {
    const std::size_t copied =
        std::min(values.size(), static_cast<std::size_t>(std::max(length, 0)));
    std::copy_n(values.begin(), copied, buffer);
    return static_cast<int>(copied);
}

}  // namespace

SpectroWrapper::SpectroWrapper() = default;
SpectroWrapper::~SpectroWrapper() = default;

SpectroWrapper& SpectroWrapper::getInstance() {
    static SpectroWrapper instance;
    return instance;
}

void SpectroWrapper::getErrorMessage(int code, char* buffer, int bufferLength) {
    if (buffer == nullptr || bufferLength <= 0) {
        return;
    }
    const char* message =
        code >= 0 && code < ERROR_MESSAGE_COUNT ? ERROR_MESSAGES[code] : UNDEFINED_ERROR;
    const std::size_t length =
        std::min(std::strlen(message), static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(buffer, message, length);
    buffer[length] = '\0';
}

Device* SpectroWrapper::deviceIn(int index) const {
    return validIndex(index) ? slots[static_cast<std::size_t>(index)].get() : nullptr;
}

int SpectroWrapper::openSpectrometer(int index, int* errorCode) {
    store(errorCode, NO_DEVICE_FOUND);
    if (!validIndex(index)) {
        return 1;
    }
    try {
        return openInto(index, errorCode);
    } catch (const std::exception&) {
        // Probing, opening or initialising failed inside the library: the unit is not opened.
        store(errorCode, NO_DEVICE_FOUND);
        return 1;
    }
}

int SpectroWrapper::openInto(int index, int* errorCode) {
    // Walk the models in the factory's order, counting attached units, until the model
    // whose units include the index-th one.
    const DeviceFactory& factory = DeviceFactory::getInstance();
    std::unique_ptr<Device> device;
    int countedBefore = 0;
    for (int position = 0; position < factory.getNumberOfModels(); ++position) {
        traceLookingFor(factory.getRegistryName(position));
        std::unique_ptr<Device> candidate = factory.createModel(position);
        if (!candidate) continue;
        const int units = countAttachedUnits(*candidate);
        if (index < countedBefore + units) {
            device = std::move(candidate);
            break;
        }
        countedBefore += units;
    }
    if (!device) {
        return 1;
    }

    const int unit = index - countedBefore;
    if (unit < 0 || unit >= countAttachedUnits(*device)) {
        return 1;
    }
    auto* usb = firstOfKind<SpectrometerUSBInterface>(device->getBuses());
    if (usb == nullptr) {
        return 1;
    }
    std::vector<std::unique_ptr<DeviceLocatorInterface>> locators = usb->probeDevices();
    if (unit >= static_cast<int>(locators.size())) {
        return 1;
    }
    // A locator the bus refuses throws, which leaves the unit unopened as a failed open does.
    usb->setLocation(*locators[static_cast<std::size_t>(unit)]);
    device->setLocation(*locators[static_cast<std::size_t>(unit)]);
    device->open();
    locators.clear();
    if (!usb->open()) {
        return 1;
    }

    if (slots[index]) {
        closeSpectrometer(index, errorCode);
    }
    slots[index] = std::move(device);
    try {
        if (Bus* opened = slots[index]->getOpenedBus()) {
            slots[index]->initialize(*opened);
        }
    } catch (...) {
        // A device that could not be initialised does not stay in the slot half set up.
        slots[index].reset();
        throw;
    }
    store(errorCode, SUCCESS);
    return 0;
}

std::vector<SpectroWrapper::AttachedSpectrometer> SpectroWrapper::listAttachedSpectrometers() {
    const DeviceFactory& factory = DeviceFactory::getInstance();
    std::vector<AttachedSpectrometer> attached;
    for (int position = 0; position < factory.getNumberOfModels(); ++position) {
        try {
            std::unique_ptr<Device> model = factory.createModel(position);
            if (!model) continue;
            for (Bus* bus : model->getBuses()) {
                auto* usb = dynamic_cast<SpectrometerUSBInterface*>(bus);
                if (usb == nullptr) continue;
                for (const auto& locator : usb->probeDevices())
                    attached.push_back(
                        {model->getName(), describeUSBDevice(static_cast<std::int32_t>(
                                               locator->getUniqueLocation()))});
            }
        } catch (const std::exception&) {
            // A model whose units cannot be probed counts none, as when opening.
        }
    }
    return attached;
}

void SpectroWrapper::closeSpectrometer(int index, int* errorCode) {
    if (!validIndex(index) || !slots[index]) {
        store(errorCode, NO_DEVICE_FOUND);
        return;
    }
    try {
        if (auto* usb = firstOfKind<SpectrometerUSBInterface>(slots[index]->getBuses())) {
            usb->close();
            store(errorCode, SUCCESS);
        } else {
            store(errorCode, NO_DEVICE_FOUND);
        }
    } catch (const std::exception&) {
        store(errorCode, DATA_TRANSFER_ERROR);
    }
    slots[index].reset();
}

int SpectroWrapper::getModelName(int index, int* errorCode, char* buffer) {
    if (buffer == nullptr) {
        store(errorCode, INVALID_USER_BUFFER);
        return 0;
    }
    std::memset(buffer, 0, MODEL_NAME_BUFFER);
    if (!validIndex(index) || !slots[index]) {
        store(errorCode, NO_DEVICE_FOUND);
        std::memcpy(buffer, "NONE", 4);
        return 4;
    }
    // Upper case, with "+" spelled out: HR2000+ becomes HR2000PLUS.
    int produced = 0;
    auto put = [&](char c) {
        if (produced < MODEL_NAME_BUFFER) {
            buffer[produced++] = c;
        }
    };
    for (char c : slots[index]->getName()) {
        if (c == '+') {
            for (char p : std::string("PLUS")) {
                put(p);
            }
        } else {
            put(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
        if (produced >= MODEL_NAME_BUFFER) {
            break;
        }
    }
    buffer[MODEL_NAME_BUFFER - 1] = '\0';
    store(errorCode, SUCCESS);
    return produced;
}

int SpectroWrapper::getSerialNumber(int index, int* errorCode, char* buffer) {
    if (!validIndex(index) || !slots[index]) {
        store(errorCode, NO_DEVICE_FOUND);
        return 0;
    }
    if (buffer == nullptr) {
        store(errorCode, INVALID_USER_BUFFER);
        return 0;
    }
    store(errorCode, NO_SUCH_FEATURE);
    Device& device = *slots[index];
    auto* feature = firstOfKind<SerialNumberFeatureInterface>(device.getFeatures());
    const auto protocols = device.getProtocols();
    const auto buses = device.getBuses();
    std::string serial;
    if (feature != nullptr && !protocols.empty() && !buses.empty()) {
        try {
            serial = feature->readSerialNumber(*protocols.front(), *buses.front());
        } catch (const std::exception&) {
            store(errorCode, DATA_TRANSFER_ERROR);
            return 0;
        }
    }
    // A missing feature and a missing text both count as a failed transfer here.
    if (serial.empty()) {
        store(errorCode, DATA_TRANSFER_ERROR);
        return 0;
    }
    std::memset(buffer, 0, SERIAL_NUMBER_BUFFER);
    const std::size_t copied = std::min<std::size_t>(serial.size(), SERIAL_NUMBER_BUFFER);
    std::memcpy(buffer, serial.data(), copied);
    store(errorCode, SUCCESS);
    return static_cast<int>(copied);
}

void SpectroWrapper::setTriggerMode(int index, int* errorCode, std::int32_t mode) {
    onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, 0, [mode](auto& spectrometer, auto& protocol, auto& bus) {
            spectrometer.setTriggerMode(protocol, bus, SpectrometerTriggerMode(mode));
            return 0;
        });
}

void SpectroWrapper::setIntegrationTimeMicros(int index, int* errorCode, std::uint32_t micros) {
    onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, 0,
        [micros](auto& spectrometer, auto& protocol, auto& bus) {
            spectrometer.setIntegrationTimeMicros(protocol, bus, micros);
            return 0;
        },
        ARGUMENT_REFUSED);
}

int SpectroWrapper::getMinIntegrationTimeMicros(int index, int* errorCode) {
    return onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, -1,
        [](auto& spectrometer, auto&, auto&) { return spectrometer.getIntegrationTimeMinimum(); });
}

int SpectroWrapper::getMaxIntegrationTimeMicros(int index, int* errorCode) {
    return onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, -1,
        [](auto& spectrometer, auto&, auto&) { return spectrometer.getIntegrationTimeMaximum(); });
}

int SpectroWrapper::getMaximumIntensity(int index, int* errorCode) {
    return onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, -1,
        [](auto& spectrometer, auto&, auto&) { return spectrometer.getMaximumIntensity(); });
}

int SpectroWrapper::getSpectrumLength(int index, int* errorCode) {
    return onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, 0,
        [](auto& spectrometer, auto&, auto&) { return spectrometer.getNumberOfPixels(); });
}

int SpectroWrapper::getSpectrum(int index, int* errorCode, double* buffer, int length) {
    if (deviceIn(index) != nullptr && buffer == nullptr) {
        store(errorCode, INVALID_USER_BUFFER);
        return 0;
    }
    return onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, 0, [&](auto& spectrometer, auto& protocol, auto& bus) {
            const std::optional<std::vector<double>> spectrum =
                spectrometer.getSpectrum(protocol, bus);
            // A reply that held no spectrum is a failed transfer, not an empty success.
            if (!spectrum) throw FeatureException("The spectrometer returned no spectrum.");
            return copyValues(*spectrum, buffer, length);
        });
}

int SpectroWrapper::getWavelengths(int index, int* errorCode, double* buffer, int length) {
    if (deviceIn(index) != nullptr && buffer == nullptr) {
        store(errorCode, INVALID_USER_BUFFER);
        return 0;
    }
    return onFeature<SpectrometerFeatureInterface>(
        deviceIn(index), errorCode, 0, [&](auto& spectrometer, auto& protocol, auto& bus) {
            return copyValues(spectrometer.getWavelengths(protocol, bus), buffer, length);
        });
}

void SpectroWrapper::enableStrobeLamp(int index, int* errorCode) {
    onFeature<StrobeLampFeatureInterface>(deviceIn(index), errorCode, 0,
                                          [](auto& lamp, auto& protocol, auto& bus) {
                                              lamp.setStrobeLampEnable(protocol, bus, true);
                                              return 0;
                                          });
}

// The operations below reach the extra features collection where the model has it, and the
// model's own features otherwise; a model that has neither gets code 5.

int SpectroWrapper::getFWversion(int index, int* errorCode) {
    Device* device = deviceIn(index);
    if (device == nullptr || hasExtraFeatures(device))
        return onExtraFeatures(device, errorCode, 0, 0,
                               [](auto& extra, auto& bus) { return extra.getFWversion(bus); });
    if (hasFPGARegisters(*device))
        return onFPGARegisters(
            *device, errorCode, 0, [](auto& registers, auto& protocol, auto& bus) {
                return signedRegister(registers.readRegister(
                    protocol, bus, FPGARegisterFeature::FIRMWARE_VERSION_REGISTER));
            });
    return onFeature<RevisionFeatureInterface>(
        device, errorCode, 0, [](auto& revision, auto& protocol, auto& bus) {
            return static_cast<int>(revision.readFirmwareRevision(protocol, bus));
        });
}

double SpectroWrapper::getPCBTemperature(int index, int* errorCode) {
    Device* device = deviceIn(index);
    // No collection, no board thermometer: not-a-number, as a unit of type 2 reports.
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (device == nullptr || hasExtraFeatures(device))
        return onExtraFeatures(device, errorCode, 0.0, none, [](auto& extra, auto& bus) {
            return extra.getBoardTemperature(bus);
        });
    // The framed models' first temperature sensor is the board's. A cooler's thermometer reads
    // the detector, which is not the board temperature, so it is not reported as one.
    if (firstOfKind<TemperatureFeatureInterface>(device->getFeatures()) != nullptr)
        return onFeature<TemperatureFeatureInterface>(
            device, errorCode, 0.0, [](auto& temperatures, auto& protocol, auto& bus) {
                return temperatures.readTemperature(protocol, bus, 0);
            });
    store(errorCode, SUCCESS);
    return none;
}

namespace {

// A strobe delay register written or read, on the collection or the model's FPGA registers.
int strobeDelay(Device* device, int* errorCode, std::uint8_t address,
                std::optional<std::int32_t> written) {
    if (device == nullptr || hasExtraFeatures(device))
        return onExtraFeatures(device, errorCode, 0, 0, [&](auto& extra, auto& bus) {
            if (address == STROBE_HIGH_DELAY_REGISTER) {
                if (written) extra.setSingleStrobeHighClockTransitionDelay(bus, *written);
                return written ? 0 : extra.getSingleStrobeHighClockTransitionDelay(bus);
            }
            if (written) extra.setSingleStrobeLowClockTransitionDelay(bus, *written);
            return written ? 0 : extra.getSingleStrobeLowClockTransitionDelay(bus);
        });
    return onFPGARegisters(*device, errorCode, 0, [&](auto& registers, auto& protocol, auto& bus) {
        if (written) {
            registers.writeRegister(protocol, bus, address, static_cast<std::uint16_t>(*written));
            return 0;
        }
        return signedRegister(registers.readRegister(protocol, bus, address));
    });
}

}  // namespace

void SpectroWrapper::setStrobeHighDelay(int index, int* errorCode) {
    strobeDelay(deviceIn(index), errorCode, STROBE_HIGH_DELAY_REGISTER, STROBE_HIGH_DELAY);
}

int SpectroWrapper::getStrobeHighDelay(int index, int* errorCode) {
    return strobeDelay(deviceIn(index), errorCode, STROBE_HIGH_DELAY_REGISTER, std::nullopt);
}

void SpectroWrapper::setStrobeLowDelay(int index, int* errorCode) {
    strobeDelay(deviceIn(index), errorCode, STROBE_LOW_DELAY_REGISTER, STROBE_LOW_DELAY);
}

int SpectroWrapper::getStrobeLowDelay(int index, int* errorCode) {
    return strobeDelay(deviceIn(index), errorCode, STROBE_LOW_DELAY_REGISTER, std::nullopt);
}

int SpectroWrapper::queryStatus(int index, int* errorCode, std::int32_t* integrationTime) {
    Device* device = deviceIn(index);
    if (device == nullptr || hasExtraFeatures(device))
        return onExtraFeatures(device, errorCode, 0, 0, [=](auto& extra, auto& bus) {
            return extra.queryStatus(bus, nullptr, integrationTime, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
        });
    // Without a status block: the integration time the spectrometer feature last set.
    return onFeature<SpectrometerFeatureInterface>(
        device, errorCode, 0, [=](auto& spectrometer, auto&, auto&) {
            const std::optional<std::uint32_t> held = spectrometer.getIntegrationTimeMicros();
            if (!held || integrationTime == nullptr) return 0;
            *integrationTime = static_cast<std::int32_t>(*held);
            return 1;
        });
}

int SpectroWrapper::getCalibration(int index, int* errorCode, std::array<double, 8>* nonlinearity,
                                   double* strayLight) {
    Device* device = deviceIn(index);
    if (device == nullptr || hasExtraFeatures(device))
        return onExtraFeatures(device, errorCode, 0, 0, [=](auto& extra, auto& bus) {
            return extra.getCalibration(bus, nullptr, nonlinearity, strayLight);
        });
    // The model's calibration features: the order is one less than the coefficients it holds.
    int order = 0;
    if (nonlinearity != nullptr) {
        order = onFeature<NonlinearityCoeffsFeatureInterface>(
            device, errorCode, 0, [=](auto& feature, auto& protocol, auto& bus) {
                const auto coefficients = feature.getNonlinearityCoefficients(protocol, bus);
                nonlinearity->fill(0.0);
                if (!coefficients || coefficients->empty()) return 0;
                std::copy_n(coefficients->begin(), std::min<std::size_t>(coefficients->size(), 8),
                            nonlinearity->begin());
                return static_cast<int>(coefficients->size()) - 1;
            });
        if (errorCode != nullptr && *errorCode != SUCCESS) return 0;
    }
    if (strayLight != nullptr) {
        onFeature<StrayLightCoeffsFeatureInterface>(
            device, errorCode, 0, [=](auto& feature, auto& protocol, auto& bus) {
                const auto coefficients = feature.getStrayLightCoefficients(protocol, bus);
                *strayLight = coefficients && !coefficients->empty() ? coefficients->front() : 0.0;
                return 0;
            });
        if (errorCode != nullptr && *errorCode != SUCCESS) return 0;
    }
    store(errorCode, SUCCESS);
    return order;
}

void SpectroWrapper::setBurstStartedListener(void (*listener)()) {
    spectro::setBurstStartedListener(listener);
}

int SpectroWrapper::collectSpectra(int index, int* errorCode, std::int32_t count,
                                   std::span<double> spectra, std::int32_t* pixelsPerSpectrum,
                                   std::span<double> intervals,
                                   std::optional<std::int64_t>* firstTimestamp,
                                   std::atomic<std::uint8_t>* startedFlag) {
    // Runs on the slot's acquisition thread: it only reads the slot and drives its own device.
    Device* device = deviceIn(index);
    if (device == nullptr || hasExtraFeatures(device))
        return onExtraFeatures(device, errorCode, 0, 0, [&](auto& extra, auto& bus) {
            return extra.CollectSpectra(bus, count, spectra, pixelsPerSpectrum, intervals,
                                        firstTimestamp, startedFlag);
        });
    // Every other model bursts through its spectrometer feature and protocol.
    return onFeature<SpectrometerFeatureInterface>(
        device, errorCode, 0, [&](auto& spectrometer, auto& protocol, auto& bus) {
            SpectrometerFrameSource source(spectrometer, protocol);
            return runBurst(
                source, bus,
                {count, spectra, pixelsPerSpectrum, intervals, firstTimestamp, startedFlag});
        });
}

}  // namespace spectro
