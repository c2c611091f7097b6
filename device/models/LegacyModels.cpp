/*
 * Holds the sixteen legacy model rows in a function-local static vector that is built on the first
 * call and never changed afterwards. legacyModel finds a row by its device name, not its registry
 * name, through a linear search. Each per-model accessor is a fixed-name call to it.
 * legacyModelRows exposes the same rows as a pointer list in table order. Across the table, every
 * row lists Spectrometer first, and IrradCal always carries the row's pixel count. Gain-adjusted
 * formats always pair with a non-None gain reference, and the other formats with None, so
 * LegacyDevice builds GainAdjustedSpectrometerFeature exactly for the gain-adjusted formats.
 */
#include "device/models/LegacyModels.h"

#include <algorithm>

#include "device/buses/network/TCPIPv4BusModels.h"
#include "device/common/Exceptions.h"
#include "device/features/SpectrometerModelFeatures.h"

namespace spectro::models {

using namespace legacyFeatures;
using F = LegacySpectrumFormat;
using G = GainReference;
using H = USBHelperScheme;

// One row per model, in the order of the model tables (not the factory's, which sorts by
// registry name). The spectrometer constants are in microseconds; their integration time base
// is also the unit the model's integration time command counts in.
const std::vector<LegacyModelRow>& legacyModelTable() {
    // clang-format off
    static const std::vector<LegacyModelRow> rows{
        LegacyModelRow{
            .registryName = "HR2000Plus",
            .name = "HR2000+",
            .productId = 0x1016,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 2048,
                .maxIntensity = 16383,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{2, 23}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::HRFPGA,
            .frameLength = 4097,
            .gainReference = G::None,
            .burst = BurstSource::RawPipeCollectionWithBoardTemperature,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, ContinuousStrobe,
                         IrradCal(2048), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "HR4000",
            .name = "HR4000",
            .productId = 0x1012,
            .usb = {.helpers = H::FPGASpeedChoice, .pipeResets = {0x81, 0x82, 0x86, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 3648,
                .maxIntensity = 16383,
                .integrationTimeMinimum = 10,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 10,
                .darkPixelRanges = {{2, 12}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::HRFPGA,
            .frameLength = 7681,
            .gainReference = G::None,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, ContinuousStrobe,
                         IrradCal(3648), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "HR2000",
            .name = "HR2000",
            .productId = 0x100A,
            .usb = {.helpers = H::Legacy2K, .pipeResets = {0x87, 0x82, 0x02}},
            .endpoints = {.cmdOut = 0x02, .replyIn = 0x82, .auxOut = 0x07, .dataIn = 0x87, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 2048,
                .maxIntensity = 4095,
                .integrationTimeMinimum = 3000,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1000,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{2, 23}},
                .triggerModes = {0, 1, 3},
            },
            .format = F::Legacy2K,
            .frameLength = 4097,
            .gainReference = G::None,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, Nonlinearity,
                         StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "USB2000",
            .name = "USB2000",
            .productId = 0x1002,
            .usb = {.helpers = H::Legacy2K, .pipeResets = {0x87, 0x82, 0x02}},
            .endpoints = {.cmdOut = 0x02, .replyIn = 0x82, .auxOut = 0x07, .dataIn = 0x87, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 2048,
                .maxIntensity = 4095,
                .integrationTimeMinimum = 3000,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1000,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{2, 23}},
                .triggerModes = {0, 1, 3},
            },
            .format = F::Legacy2K,
            .frameLength = 4097,
            .gainReference = G::None,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, IrradCal(2048),
                         Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "USB2000Plus",
            .name = "USB2000+",
            .productId = 0x101E,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 2048,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{6, 20}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::USBFPGA,
            .frameLength = 4097,
            .gainReference = G::SaturationSlot,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(30), StrobeLamp, ContinuousStrobe,
                         IrradCal(2048), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "USB4000",
            .name = "USB4000",
            .productId = 0x1022,
            .usb = {.helpers = H::FPGASpeedChoice, .pipeResets = {}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 3648,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 10,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 10,
                .darkPixelRanges = {{5, 15}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::USBFPGA,
            .frameLength = 7681,
            .gainReference = G::SaturationSlot,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, ContinuousStrobe,
                         IrradCal(3648), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "Torus",
            .name = "Torus",
            .productId = 0x1040,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x00, .replyIn = 0x00, .auxOut = 0x00, .dataIn = 0x00, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 2048,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{6, 20}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::USBFPGA,
            .frameLength = 4097,
            .gainReference = G::SaturationSlot,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, ContinuousStrobe,
                         IrradCal(2048), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "Maya2000",
            .name = "Maya2000",
            .productId = 0x102C,
            .usb = {.helpers = H::FPGA, .pipeResets = {}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 2080,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 15000,
                .integrationTimeMaximum = 1600000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{0, 7}, {2072, 2079}},
                .triggerModes = {0, 1, 3},
            },
            .format = F::FPGA,
            .frameLength = 4609,
            .gainReference = G::None,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, ContinuousStrobe,
                         IrradCal(2080), AcquisitionDelay, Nonlinearity, StrayLight,
                         RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "Maya2000Pro",
            .name = "Maya2000Pro",
            .productId = 0x102A,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 2068,
                .maxIntensity = 64000,
                .integrationTimeMinimum = 7200,
                .integrationTimeMaximum = 65000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{0, 3}, {2064, 2067}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::MayaPro,
            .frameLength = 4609,
            .gainReference = G::SaturationSlotMayaPro,
            .burst = BurstSource::RawPipeCollection,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, ContinuousStrobe,
                         IrradCal(2068), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "MayaLSL",
            .name = "MayaLSL",
            .productId = 0x1046,
            .usb = {.helpers = H::FPGA, .pipeResets = {}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 2068,
                .maxIntensity = 64000,
                .integrationTimeMinimum = 7200,
                .integrationTimeMaximum = 65000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{0, 3}, {2064, 2067}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::MayaPro,
            .frameLength = 4609,
            .gainReference = G::SaturationSlotMayaPro,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, ContinuousStrobe,
                         IrradCal(2068), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "Apex",
            .name = "Apex",
            .productId = 0x1044,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 2068,
                .maxIntensity = 64000,
                .integrationTimeMinimum = 15000,
                .integrationTimeMaximum = 1600000000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{0, 3}, {2064, 2067}},
                .triggerModes = {0},
            },
            .format = F::MayaPro,
            .frameLength = 4609,
            .gainReference = G::SaturationSlotMayaPro,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), IrradCal(2068), Nonlinearity,
                         StrayLight},
        },
        LegacyModelRow{
            .registryName = "QE65000",
            .name = "QE65000",
            .productId = 0x1018,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 1044,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 8000,
                .integrationTimeMaximum = 1600000000,
                .integrationTimeBase = 1000,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{0, 3}, {1040, 1043}},
                .triggerModes = {0, 1, 3},
            },
            .format = F::QE,
            .frameLength = 2561,
            .gainReference = G::None,
            .spectrometerFeature = &makeSpectrometerFeature<QE65000SpectrometerFeature>,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(18), StrobeLamp, ContinuousStrobe,
                         ThermoElectric, IrradCal(1044), AcquisitionDelay, Nonlinearity, StrayLight,
                         RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "NIRQuest512",
            .name = "NIRQuest512",
            .productId = 0x1026,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 512,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 1600000000,
                .integrationTimeBase = 1000,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::NIRQuest,
            .frameLength = 1025,
            .gainReference = G::SaturationSlotNIRQuest,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(20), StrobeLamp, ContinuousStrobe,
                         ThermoElectric, IrradCal(512), AcquisitionDelay, Nonlinearity, StrayLight,
                         RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "NIRQuest256",
            .name = "NIRQuest256",
            .productId = 0x1028,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 256,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 1600000000,
                .integrationTimeBase = 1000,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::NIRQuest,
            .frameLength = 513,
            .gainReference = G::SaturationSlotNIRQuest,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(20), StrobeLamp, ContinuousStrobe,
                         ThermoElectric, IrradCal(256), AcquisitionDelay, Nonlinearity, StrayLight,
                         RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "FlameNIR",
            .name = "Flame-NIR",
            .productId = 0x104B,
            .usb = {.helpers = H::FPGA, .pipeResets = {0x81, 0x82, 0x01}},
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x86},
            .spectrometer = {
                .numberOfPixels = 128,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::FlameNIR,
            .frameLength = 256,
            .gainReference = G::SaturationSlot,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(30), StrobeLamp, ContinuousStrobe,
                         IrradCal(128), Nonlinearity, StrayLight, RawUSBBusAccess},
        },
        LegacyModelRow{
            .registryName = "Jaz",
            .name = "Jaz",
            .productId = 0x2000,
            .usb = {.helpers = H::Jaz, .pipeResets = {0x01, 0x08, 0x81, 0x82}},
            .furtherBuses = {&makeBus<JazTCPIPv4>},
            .speaksOverTCPIPv4 = true,
            .endpoints = {.cmdOut = 0x01, .replyIn = 0x81, .auxOut = 0x00, .dataIn = 0x82, .dataIn2 = 0x00},
            .spectrometer = {
                .numberOfPixels = 2048,
                .maxIntensity = 65535,
                .integrationTimeMinimum = 1000,
                .integrationTimeMaximum = 655350000,
                .integrationTimeBase = 1,
                .integrationTimeIncrement = 1000,
                .darkPixelRanges = {{2, 23}},
                .triggerModes = {0, 1, 2, 3},
            },
            .format = F::Jaz,
            .frameLength = 4096,
            .gainReference = G::SaturationSlot,
            .features = {Spectrometer, SerialNumber, EEPROMSlots(17), StrobeLamp, Nonlinearity,
                         StrayLight, RawUSBBusAccess},
        },
    };
    // clang-format on
    return rows;
}

// Returns a reference into the static table; it stays valid until program exit. The key is the
// `name` field, so "HR2000+" matches but "HR2000Plus" does not.
const LegacyModelRow& legacyModel(std::string_view name) {
    const std::vector<LegacyModelRow>& rows = legacyModelTable();
    // Compares each row in table order and stops at the first match, so a duplicated name would
    // hide the later row.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [name](const LegacyModelRow& r) { return r.name == name; });
    // An unknown name is an error rather than an empty result; callers get the exception instead
    // of a null row.
    if (row == rows.end()) throw IllegalArgumentException("No such legacy model.");
    return *row;
}

// The HR2000+ row is one of only two that add a raw-pipe collection (type 1, with board
// temperature). Its 4097-byte frame is 2048 two-byte words plus the sync byte.
const LegacyModelRow& hr2000Plus() { return legacyModel("HR2000+"); }
// The HR4000 frame of 7681 bytes holds 3840 words plus the sync byte, more words than its 3648
// pixels.
const LegacyModelRow& hr4000() { return legacyModel("HR4000"); }
// This row's integration time base is 1000 microseconds per command unit, so its 3000-microsecond
// minimum is 3 units. It also uses the Legacy2K endpoint set and has no IrradCal entry.
const LegacyModelRow& hr2000() { return legacyModel("HR2000"); }
const LegacyModelRow& usb2000() { return legacyModel("USB2000"); }
// USBFPGA format with SaturationSlot, so LegacyDevice builds GainAdjustedSpectrometerFeature for
// it. Its EEPROMSlots(30) gives 30 slots instead of the common 17.
const LegacyModelRow& usb2000Plus() { return legacyModel("USB2000+"); }
const LegacyModelRow& usb4000() { return legacyModel("USB4000"); }
const LegacyModelRow& torus() { return legacyModel("Torus"); }
// The Maya2000 uses plain FPGA words with no gain reference, despite sharing the 4609-byte frame
// of the MayaPro-format rows.
const LegacyModelRow& maya2000() { return legacyModel("Maya2000"); }
// The only row with a raw-pipe collection of type 2, which reads no board temperature. Its MayaPro
// format pairs with SaturationSlotMayaPro.
const LegacyModelRow& maya2000Pro() { return legacyModel("Maya2000Pro"); }
const LegacyModelRow& mayaLSL() { return legacyModel("MayaLSL"); }
const LegacyModelRow& apex() { return legacyModel("Apex"); }
// The only row with a spectrometer feature maker of its own. Its gain reference is None, so the
// maker receives a null saturation feature.
const LegacyModelRow& qe65000() { return legacyModel("QE65000"); }
// NIRQuest format: the raw-pipe frame conversion would flip 0x8000. The frame is 512 words plus
// the sync byte, 1025 bytes, and it has no dark pixel ranges.
const LegacyModelRow& nirQuest512() { return legacyModel("NIRQuest512"); }
const LegacyModelRow& nirQuest256() { return legacyModel("NIRQuest256"); }
// The lookup key is "Flame-NIR", while the registry name is "FlameNIR". Its 256-byte frame is 128
// words with no sync byte.
const LegacyModelRow& flameNIR() { return legacyModel("Flame-NIR"); }
// The only row with a further bus and with speaksOverTCPIPv4 set. Its 4096-byte frame is 2048
// words with no sync byte.
const LegacyModelRow& jaz() { return legacyModel("Jaz"); }

// Builds the pointer list once from the static table. Because that vector is const and never
// resized, each pointer stays valid until program exit.
const std::vector<const LegacyModelRow*>& legacyModelRows() {
    // Calling legacyModelTable inside this initializer ensures the table exists before any pointer
    // is taken from it.
    static const std::vector<const LegacyModelRow*> rows = [] {
        std::vector<const LegacyModelRow*> pointers;
        for (const LegacyModelRow& row : legacyModelTable()) pointers.push_back(&row);
        return pointers;
    }();
    return rows;
}

}  // namespace spectro::models
