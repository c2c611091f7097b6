#pragma once

#include <memory>

#include "device/buses/usb/platform/UsbPlatform.h"
#include "sim/SimBench.h"

namespace spectro::sim {

// The USB platform of quillfen-sim: it lists the bench's units that are still plugged in, in
// bench order, and moves bulk transfers to and from them, whatever their protocol. Reads wait as a
// real pipe does; a read with nothing pending fails at once.
// Listing and opening come from the device table's thread. A connection serves one thread at a
// time, except cancelTransfers, which closes the unit and so ends a waiting read.
class SimUsbPlatform final : public UsbPlatform {
  public:
    explicit SimUsbPlatform(std::shared_ptr<SimBench> bench);

    std::vector<UsbUnitInfo> enumerate() override;
    std::unique_ptr<UsbConnection> open(const std::string& path) override;
    std::optional<UsbOpenFailure> lastOpenFailure() const override { return lastOpenFailure_; }

  private:
    std::shared_ptr<SimBench> bench_;
    std::optional<UsbOpenFailure> lastOpenFailure_;
};

}  // namespace spectro::sim
