#include "device/protocols/fbp/FBPSpectrumExchanges.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "device/common/Exceptions.h"
#include "device/common/ProtocolHint.h"
#include "device/common/TransferHelper.h"
#include "device/protocols/fbp/FBPMessage.h"

namespace spectro::framedBinaryProtocol {

namespace {

const char* const RAW_MISSING =
    "Expected Transfer::transfer to produce a non-null result containing raw spectral data.  "
    "Without this data, it is not possible to generate a valid formatted spectrum.";
const char* const VALUES_MISSING =
    "Expected Transfer::transfer to produce a non-null result containing spectral data.  "
    "Without this data, it is not possible to generate a valid formatted spectrum.";
const char* const NOT_ENOUGH_DATA = "Spectrum response does not have enough data.";

Bytes requestMessage(std::uint32_t type) {
    FBPMessage message;
    message.setMessageType(type);
    return message.toByteVector();
}

// The message of what a read delivered; only the bytes that arrived are parsed, so a message
// that claims more than the read length is refused rather than read past.
FBPMessage parseSpectrumMessage(const std::unique_ptr<Data>& received) {
    const auto* bytes = dynamic_cast<const ByteVector*>(received.get());
    if (bytes == nullptr) throw ProtocolException(RAW_MISSING);
    try {
        return FBPMessage::parseByteStream(bytes->getValues());
    } catch (const IllegalArgumentException&) {
        throw ProtocolException("Failed to parse message transferred from device");
    }
}

Bytes dataOfAtLeast(const FBPMessage& message, std::uint64_t minimum) {
    Bytes data = message.getData();
    if (data.size() < minimum) throw ProtocolException(NOT_ENOUGH_DATA);
    return data;
}

const Bytes& bytesOf(const std::unique_ptr<Data>& result) {
    const auto* bytes = dynamic_cast<const ByteVector*>(result.get());
    if (bytes == nullptr) throw ProtocolException(RAW_MISSING);
    return bytes->getValues();
}

// One stored message: a failed or short read throws, as a message cut short never parses.
void receiveWholeMessage(TransferHelper& helper, std::span<std::uint8_t> frame) {
    receiveWhole(helper, frame, "Failed to parse message transferred from device");
}

// The data of a stored message, or none when the bytes are not a message.
std::optional<Bytes> storedMessageData(std::span<const std::uint8_t> frame,
                                       std::optional<std::uint32_t> requiredType) {
    try {
        const FBPMessage message = FBPMessage::parseByteStream(Bytes(frame.begin(), frame.end()));
        if (requiredType && message.getMessageType() != *requiredType) return std::nullopt;
        return message.getData();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Values past what a message holds are 0, so a short message never leaves stale numbers.
template <class Read>
bool valuesOf(const std::optional<Bytes>& data, std::size_t offset, std::size_t width,
              std::uint32_t pixels, std::span<double> values, Read read) {
    std::fill(values.begin(), values.end(), 0.0);
    if (!data || data->size() < offset + width * static_cast<std::uint64_t>(pixels)) return false;
    const std::size_t count = std::min<std::size_t>(pixels, values.size());
    for (std::size_t i = 0; i < count; ++i) values[i] = read(data->data() + offset + width * i);
    return true;
}

}  // namespace

FBPRequestSpectrumExchange::FBPRequestSpectrumExchange()
    : Transfer({}, requestMessage(MESSAGE_TYPE), TO_DEVICE,
               static_cast<std::uint32_t>(FBPMessage::MINIMUM_LENGTH)) {
    addHint(std::make_unique<FBPSpectrumHint>());
}

FBPRequestBufferedSpectrum32AndMetadataExchange::FBPRequestBufferedSpectrum32AndMetadataExchange()
    : Transfer({}, requestMessage(MESSAGE_TYPE), TO_DEVICE,
               static_cast<std::uint32_t>(FBPMessage::MINIMUM_LENGTH)) {
    addHint(std::make_unique<FBPSpectrumHint>());
}

FBPReadRawSpectrumExchange::FBPReadRawSpectrumExchange(std::uint32_t length,
                                                       std::uint32_t numberOfPixels)
    : Transfer(std::make_unique<FBPSpectrumHint>(), FROM_DEVICE, length),
      numberOfPixels(numberOfPixels) {}

void FBPReadRawSpectrumExchange::resize(std::uint32_t newLength, std::uint32_t pixels) {
    length = newLength;
    buffer.resize(newLength, 0);
    numberOfPixels = pixels;
}

std::unique_ptr<Data> FBPReadRawSpectrumExchange::transfer(TransferHelper& helper) {
    const FBPMessage message = parseSpectrumMessage(Transfer::transfer(helper));
    // Type and flags of a 16-bit spectrum message are not examined.
    return std::make_unique<ByteVector>(
        dataOfAtLeast(message, 2 * static_cast<std::uint64_t>(numberOfPixels)));
}

FrameFormat FBPReadRawSpectrumExchange::frameFormat() const {
    return {length, static_cast<std::int32_t>(numberOfPixels)};
}

void FBPReadRawSpectrumExchange::receiveFrameInto(TransferHelper& helper,
                                                  std::span<std::uint8_t> frame) {
    receiveWholeMessage(helper, frame);
}

bool FBPReadRawSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                             std::span<double> values) const {
    return valuesOf(storedMessageData(frame, std::nullopt), 0, 2, numberOfPixels, values,
                    [](const std::uint8_t* at) { return static_cast<double>(readU16(at)); });
}

std::unique_ptr<Data> FBPReadSpectrumExchange::transfer(TransferHelper& helper) {
    const std::unique_ptr<Data> raw = FBPReadRawSpectrumExchange::transfer(helper);
    const Bytes& data = bytesOf(raw);
    std::vector<std::uint16_t> values(numberOfPixels);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = readU16(data.data() + 2 * i);
    return std::make_unique<UShortVector>(std::move(values));
}

FBPReadSpectrumWithGainExchange::FBPReadSpectrumWithGainExchange(std::uint32_t length,
                                                                 std::uint32_t numberOfPixels,
                                                                 GainAdjustmentSource* source)
    : FBPReadSpectrumExchange(length, numberOfPixels), source(source) {}

std::unique_ptr<Data> FBPReadSpectrumWithGainExchange::transfer(TransferHelper& helper) {
    std::unique_ptr<Data> result = FBPReadSpectrumExchange::transfer(helper);
    const auto* raw = dynamic_cast<const UShortVector*>(result.get());
    if (raw == nullptr) throw ProtocolException(VALUES_MISSING);
    if (source == nullptr) return result;
    const double M = source->getMaximumIntensity();
    const double S = source->getSaturationLevel();
    const std::vector<std::uint16_t>& in = raw->getValues();
    std::vector<double> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = gainAdjustedA(in[i], M, S);
    return std::make_unique<DoubleVector>(std::move(out));
}

bool FBPReadSpectrumWithGainExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                                  std::span<double> values) const {
    if (!FBPReadRawSpectrumExchange::decodeFrame(frame, values)) return false;
    if (source == nullptr) return true;
    const double M = source->getMaximumIntensity();
    const double S = source->getSaturationLevel();
    for (double& value : values) value = gainAdjustedA(static_cast<std::uint16_t>(value), M, S);
    return true;
}

FBPReadRawSpectrum32AndMetadataExchange::FBPReadRawSpectrum32AndMetadataExchange(
    std::uint32_t numberOfPixels)
    : Transfer(std::make_unique<FBPSpectrumHint>(), FROM_DEVICE,
               4 * numberOfPixels + 32 + static_cast<std::uint32_t>(FBPMessage::MINIMUM_LENGTH)),
      numberOfPixels(numberOfPixels) {}

std::unique_ptr<Data> FBPReadRawSpectrum32AndMetadataExchange::transfer(TransferHelper& helper) {
    const FBPMessage message = parseSpectrumMessage(Transfer::transfer(helper));
    if (message.getMessageType() != MESSAGE_TYPE) {
        throw ProtocolException("Did not get expected message type, got " +
                                std::to_string(message.getMessageType()));
    }
    return std::make_unique<ByteVector>(
        dataOfAtLeast(message, 4 * static_cast<std::uint64_t>(numberOfPixels) + metadataLength));
}

std::unique_ptr<Data> FBPReadSpectrum32AndMetadataExchange::transfer(TransferHelper& helper) {
    const std::unique_ptr<Data> raw = FBPReadRawSpectrum32AndMetadataExchange::transfer(helper);
    const Bytes& data = bytesOf(raw);
    std::vector<std::uint32_t> values(numberOfPixels);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = readU32(data.data() + metadataLength + 4 * i);
    return std::make_unique<U32Vector>(std::move(values));
}

FrameFormat FBPReadRawSpectrum32AndMetadataExchange::frameFormat() const {
    return {length, static_cast<std::int32_t>(numberOfPixels)};
}

void FBPReadRawSpectrum32AndMetadataExchange::receiveFrameInto(TransferHelper& helper,
                                                               std::span<std::uint8_t> frame) {
    receiveWholeMessage(helper, frame);
}

bool FBPReadRawSpectrum32AndMetadataExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                                          std::span<double> values) const {
    return valuesOf(storedMessageData(frame, MESSAGE_TYPE), metadataLength, 4, numberOfPixels,
                    values,
                    [](const std::uint8_t* at) { return static_cast<double>(readU32(at)); });
}

}  // namespace spectro::framedBinaryProtocol
