/*
 * Builds the USB bus of a spectrometer model from its setup record. Opening the platform device
 * comes first. The setup's scheme then chooses both the protocol hints and the transfer helpers.
 * The spectrum helper is registered before the control helper, and the listed pipes are reset
 * last.
 */
#include "device/buses/usb/USBBusModels.h"

#include <utility>

#include "device/buses/usb/USBEndpointMaps.h"
#include "device/buses/usb/USBTransferHelpers.h"
#include "device/common/ProtocolHint.h"

namespace spectro {

namespace {

using S = USBHelperScheme;

// A full-speed port has packets of at most 64 bytes; larger ones mean high speed.
constexpr int fullSpeedPacketSize = 64;

}  // namespace

// Every model bus uses the spectrometer vendor id; only the product id and the setup differ.
USBModelInterface::USBModelInterface(std::int32_t productId, USBBusSetup setup)
    : SpectrometerUSBInterface(spectrometerVendorId, productId), setup(std::move(setup)) {}

bool USBModelInterface::open() {
    const bool opened = SpectrometerUSBInterface::open();
    // A failed open returns before clearHelpers, so the helpers of any earlier opening are left as
    // they were.
    if (!opened) return false;

    // SimpleDual, Ventana and Blaze use the framed binary hints; every other scheme gets the
    // legacy hints.
    const bool framedBinary =
        setup.helpers == S::SimpleDual || setup.helpers == S::Ventana || setup.helpers == S::Blaze;
    std::unique_ptr<ProtocolHint> controlHint;
    std::unique_ptr<ProtocolHint> spectrumHint;
    if (framedBinary) {
        controlHint = std::make_unique<framedBinaryProtocol::FBPControlHint>();
        spectrumHint = std::make_unique<framedBinaryProtocol::FBPSpectrumHint>();
    } else {
        controlHint = std::make_unique<legacyProtocol::ControlHint>();
        spectrumHint = std::make_unique<legacyProtocol::SpectrumHint>();
    }
    // Drops the helpers of an earlier opening before this opening's pair is built and registered.
    clearHelpers();

    // Borrowed pointer: every helper built below holds it without owning it.
    USB* device = usb.get();
    std::unique_ptr<TransferHelper> spectrumHelper;
    std::unique_ptr<TransferHelper> controlHelper;
    switch (setup.helpers) {
        case S::FPGA:
        case S::FPGASpeedChoice: {
            const USBFPGAEndpointMap map;
            // Only FPGASpeedChoice looks at the port. A max packet size above 64, e.g. 512, picks
            // the two-endpoint spectrum reader. A size of 64 or less, or plain FPGA, keeps the
            // single-endpoint one.
            if (setup.helpers == S::FPGASpeedChoice &&
                device->getMaxPacketSize() > fullSpeedPacketSize)
                spectrumHelper = std::make_unique<USB4KSpectrumTransferHelper>(device, map);
            else
                spectrumHelper = std::make_unique<USBSpectrumTransferHelper>(device, map);
            controlHelper = std::make_unique<USBControlTransferHelper>(device, map);
            break;
        }
        case S::Legacy2K: {
            const USBLegacy2KEndpointMap map;
            spectrumHelper = std::make_unique<USBSpectrumTransferHelper>(device, map);
            controlHelper = std::make_unique<USBControlTransferHelper>(device, map);
            break;
        }
        case S::Jaz: {
            const USBJazEndpointMap map;
            spectrumHelper = std::make_unique<USBSpectrumTransferHelper>(device, map);
            controlHelper = std::make_unique<USBControlTransferHelper>(device, map);
            break;
        }
        case S::SimpleDual: {
            const USBSimpleDualEndpointMap map;
            spectrumHelper = std::make_unique<USBTrivialTransferHelper>(device, map);
            controlHelper = std::make_unique<USBTrivialTransferHelper>(device, map);
            break;
        }
        case S::Ventana: {
            const USBVentanaEndpointMap map;
            spectrumHelper = std::make_unique<USBTrivialTransferHelper>(device, map);
            controlHelper = std::make_unique<USBTrivialTransferHelper>(device, map);
            break;
        }
        // Blaze uses the SimpleDual endpoint map; only its helper type, which pads to multiples of
        // 4, differs.
        case S::Blaze: {
            const USBSimpleDualEndpointMap map;
            spectrumHelper = std::make_unique<BlazeUSBTransferHelper>(device, map);
            controlHelper = std::make_unique<BlazeUSBTransferHelper>(device, map);
            break;
        }
    }
    addHelper(std::move(spectrumHint), std::move(spectrumHelper));
    addHelper(std::move(controlHint), std::move(controlHelper));

    // Pipes are reset in the order the setup lists them, after both helpers are registered.
    for (std::uint8_t endpoint : setup.pipeResets) device->resetPipe(endpoint);
    // opened is always true at this point.
    return opened;
}

}  // namespace spectro
