/*
 * Builds the spectrum request messages and turns spectrum replies into data, either at once or
 * from frames stored for a burst. Each request constructor hands Transfer a data-less message of
 * its own type. A read receives into the Transfer buffer and locates the message in only the bytes
 * received. It then checks the data length, and for the 32-bit format the type, before copying or
 * decoding. The span it returns points into that buffer until the next read. The frame path stores
 * one whole message per frame with receiveFrameInto and later decodes it with decodeFrame, which
 * zeroes the row and returns false when the frame is unusable.
 */
#include "device/protocols/fbp/FBPSpectrumExchanges.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "device/common/Exceptions.h"
#include "device/common/ProtocolHint.h"
#include "device/common/TransferHelper.h"
#include "device/protocols/PixelWords.h"
#include "device/protocols/fbp/FBPMessage.h"

namespace spectro::framedBinaryProtocol {

namespace {

const char* const NOT_ENOUGH_DATA = "Spectrum response does not have enough data.";

// Only the type is set, so the message carries no data and no flag asking for an acknowledgement;
// toByteVector gives 44 + 16 + 4 = 64 bytes, the MINIMUM_LENGTH the request transfers are given.
Bytes requestMessage(std::uint32_t type) {
    FBPMessage message;
    message.setMessageType(type);
    return message.toByteVector();
}

// The message of the bytes a read delivered, located where they lie; only those bytes are
// parsed, so a message that claims more than the read length is refused rather than read past.
FBPMessage::Located locateReceived(std::span<const std::uint8_t> received) {
    const std::optional<FBPMessage::Located> located = FBPMessage::locate(received);
    if (!located) throw ProtocolException("Failed to parse message transferred from device");
    return *located;
}

// The minimum is 64-bit so that 2 x numberOfPixels or 4 x numberOfPixels + 32 cannot wrap; with
// 2048 pixels a 16-bit spectrum needs 4096 data bytes, and a message with 4095 throws.
std::span<const std::uint8_t> dataOfAtLeast(const FBPMessage::Located& message,
                                            std::uint64_t minimum) {
    if (message.data.size() < minimum) throw ProtocolException(NOT_ENOUGH_DATA);
    return message.data;
}

// A copy, because the data span points into the read buffer that the next read overwrites.
std::unique_ptr<ByteVector> copyOf(std::span<const std::uint8_t> data) {
    return std::make_unique<ByteVector>(Bytes(data.begin(), data.end()));
}

// One stored message: a failed or short read throws, as a message cut short never parses.
void receiveWholeMessage(TransferHelper& helper, std::span<std::uint8_t> frame) {
    receiveWhole(helper, frame, "Failed to parse message transferred from device");
}

using PixelBytes = std::optional<std::span<const std::uint8_t>>;

// The bytes of `pixels` pixels of `width` bytes from `offset` of a stored message's data; none
// when the bytes are not a whole message (of the required type) with that much data.
PixelBytes storedPixels(std::span<const std::uint8_t> frame,
                        std::optional<std::uint32_t> requiredType, std::size_t offset,
                        std::size_t width, std::uint32_t pixels) {
    // Offset plus pixel bytes is computed in 64 bits: a 32-bit reader with 1024 pixels needs 32 +
    // 4 x 1024 = 4128 data bytes and gets the 4096 bytes from offset 32.
    const std::optional<FBPMessage::Located> message = FBPMessage::locate(frame);
    if (!message || (requiredType && message->messageType != *requiredType)) return std::nullopt;
    if (message->data.size() < offset + width * static_cast<std::uint64_t>(pixels))
        return std::nullopt;
    return message->data.subspan(offset, width * pixels);
}

// The first `pixels` of a row, as far as it holds them; the values after them are `rest`.
std::span<double> pixelsOfRow(std::span<double> values, std::uint32_t pixels, double rest) {
    // With a 1100-value row and 1024 pixels, the first 1024 values are returned for decoding and
    // the last 76 are set to rest; a 1000-value row returns all 1000 and fills nothing.
    const std::size_t count = std::min<std::size_t>(pixels, values.size());
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(count), values.end(), rest);
    return values.first(count);
}

// A stored message without the spectrum: every value is 0, so none is stale.
bool noSpectrum(std::span<double> values) {
    // Returns false so that a caller can zero the row and give up in one return statement.
    std::fill(values.begin(), values.end(), 0.0);
    return false;
}

}  // namespace

// The transfer length is MINIMUM_LENGTH because the request is a 64-byte message without data; the
// spectrum hint is added after construction.
FBPRequestSpectrumExchange::FBPRequestSpectrumExchange()
    : Transfer({}, requestMessage(MESSAGE_TYPE), TO_DEVICE,
               static_cast<std::uint32_t>(FBPMessage::MINIMUM_LENGTH)) {
    addHint(std::make_unique<FBPSpectrumHint>());
}

// The same request form, with the type that FBPReadRawSpectrum32AndMetadataExchange checks in its
// reply.
FBPRequestBufferedSpectrum32AndMetadataExchange::FBPRequestBufferedSpectrum32AndMetadataExchange()
    : Transfer({}, requestMessage(MESSAGE_TYPE), TO_DEVICE,
               static_cast<std::uint32_t>(FBPMessage::MINIMUM_LENGTH)) {
    addHint(std::make_unique<FBPSpectrumHint>());
}

// The length is the size of one read, the whole reply message; the pixel count sets how many data
// bytes a reply must hold.
FBPReadRawSpectrumExchange::FBPReadRawSpectrumExchange(std::uint32_t length,
                                                       std::uint32_t numberOfPixels)
    : Transfer(std::make_unique<FBPSpectrumHint>(), FROM_DEVICE, length),
      numberOfPixels(numberOfPixels) {}

// The read length, the buffer size and the pixel count change together, so frameFormat, the
// received-data check and decoding all follow the new binning; a grown buffer is padded with
// zeros.
void FBPReadRawSpectrumExchange::resize(std::uint32_t newLength, std::uint32_t pixels) {
    length = newLength;
    buffer.resize(newLength, 0);
    numberOfPixels = pixels;
}

std::span<const std::uint8_t> FBPReadRawSpectrumExchange::receiveSpectrumData(
    TransferHelper& helper) {
    // Only the first receivedLength bytes of the buffer are parsed, so bytes left from an earlier,
    // longer read are never taken as part of this message.
    receive(helper);
    const FBPMessage::Located message =
        locateReceived(std::span<const std::uint8_t>(buffer).first(receivedLength));
    // Type and flags of a 16-bit spectrum message are not examined.
    return dataOfAtLeast(message, 2 * static_cast<std::uint64_t>(numberOfPixels));
}

std::unique_ptr<Data> FBPReadRawSpectrumExchange::transfer(TransferHelper& helper) {
    // All data bytes of the message are copied, which may be more than the 2 x numberOfPixels
    // pixel bytes.
    return copyOf(receiveSpectrumData(helper));
}

FrameFormat FBPReadRawSpectrumExchange::frameFormat() const {
    // Each stored frame is one whole message of the read length, holding numberOfPixels pixels.
    return {length, static_cast<std::int32_t>(numberOfPixels)};
}

void FBPReadRawSpectrumExchange::receiveFrameInto(TransferHelper& helper,
                                                  std::span<std::uint8_t> frame) {
    // The frame is filled with one whole message, to be parsed later by decodeFrame.
    receiveWholeMessage(helper, frame);
}

bool FBPReadRawSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                             std::span<double> values) const {
    // Any message type is accepted; the pixels are 2-byte words from the start of the data.
    const auto pixels = storedPixels(frame, std::nullopt, 0, 2, numberOfPixels);
    if (!pixels) return noSpectrum(values);
    // Row values beyond the pixel count are set to 0.
    decodeWords(*pixels, 0, pixelsOfRow(values, numberOfPixels, 0.0));
    return true;
}

std::unique_ptr<Data> FBPReadSpectrumExchange::transfer(TransferHelper& helper) {
    const std::span<const std::uint8_t> data = receiveSpectrumData(helper);
    // receiveSpectrumData guaranteed at least 2 x numberOfPixels data bytes, so all numberOfPixels
    // words come from the message.
    std::vector<std::uint16_t> values(numberOfPixels);
    decodeWords(data, 0, std::span(values));
    return std::make_unique<UShortVector>(std::move(values));
}

FBPReadSpectrumWithGainExchange::FBPReadSpectrumWithGainExchange(std::uint32_t length,
                                                                 std::uint32_t numberOfPixels,
                                                                 GainAdjustmentSource* source)
    : FBPReadSpectrumExchange(length, numberOfPixels), source(source) {}

std::unique_ptr<Data> FBPReadSpectrumWithGainExchange::transfer(TransferHelper& helper) {
    // Without a source the reply is decoded as plain u16 values, as the base class does.
    if (source == nullptr) return FBPReadSpectrumExchange::transfer(helper);
    const std::span<const std::uint8_t> data = receiveSpectrumData(helper);
    // The maximum intensity and saturation level are read on every transfer, so a change in the
    // source applies from the next spectrum.
    const double M = source->getMaximumIntensity();
    const double S = source->getSaturationLevel();
    std::vector<double> values(numberOfPixels);
    decodeWordsGainA(data, 0, GainScaleA(M, S), values);
    return std::make_unique<DoubleVector>(std::move(values));
}

bool FBPReadSpectrumWithGainExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                                  std::span<double> values) const {
    // Without a source the stored pixels are decoded unscaled.
    if (source == nullptr) return FBPReadRawSpectrumExchange::decodeFrame(frame, values);
    const auto pixels = storedPixels(frame, std::nullopt, 0, 2, numberOfPixels);
    if (!pixels) return noSpectrum(values);
    const double M = source->getMaximumIntensity();
    const double S = source->getSaturationLevel();
    // The gain is built once from M and S and serves both for the pixels and for the fill value of
    // the rest of the row.
    const GainScaleA gain(M, S);
    // A row longer than the spectrum is rescaled too: its zeros, as the values they stand for.
    decodeWordsGainA(*pixels, 0, gain, pixelsOfRow(values, numberOfPixels, gain(0)));
    return true;
}

// The read length is the pixel bytes, 32 bytes of metadata and the 64 bytes of framing: 1024
// pixels give 4096 + 32 + 64 = 4192 bytes.
FBPReadRawSpectrum32AndMetadataExchange::FBPReadRawSpectrum32AndMetadataExchange(
    std::uint32_t numberOfPixels)
    : Transfer(std::make_unique<FBPSpectrumHint>(), FROM_DEVICE,
               4 * numberOfPixels + 32 + static_cast<std::uint32_t>(FBPMessage::MINIMUM_LENGTH)),
      numberOfPixels(numberOfPixels) {}

std::span<const std::uint8_t> FBPReadRawSpectrum32AndMetadataExchange::receiveSpectrumData(
    TransferHelper& helper) {
    receive(helper);
    const FBPMessage::Located message =
        locateReceived(std::span<const std::uint8_t>(buffer).first(receivedLength));
    // Unlike the 16-bit read, a reply of another type is refused, with its type in the error text.
    if (message.messageType != MESSAGE_TYPE) {
        throw ProtocolException("Did not get expected message type, got " +
                                std::to_string(message.messageType));
    }
    // The data must hold the metadata and all pixels: with 1024 pixels, at least 32 + 4096 = 4128
    // bytes.
    return dataOfAtLeast(message, 4 * static_cast<std::uint64_t>(numberOfPixels) + metadataLength);
}

std::unique_ptr<Data> FBPReadRawSpectrum32AndMetadataExchange::transfer(TransferHelper& helper) {
    // The copy includes the 32 metadata bytes ahead of the pixels.
    return copyOf(receiveSpectrumData(helper));
}

std::unique_ptr<Data> FBPReadSpectrum32AndMetadataExchange::transfer(TransferHelper& helper) {
    const std::span<const std::uint8_t> data = receiveSpectrumData(helper);
    std::vector<std::uint32_t> values(numberOfPixels);
    // The metadata is skipped and the u32 pixels are decoded from the bytes after it.
    decodeLongs(data.subspan(metadataLength), std::span(values));
    return std::make_unique<U32Vector>(std::move(values));
}

FrameFormat FBPReadRawSpectrum32AndMetadataExchange::frameFormat() const {
    // The same form as the 16-bit reader: the read length and the pixel count.
    return {length, static_cast<std::int32_t>(numberOfPixels)};
}

void FBPReadRawSpectrum32AndMetadataExchange::receiveFrameInto(TransferHelper& helper,
                                                               std::span<std::uint8_t> frame) {
    receiveWholeMessage(helper, frame);
}

bool FBPReadRawSpectrum32AndMetadataExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                                          std::span<double> values) const {
    // Only a message of MESSAGE_TYPE counts, and its pixels start after metadataLength bytes of
    // data, four bytes each.
    const auto pixels = storedPixels(frame, MESSAGE_TYPE, metadataLength, 4, numberOfPixels);
    if (!pixels) return noSpectrum(values);
    // Row values beyond the pixel count are set to 0.
    decodeLongs(*pixels, pixelsOfRow(values, numberOfPixels, 0.0));
    return true;
}

}  // namespace spectro::framedBinaryProtocol
