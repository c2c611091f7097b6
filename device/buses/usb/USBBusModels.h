#pragma once

#include <cstdint>
#include <vector>

#include "device/buses/usb/SpectrometerUSBInterface.h"

namespace spectro {

// How a model's bus pairs endpoints into helpers once it is open.
enum class USBHelperScheme {
    FPGA,             // spectrum 0x01 to 0x82, control 0x01 to 0x81
    FPGASpeedChoice,  // as FPGA, but the two-endpoint spectrum read on a high-speed port
    Legacy2K,         // spectrum 0x02 to 0x82, control 0x02 to 0x87
    Jaz,              // spectrum 0x01 to 0x82, control 0x01 to 0x81
    SimpleDual,       // both hints 0x01 to 0x81
    Ventana,          // both hints 0x01 to 0x82
    Blaze,            // both hints 0x01 to 0x81, padded to multiples of 4 bytes
};

// What a model's row says about its USB bus besides the product id.
struct USBBusSetup {
    USBHelperScheme helpers = USBHelperScheme::FPGA;
    std::vector<std::uint8_t> pipeResets = {};  // reset after every successful open, in order
};

// The USB bus of every model, driven by its row. Opening (re)builds the helpers, spectrum
// pair first, then resets the model's pipes.
class USBModelInterface : public SpectrometerUSBInterface {
  public:
    USBModelInterface(std::int32_t productId, USBBusSetup setup);
    // The bus a model's row describes (its productId and usb).
    template <class ModelRow>
    explicit USBModelInterface(const ModelRow& row) : USBModelInterface(row.productId, row.usb) {}
    bool open() override;

  private:
    const USBBusSetup setup;
};

// The bus of each model is a USBModelInterface built from the model's row; these names say
// which model's bus is meant where one is named.
using HR2000PlusUSB = USBModelInterface;
using USB2000PlusUSB = USBModelInterface;
using QE65000USB = USBModelInterface;
using Maya2000ProUSB = USBModelInterface;
using NIRQuest512USB = USBModelInterface;
using NIRQuest256USB = USBModelInterface;
using TorusUSB = USBModelInterface;
using ApexUSB = USBModelInterface;
using FlameNIRUSB = USBModelInterface;
using HR4000USB = USBModelInterface;
using USB4000USB = USBModelInterface;
using MayaLSLUSB = USBModelInterface;
using Maya2000USB = USBModelInterface;
using HR2000USB = USBModelInterface;
using USB2000USB = USBModelInterface;
using JazUSB = USBModelInterface;
using STSUSB = USBModelInterface;
using QEProUSB = USBModelInterface;
using SparkUSB = USBModelInterface;
using VentanaUSB = USBModelInterface;
using BlazeUSB = USBModelInterface;

}  // namespace spectro
