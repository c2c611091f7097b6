#pragma once

// Acquisition with the five exchanges a model's spectrometer feature builds and hands over: the
// integration time and trigger mode settings, the spectrum request, and the unformatted and
// formatted reads. Both wire protocols drive them the same way; a protocol supplies, as its
// `Wire`, what differs:
//
//   Identity         the protocol identity object, built without arguments
//   IntegrationTime  the integration time exchange: getHints(), setIntegrationTimeMicros(micros)
//   TriggerMode      the trigger mode exchange: getHints(), setTriggerMode(mode)
//   Request, Read    the exchange types taken for the request and for the two reads
//   send(setting, helper, refused)
//                    sends a setting whose value is already stored; a protocol whose device
//                    acknowledges settings throws ProtocolException `refused` on a refusal
//
// The exchanges are kept and reused, so one device, one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "device/common/Bus.h"
#include "device/common/DataVectors.h"
#include "device/common/Exchange.h"
#include "device/common/Protocol.h"
#include "device/protocols/ProtocolInterfaces.h"
#include "device/protocols/SpectrometerTriggerMode.h"
#include "device/protocols/SpectrumFrames.h"

namespace spectro {

// The steps that do not depend on the wire.
namespace spectrometerSteps {

// The bus's helper for the hints, or ProtocolBusMismatchException.
TransferHelper& helperFor(const Bus& bus, const Exchange::HintList& hints);
// The bytes of an unformatted read; ProtocolException when it yielded no bytes.
std::vector<std::uint8_t> bytesOf(std::unique_ptr<Data> result);
// The values of a formatted read; ProtocolException when it yielded nothing, none when what it
// yielded is not a spectrum.
std::optional<std::vector<double>> valuesOf(std::unique_ptr<Data> result);
// ProtocolException: a read that should have given a spectrum gave none.
[[noreturn]] void throwNoSpectrum();

}  // namespace spectrometerSteps

template <class Wire>
class SpectrometerProtocol : public SpectrometerProtocolInterface, public ProtocolHelper {
  public:
    using IntegrationTimeExchange = typename Wire::IntegrationTime;
    using TriggerModeExchange = typename Wire::TriggerMode;
    using RequestExchange = typename Wire::Request;
    using ReadExchange = typename Wire::Read;

    SpectrometerProtocol(std::unique_ptr<IntegrationTimeExchange> integrationTime,
                         std::unique_ptr<RequestExchange> request,
                         std::unique_ptr<ReadExchange> unformatted,
                         std::unique_ptr<ReadExchange> formatted,
                         std::unique_ptr<TriggerModeExchange> triggerMode);

    std::vector<std::uint8_t> readUnformattedSpectrum(const Bus& bus) override;
    std::optional<std::vector<double>> readFormattedSpectrum(const Bus& bus) override;
    void requestSpectrum(const Bus& bus) override;
    // Each setting is stored in its exchange only once a helper was found, so a call that
    // cannot reach the device changes nothing.
    void setIntegrationTimeMicros(const Bus& bus, std::uint32_t micros) override;
    void setTriggerMode(const Bus& bus, const SpectrometerTriggerMode& mode) override;
    // The formatted read's frames, for a burst.
    FrameFormat spectrumFrameFormat() const override;
    void readSpectrumFrameInto(const Bus& bus, std::span<std::uint8_t> frame) override;
    bool decodeSpectrumFrame(std::span<const std::uint8_t> frame,
                             std::span<double> values) const override;

  private:
    std::unique_ptr<IntegrationTimeExchange> integrationTimeExchange;
    std::unique_ptr<ReadExchange> unformattedSpectrumExchange;
    std::unique_ptr<RequestExchange> requestSpectrumExchange;
    std::unique_ptr<ReadExchange> formattedSpectrumExchange;
    std::unique_ptr<TriggerModeExchange> triggerModeExchange;
    SpectrumFrameReader* frames;  // the formatted read as a frame reader, or none
};

template <class Wire>
SpectrometerProtocol<Wire>::SpectrometerProtocol(
    std::unique_ptr<IntegrationTimeExchange> integrationTime,
    std::unique_ptr<RequestExchange> request, std::unique_ptr<ReadExchange> unformatted,
    std::unique_ptr<ReadExchange> formatted, std::unique_ptr<TriggerModeExchange> triggerMode)
    : ProtocolHelper(std::make_unique<typename Wire::Identity>()),
      integrationTimeExchange(std::move(integrationTime)),
      unformattedSpectrumExchange(std::move(unformatted)),
      requestSpectrumExchange(std::move(request)),
      formattedSpectrumExchange(std::move(formatted)),
      triggerModeExchange(std::move(triggerMode)),
      frames(dynamic_cast<SpectrumFrameReader*>(formattedSpectrumExchange.get())) {}

template <class Wire>
std::vector<std::uint8_t> SpectrometerProtocol<Wire>::readUnformattedSpectrum(const Bus& bus) {
    return spectrometerSteps::bytesOf(runExchange(bus, *unformattedSpectrumExchange));
}

template <class Wire>
std::optional<std::vector<double>> SpectrometerProtocol<Wire>::readFormattedSpectrum(
    const Bus& bus) {
    return spectrometerSteps::valuesOf(runExchange(bus, *formattedSpectrumExchange));
}

template <class Wire>
void SpectrometerProtocol<Wire>::requestSpectrum(const Bus& bus) {
    // The spectrum on the spectrum endpoint is the answer; the request itself has none.
    runExchange(bus, *requestSpectrumExchange);
}

template <class Wire>
void SpectrometerProtocol<Wire>::setIntegrationTimeMicros(const Bus& bus, std::uint32_t micros) {
    TransferHelper& helper = spectrometerSteps::helperFor(bus, integrationTimeExchange->getHints());
    integrationTimeExchange->setIntegrationTimeMicros(micros);
    Wire::send(*integrationTimeExchange, helper, "Device refused the integration time command.");
}

template <class Wire>
void SpectrometerProtocol<Wire>::setTriggerMode(const Bus& bus,
                                                const SpectrometerTriggerMode& mode) {
    TransferHelper& helper = spectrometerSteps::helperFor(bus, triggerModeExchange->getHints());
    triggerModeExchange->setTriggerMode(mode.getTriggerMode());
    // A unit left in another mode would take a "triggered" acquisition at once.
    Wire::send(*triggerModeExchange, helper, "Device refused the trigger mode command.");
}

template <class Wire>
FrameFormat SpectrometerProtocol<Wire>::spectrumFrameFormat() const {
    return frames == nullptr ? FrameFormat{} : frames->frameFormat();
}

template <class Wire>
void SpectrometerProtocol<Wire>::readSpectrumFrameInto(const Bus& bus,
                                                       std::span<std::uint8_t> frame) {
    if (frames == nullptr) spectrometerSteps::throwNoSpectrum();
    frames->receiveFrameInto(findTransferHelper(bus, *formattedSpectrumExchange), frame);
}

template <class Wire>
bool SpectrometerProtocol<Wire>::decodeSpectrumFrame(std::span<const std::uint8_t> frame,
                                                     std::span<double> values) const {
    return frames != nullptr && frames->decodeFrame(frame, values);
}

}  // namespace spectro
