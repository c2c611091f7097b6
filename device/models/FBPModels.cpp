/*
 * Holds the five framed-binary models as data, in a function-local static vector that is built on
 * the first call and kept for the process. fbpModel looks up rows by device name, the named
 * accessors wrap it, and fbpModelRows lists the same rows as pointers. Each row fixes the USB
 * product id, the endpoints, the spectrometer constants, the spectrum format and the feature list.
 * Some rows also set constants that only certain features read, such as the STS's acquisition
 * delay limits of 0 to 335500, or the QE-PRO's single data buffer and its cooler set to -10 °C.
 * Only the Ventana row names its own DeviceMaker.
 */
#include "device/models/FBPModels.h"

#include <algorithm>

#include "device/buses/network/TCPIPv4BusModels.h"
#include "device/buses/rs232/SpectrometerRS232Interface.h"
#include "device/common/Exceptions.h"
#include "device/models/FBPDevice.h"

namespace spectro::models {

using namespace fbpFeatures;
using P = FBPSpectrumFormat;
using H = USBHelperScheme;

// One row per model, in the order of the model tables (not the factory's, which sorts by
// registry name). The spectrometer constants are in microseconds.
const std::vector<FBPModelRow>& fbpModelTable() {
    // clang-format off
    static const std::vector<FBPModelRow> rows{
        FBPModelRow{
            .registryName = "STS",
            .name = "STS",
            .productId = 0x4000,
            .usb = {.helpers = H::SimpleDual, .pipeResets = {}},
            .furtherBuses = {&makeBus<SpectrometerRS232Interface>},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x02, .dataIn = 0x82, .dataIn2 = 0x00},
            // Unbinned; binning divides the pixels by 2^factor.
            .spectrometer = {
                .numberOfPixels = 1024,
                .maxIntensity = 16383,
                .integrationTimeMinimum = 10,
                .integrationTimeMaximum = 85000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1,
                .darkPixelRanges = {},
                .triggerModes = {0, 1, 2},
            },
            .format = P::Pixels16Binned,
            .features = {Spectrometer, PixelBinning, SerialNumber, Shutter, IrradCal(1024),
                         Nonlinearity, Temperature, Revision, OpticalBench, SpectrumProcessing,
                         StrayLight, ContinuousStrobe, AcquisitionDelay, StrobeLamp,
                         RawUSBBusAccess},
            .acquisitionDelay = {.minimum = 0, .maximum = 335500, .increment = 1},
        },
        FBPModelRow{
            .registryName = "QE-PRO",
            .name = "QE-PRO",
            .productId = 0x4004,
            .usb = {.helpers = H::SimpleDual, .pipeResets = {}},
            .furtherBuses = {&makeBus<SpectrometerRS232Interface>},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x02, .dataIn = 0x82, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 1044,
                .maxIntensity = 200000,
                .integrationTimeMinimum = 10000,
                .integrationTimeMaximum = 1600000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1,
                .darkPixelRanges = {{0, 3}, {1040, 1043}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = P::Pixels32Buffered,
            .features = {Spectrometer, DataBuffer, SerialNumber, IrradCal(1044), Nonlinearity,
                         StrayLight, ThermoElectric, ContinuousStrobe, StrobeLamp,
                         RawUSBBusAccess},
            .dataBuffers = 1,
            .cooler = {.setPointCelsius = -10.0, .enabled = true},
        },
        FBPModelRow{
            .registryName = "Spark",
            .name = "Spark",
            .productId = 0x4200,
            .usb = {.helpers = H::SimpleDual, .pipeResets = {}},
            .furtherBuses = {&makeBus<SpectrometerRS232Interface>},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x02, .dataIn = 0x82, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 1024,
                .maxIntensity = 16383,
                .integrationTimeMinimum = 10,
                .integrationTimeMaximum = 85000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1,
                .darkPixelRanges = {},
                .triggerModes = {0, 1, 2},
            },
            .format = P::Pixels16,
            .features = {Spectrometer, SerialNumber, Shutter, IrradCal(1024), Nonlinearity,
                         Temperature, Revision, OpticalBench, SpectrumProcessing, StrayLight,
                         ContinuousStrobe, RawUSBBusAccess},
        },
        // The cooler and the light source join at initialisation when the unit answers for
        // them, which the Ventana's own class does.
        FBPModelRow{
            .registryName = "Ventana",
            .name = "Ventana",
            .productId = 0x5000,
            .usb = {.helpers = H::Ventana, .pipeResets = {}},
            .furtherBuses = {},
            .framedBinaryOnUSBOnly = true,
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x82, .auxOut = 0x00, .dataIn = 0x00, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 1024,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 22000,
                .integrationTimeMaximum = 60000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {},
                .triggerModes = {0},
            },
            .format = P::Pixels16,
            .features = {Spectrometer, SerialNumber, Nonlinearity, StrayLight, RawUSBBusAccess},
            .cooler = {.setPointCelsius = 15.0, .enabled = false},
            .lightSource = {.moduleIndex = 0, .lightSourceCount = 1},
            .device = []() -> std::unique_ptr<Device> { return std::make_unique<Ventana>(); },
        },
        FBPModelRow{
            .registryName = "Blaze",
            .name = "Blaze",
            .productId = 0x2001,
            .usb = {.helpers = H::Blaze, .pipeResets = {}},
            .furtherBuses = {&makeBus<BlazeTCPIPv4>},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x02, .dataIn = 0x82, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 2088,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 60000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{14, 29}},
                .triggerModes = {0},
            },
            .format = P::Pixels16Rescaled,
            .features = {Spectrometer, SerialNumber, Nonlinearity, StrayLight, StrobeLamp,
                         RawUSBBusAccess},
        },
    };
    // clang-format on
    return rows;
}

// Searches by device name, not registry name, and returns the first match. The reference stays
// valid for the process, because the table is a const static that is never resized.
const FBPModelRow& fbpModel(std::string_view name) {
    const std::vector<FBPModelRow>& rows = fbpModelTable();
    // Compares whole strings and is case-sensitive, so "QE-Pro" would miss the "QE-PRO" row.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [name](const FBPModelRow& r) { return r.name == name; });
    // A missing name raises an error instead of returning an empty result, so callers never get a
    // row they must check.
    if (row == rows.end()) throw IllegalArgumentException("No such framed-binary model.");
    return *row;
}

// Each call searches again. If a row's name changes, these accessors throw on first use, for
// example ventana() when called from the Ventana's constructor or its initialize.
const FBPModelRow& sts() { return fbpModel("STS"); }
const FBPModelRow& qePro() { return fbpModel("QE-PRO"); }
const FBPModelRow& spark() { return fbpModel("Spark"); }
const FBPModelRow& ventana() { return fbpModel("Ventana"); }
const FBPModelRow& blaze() { return fbpModel("Blaze"); }

// Built once, on the first call, from the finished table; each pointer matches an element of
// fbpModelTable in the same order, so the first pointer is the STS row.
const std::vector<const FBPModelRow*>& fbpModelRows() {
    // If fbpModelTable is first called from here, its static is built before any pointer is taken
    // into it.
    static const std::vector<const FBPModelRow*> rows = [] {
        std::vector<const FBPModelRow*> pointers;
        // The loop binds by reference, so each pointer points to the table's own element; a
        // by-value loop variable would leave the vector holding dangling addresses.
        for (const FBPModelRow& row : fbpModelTable()) pointers.push_back(&row);
        return pointers;
    }();
    return rows;
}

}  // namespace spectro::models
