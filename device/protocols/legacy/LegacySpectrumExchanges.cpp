/*
 * Reads one spectrum frame from the spectrum endpoint and decodes it in the format of a device
 * family. ReadSpectrumExchange owns the frame buffer and the shared steps. readFrame receives the
 * frame and, for formats with a sync byte, checks it; the decode helpers then turn buffer words or
 * 12-bit blocks into vectors bounded by pixelCount and frame length. Each subclass's transfer
 * picks the error texts, the word mask and whether a gain source scales the values. Its
 * decodeFrame decodes an already stored frame the same way and reports whether that frame is in
 * step.
 */
#include "device/protocols/legacy/LegacySpectrumExchanges.h"

#include <algorithm>
#include <string>

#include "device/common/Exceptions.h"
#include "device/common/TransferHelper.h"
#include "device/protocols/PixelWords.h"

namespace spectro::legacyProtocol {

namespace {

// The texts of the formats, built from their class names.
std::string missingText(const char* who) {
    // who is prefixed as given, so the caller supplies its own separator.
    return std::string(who) +
           "Expected Transfer::transfer to produce a non-null result containing raw spectral "
           "data.  Without this data, it is not possible to generate a valid formatted "
           "spectrum.";
}

std::string badSyncText(const char* who) {
    // Here who is a bare class name; the text itself adds the "::transfer" part.
    return std::string(who) +
           "::transfer: Did not find expected synch byte (0x69) at the end of spectral data "
           "transfer.  This suggests that the data stream is now out of synchronization, or "
           "possibly that an underlying read operation failed prematurely due to bus issues.";
}

// Built once at namespace scope, so the c_str() pointers handed to readFrame stay valid for the
// life of the program.
const std::string LEGACY_2K_MISSING = missingText("Legacy2KSpectrumExchange::transfer: ");
const std::string LEGACY_2K_SYNC = badSyncText("Legacy2KSpectrumExchange");
const std::string HR_FPGA_MISSING = missingText("HRFPGASpectrumExchange::transfer: ");
const std::string HR_FPGA_SYNC = badSyncText("HRFPGASpectrumExchange");
const std::string FPGA_MISSING = missingText("FPGASpectrumExchange::transfer: ");
const std::string FPGA_SYNC = badSyncText("FPGASpectrumExchange");
const std::string QE_MISSING = missingText("QESpectrumExchange::transfer: ");
const std::string QE_SYNC = badSyncText("QESpectrumExchange");
const std::string MAYA_PRO_MISSING = missingText("MayaProSpectrumExchange::transfer: ");
const std::string MAYA_PRO_SYNC = badSyncText("MayaProSpectrumExchange");
const std::string JAZ_MISSING = missingText("");
const std::string FLAME_NIR_MISSING = missingText("FlameNIRSpectrumExchange::transfer: ");

// The byte copy of a frame for the undecorated result of a format without its feature.
std::unique_ptr<ByteVector> rawFrame(const std::vector<std::uint8_t>& buffer,
                                     std::uint32_t length) {
    // length must not exceed the buffer size; for formats with a sync byte, the copy includes it.
    return std::make_unique<ByteVector>(
        std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + length));
}

}  // namespace

ReadSpectrumExchange::ReadSpectrumExchange(std::uint32_t frameLength, std::uint32_t pixelCount)
    : Transfer(std::make_unique<SpectrumHint>(), FROM_DEVICE, frameLength),
      pixelCount(pixelCount) {}

FrameFormat ReadSpectrumExchange::frameFormat() const {
    return {length, static_cast<std::int32_t>(pixelCount)};
}

void ReadSpectrumExchange::receiveFrameInto(TransferHelper& helper, std::span<std::uint8_t> frame) {
    receiveWhole(helper, frame, "Failed to read a whole spectrum frame.");
}

bool ReadSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                       std::span<double> values) const {
    // The base format has no sync byte and no word mask, so every frame counts as in step.
    wordsInto(frame, 0, nullptr, values);
    return true;
}

void ReadSpectrumExchange::wordsInto(std::span<const std::uint8_t> frame, std::uint16_t wordXor,
                                     GainAdjustmentSource* gain, std::span<double> values) const {
    // Example: a pixelCount of 2048, a 4097-byte frame and room for 3000 values decode 2048 words.
    const std::size_t words = std::min<std::size_t>({pixelCount, frame.size() / 2, values.size()});
    if (gain == nullptr) {
        decodeWords(frame, wordXor, values.first(words));
    } else {
        const double M = gain->getMaximumIntensity();
        const double S = gain->getSaturationLevel();
        // GainScaleA is built from the source's maximum intensity and saturation level, both read
        // on every call.
        decodeWordsGainA(frame, wordXor, GainScaleA(M, S), values.first(words));
    }
    // Values past the decoded words are zeroed, so nothing from an earlier frame remains.
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(words), values.end(), 0.0);
}

void ReadSpectrumExchange::blocksInto(std::span<const std::uint8_t> frame,
                                      std::span<double> values) const {
    const std::size_t pixels =
        std::min<std::size_t>({pixelCount, values.size(), twelveBitBlockPixels(frame.size())});
    decodeTwelveBitBlocks(frame, values.first(pixels));
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(pixels), values.end(), 0.0);
}

void ReadSpectrumExchange::readFrame(TransferHelper& helper, const char* missing,
                                     const char* badSync) {
    const bool complete = receiveFrame(helper, missing);
    // A null badSync marks a format without a sync byte, where only completeness is checked.
    if (badSync == nullptr) {
        if (!complete) throw ProtocolException(missing);
        return;
    }
    checkSync(badSync, complete);
}

bool ReadSpectrumExchange::receiveFrame(TransferHelper& helper, const char*) {
    // Decoding reads the exchange's own buffer, so the copy Transfer::transfer would make is
    // not needed. A read that fails throws; one that delivers nothing is a short frame.
    return receive(helper) == length && length > 0;
}

void ReadSpectrumExchange::checkSync(const char* badSync, bool complete) const {
    // A short frame ends in bytes of an earlier one: out of step just the same.
    if (!complete || buffer[length - 1] != SYNC_BYTE) throw ProtocolFormatException(badSync);
}

std::size_t ReadSpectrumExchange::wordsToDecode() const {
    // Whole 16-bit words only: a 4097-byte frame gives at most 2048 words.
    return std::min<std::size_t>(pixelCount, length / 2);
}

std::unique_ptr<UShortVector> ReadSpectrumExchange::decodeLittleEndian(
    std::uint16_t wordXor) const {
    // Unlike wordsInto, the result is sized to the words decoded, with no zero padding.
    std::vector<std::uint16_t> values(wordsToDecode());
    decodeWords(buffer, wordXor, std::span(values));
    return std::make_unique<UShortVector>(std::move(values));
}

std::unique_ptr<DoubleVector> ReadSpectrumExchange::decodeGainA(
    std::uint16_t wordXor, GainAdjustmentSource& source) const {
    const double M = source.getMaximumIntensity();
    const double S = source.getSaturationLevel();
    std::vector<double> values(wordsToDecode());
    // Same M and S as the gain path of wordsInto, so a stored burst frame and a single read are
    // scaled alike.
    decodeWordsGainA(buffer, wordXor, GainScaleA(M, S), values);
    return std::make_unique<DoubleVector>(std::move(values));
}

std::unique_ptr<UShortVector> ReadSpectrumExchange::decode2KBlocks() const {
    std::vector<std::uint16_t> values(
        std::min<std::size_t>(pixelCount, twelveBitBlockPixels(length)));
    decodeTwelveBitBlocks(buffer, std::span(values));
    return std::make_unique<UShortVector>(std::move(values));
}

std::unique_ptr<Data> Legacy2KSpectrumExchange::transfer(TransferHelper& helper) {
    // The sync check comes before decoding, so an out-of-step frame throws instead of yielding
    // values.
    readFrame(helper, LEGACY_2K_MISSING.c_str(), LEGACY_2K_SYNC.c_str());
    return decode2KBlocks();
}

std::unique_ptr<Data> HRFPGASpectrumExchange::transfer(TransferHelper& helper) {
    readFrame(helper, HR_FPGA_MISSING.c_str(), HR_FPGA_SYNC.c_str());
    // Same frame check as the other sync formats, decoded with 0x2000 as the word mask.
    return decodeLittleEndian(0x2000);
}

std::unique_ptr<Data> FPGASpectrumExchange::transfer(TransferHelper& helper) {
    readFrame(helper, FPGA_MISSING.c_str(), FPGA_SYNC.c_str());
    return decodeLittleEndian(0);
}

std::unique_ptr<Data> QESpectrumExchange::transfer(TransferHelper& helper) {
    readFrame(helper, QE_MISSING.c_str(), QE_SYNC.c_str());
    // Decoded with 0x8000 as the word mask.
    return decodeLittleEndian(0x8000);
}

USBFPGASpectrumExchange::USBFPGASpectrumExchange(std::uint32_t frameLength,
                                                 std::uint32_t pixelCount,
                                                 GainAdjustmentSource* source)
    : FPGASpectrumExchange(frameLength, pixelCount), source(source) {}

std::unique_ptr<Data> USBFPGASpectrumExchange::transfer(TransferHelper& helper) {
    readFrame(helper, FPGA_MISSING.c_str(), FPGA_SYNC.c_str());
    // The result type depends on the source: a UShortVector without one, a DoubleVector with one.
    if (source == nullptr) return decodeLittleEndian(0);
    return decodeGainA(0, *source);
}

NIRQuestSpectrumExchange::NIRQuestSpectrumExchange(std::uint32_t frameLength,
                                                   std::uint32_t pixelCount,
                                                   GainAdjustmentSource* source)
    : QESpectrumExchange(frameLength, pixelCount), source(source) {}

std::unique_ptr<Data> NIRQuestSpectrumExchange::transfer(TransferHelper& helper) {
    readFrame(helper, QE_MISSING.c_str(), QE_SYNC.c_str());
    // The QE word mask is kept on both paths.
    if (source == nullptr) return decodeLittleEndian(0x8000);
    return decodeGainA(0x8000, *source);
}

MayaProSpectrumExchange::MayaProSpectrumExchange(std::uint32_t frameLength,
                                                 std::uint32_t pixelCount,
                                                 GainAdjustmentSource* source)
    : ReadSpectrumExchange(frameLength, pixelCount), source(source) {}

std::unique_ptr<Data> MayaProSpectrumExchange::transfer(TransferHelper& helper) {
    const bool complete = receiveFrame(helper, MAYA_PRO_MISSING.c_str());
    if (source == nullptr) {
        checkSync(MAYA_PRO_SYNC.c_str(), complete);
        // Without a source, the caller gets the raw frame bytes, sync byte included, rather than
        // decoded words.
        return rawFrame(buffer, length);
    }
    // This format asks for its scale before it looks at the sync byte.
    const double M = source->getMaximumIntensity();
    // decodeWordsGainB takes both M and the ratio of M to the saturation level.
    const double factor = M / source->getSaturationLevel();
    checkSync(MAYA_PRO_SYNC.c_str(), complete);
    std::vector<double> values(wordsToDecode());
    decodeWordsGainB(buffer, M, factor, values);
    return std::make_unique<DoubleVector>(std::move(values));
}

JazSpectrumExchange::JazSpectrumExchange(std::uint32_t frameLength, std::uint32_t pixelCount,
                                         GainAdjustmentSource* source)
    : ReadSpectrumExchange(frameLength, pixelCount), source(source) {}

std::unique_ptr<Data> JazSpectrumExchange::transfer(TransferHelper& helper) {
    // No sync byte in this format, so only a short frame throws, as a ProtocolException.
    readFrame(helper, JAZ_MISSING.c_str(), nullptr);
    // Without a source the raw frame bytes are returned; with one, scaled words with no word mask.
    if (source == nullptr) return rawFrame(buffer, length);
    return decodeGainA(0, *source);
}

FlameNIRSpectrumExchange::FlameNIRSpectrumExchange(std::uint32_t frameLength,
                                                   std::uint32_t pixelCount,
                                                   GainAdjustmentSource* source)
    : ReadSpectrumExchange(frameLength, pixelCount), source(source) {}

std::unique_ptr<Data> FlameNIRSpectrumExchange::transfer(TransferHelper& helper) {
    readFrame(helper, FLAME_NIR_MISSING.c_str(), nullptr);
    if (source == nullptr) return rawFrame(buffer, length);
    return decodeGainA(0, *source);
}

// The stored frames of a burst, decoded as each transfer above decodes the frame it read.
bool Legacy2KSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                           std::span<double> values) const {
    blocksInto(frame, values);
    // Values are filled even for a frame out of step; the return value is how the caller tells.
    return endsWithSync(frame);
}

bool HRFPGASpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                         std::span<double> values) const {
    wordsInto(frame, 0x2000, nullptr, values);
    return endsWithSync(frame);
}

bool FPGASpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                       std::span<double> values) const {
    wordsInto(frame, 0, nullptr, values);
    return endsWithSync(frame);
}

bool QESpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                     std::span<double> values) const {
    wordsInto(frame, 0x8000, nullptr, values);
    return endsWithSync(frame);
}

bool USBFPGASpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                          std::span<double> values) const {
    // The gain source is passed through, so a null source decodes unscaled words.
    wordsInto(frame, 0, source, values);
    return endsWithSync(frame);
}

bool NIRQuestSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                           std::span<double> values) const {
    wordsInto(frame, 0x8000, source, values);
    return endsWithSync(frame);
}

bool MayaProSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                          std::span<double> values) const {
    // Without a source, the stored frame is decoded as unscaled words with no mask.
    if (source == nullptr) {
        wordsInto(frame, 0, nullptr, values);
        return endsWithSync(frame);
    }
    const double M = source->getMaximumIntensity();
    const double factor = M / source->getSaturationLevel();
    // Same bound as in wordsInto, applied here because the gain B scaling has no wordsInto path.
    const std::size_t words = std::min<std::size_t>({pixelCount, frame.size() / 2, values.size()});
    decodeWordsGainB(frame, M, factor, values.first(words));
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(words), values.end(), 0.0);
    return endsWithSync(frame);
}

// These two formats have no sync byte: every whole frame is in step.
bool JazSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                      std::span<double> values) const {
    // A null source gives unscaled words.
    wordsInto(frame, 0, source, values);
    return true;
}

bool FlameNIRSpectrumExchange::decodeFrame(std::span<const std::uint8_t> frame,
                                           std::span<double> values) const {
    wordsInto(frame, 0, source, values);
    return true;
}

}  // namespace spectro::legacyProtocol
