/*
 * Drives the spectrometer directly over USB pipes instead of through protocol implementations.
 * Small helpers in the anonymous namespace wrap the bus's USB read and write and turn a transfer
 * that moves nothing into a FeatureControlException. The member operations send a short command on
 * cmdOutEndpoint and then read a fixed-size reply from replyInEndpoint, so each command must be
 * followed by its own reply before the next command. Registers are 16-bit little-endian values. A
 * spectrum burst wraps the same pipes in a RawPipeFrameSource and hands it to runBurst. Endpoints,
 * frame layout and spectrometer type are fixed at construction, and no state carries over between
 * calls.
 */
#include "device/features/ExtraFeaturesCollection.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "device/buses/usb/USBInterface.h"
#include "device/common/Exceptions.h"
#include "device/features/BurstLoop.h"
#include "device/protocols/PixelWords.h"

namespace spectro {

namespace {

// Opcodes sent as the first byte of a command. READ_SLOT is also echoed back as the first reply
// byte.
constexpr std::uint8_t REQUEST_SPECTRUM = 0x09;
constexpr std::uint8_t READ_SLOT = 0x05;
constexpr std::uint8_t WRITE_REGISTER = 0x6A;
constexpr std::uint8_t READ_REGISTER = 0x6B;
constexpr std::uint8_t READ_PCB_TEMPERATURE = 0x6C;
constexpr std::uint8_t QUERY_STATUS = 0xFE;

// Register addresses sent as the second byte of READ_REGISTER and WRITE_REGISTER commands.
constexpr std::uint8_t FIRMWARE_VERSION_REGISTER = 0x04;
constexpr std::uint8_t STROBE_HIGH_DELAY_REGISTER = 0x38;
constexpr std::uint8_t STROBE_LOW_DELAY_REGISTER = 0x3C;

// The first byte a temperature reply must carry, or getPCBTemperature throws.
constexpr std::uint8_t PCB_TEMPERATURE_REPLY = 0x08;
// The raw signed count is multiplied by this value to give degrees.
constexpr double DEGREES_PER_PCB_COUNT = 0.003906;
// decode reports a frame as in sync only when its last byte equals this value.
constexpr std::uint8_t FRAME_SYNC = 0x69;
// The number of text bytes after the two echo bytes in a slot reply, giving 17 bytes in all.
constexpr std::size_t SLOT_TEXT_LENGTH = 15;

const char* const READ_NOTHING =
    "Caught BusTransferException in readUSB: Failed to read any data from USB.";
const char* const WRITE_NOTHING =
    "Caught BusTransferException in writeUSB: Failed to write any data to USB.";
const char* const WRONG_TYPE = "ExtraFeaturesCollection::CollectSpectra - Wrong SpectrometerType";

// Builds the exception text. For example, ("getFWversion", "Write to USB failed") gives
// "ExtraFeaturesCollection::getFWversion - Write to USB failed".
std::string failureOf(const char* operation, const char* what) {
    return std::string("ExtraFeaturesCollection::") + operation + " - " + what;
}

// A bus that is not a USBInterface gives nullptr, which the pipe helpers treat as a failed
// transfer.
USB* usbOf(const Bus& bus) {
    const auto* usbBus = dynamic_cast<const USBInterface*>(&bus);
    return usbBus == nullptr ? nullptr : usbBus->getUSB();
}

// A negative count is always a failure. Zero counts as a failure only when bytes were asked for,
// so a requested zero-length transfer passes.
bool movedNothing(int moved, std::int32_t length) {
    return moved < 0 || (moved == 0 && length != 0);
}

std::int32_t readPipe(USB* usb, std::uint8_t endpoint, std::uint8_t* buffer, std::int32_t length) {
    // A zero-length read would wait for an empty packet the unit never sends.
    if (length == 0) return 0;
    // A missing USB object or buffer is treated as a moved count of -1, so it throws the same way
    // as a failed transfer. A short but nonzero count is returned, and the caller decides what to
    // do with it.
    const int moved =
        usb == nullptr || buffer == nullptr ? -1 : usb->read(endpoint, buffer, length);
    if (movedNothing(moved, length)) throw FeatureControlException(READ_NOTHING);
    return moved;
}

std::int32_t writePipe(USB* usb, std::uint8_t endpoint, const std::uint8_t* buffer,
                       std::int32_t length) {
    // A null buffer is allowed only for a zero-length write, which can then return 0 without
    // throwing.
    const int moved = usb == nullptr || (buffer == nullptr && length != 0)
                          ? -1
                          : usb->write(endpoint, buffer, length);
    if (movedNothing(moved, length)) throw FeatureControlException(WRITE_NOTHING);
    return moved;
}

// Joins a little-endian pair and reinterprets it as signed. For example, 0xFF, 0xFF gives 0xFFFF,
// which is -1, and 0x40, 0x9C gives -25536.
std::int16_t signed16(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

// The leading number of a slot's text, which ends at the first zero byte or with the slot.
// Leading blanks and a plus sign are allowed and trailing characters ignored ("1.5abc" is
// 1.5); text without a number, and a number too large or not finite, give 0.
template <class Number>
Number parseSlotText(std::span<const std::uint8_t> contents) {
    // The text stops at the first zero byte. If there is none, all 15 bytes are used.
    const auto end = std::find(contents.begin(), contents.end(), std::uint8_t{0});
    const char* first = reinterpret_cast<const char*>(contents.data());
    const char* last = first + (end - contents.begin());
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r'))) ++first;
    if (first != last && *first == '+') {
        ++first;
        // Once the plus is skipped, text like "+-5" would parse as -5, so a minus right after the
        // plus yields 0 instead.
        if (first != last && *first == '-') return Number{};
    }
    Number value{};
    // Text with no number, and integers or doubles out of range, report an error here, giving 0.
    // Characters after the number are left alone.
    if (std::from_chars(first, last, value).ec != std::errc{}) return Number{};
    if constexpr (std::is_floating_point_v<Number>) {
        // from_chars accepts "inf" and "nan" for doubles, so they are mapped to 0 here.
        if (!std::isfinite(value)) return Number{};
    }
    return value;
}

// The collection's frame source: the request byte on the command pipe and one frame read from
// the data pipe, converted without gain adjustment.
class RawPipeFrameSource : public FrameSource {
  public:
    RawPipeFrameSource(const RawPipeFrame& layout, USB* usb, std::uint8_t requestEndpoint,
                       std::uint8_t frameEndpoint)
        : layout(layout),
          usb(usb),
          requestEndpoint(requestEndpoint),
          frameEndpoint(frameEndpoint) {}

    // The byte size and value count both come from the model's RawPipeFrame.
    FrameFormat format() const override { return {layout.frameBytes, layout.valuesPerFrame}; }
    void request(const Bus&) override {
        // Each request is the single REQUEST_SPECTRUM byte on the command endpoint. A short write
        // throws the CollectSpectra write failure.
        if (writePipe(usb, requestEndpoint, &REQUEST_SPECTRUM, 1) != 1)
            throw FeatureException(failureOf("CollectSpectra", "Write to USB failed"));
    }
    void readInto(const Bus&, std::span<std::uint8_t> frame) override {
        const auto length = static_cast<std::int32_t>(frame.size());
        // The whole frame must arrive in one read. A short read throws instead of leaving part of
        // a frame.
        if (readPipe(usb, frameEndpoint, frame.data(), length) != length)
            throw FeatureException(failureOf("CollectSpectra", "Read from USB failed"));
    }
    bool decode(std::span<const std::uint8_t> frame, std::span<double> values) const override {
        // Decodes no more words than both spans allow. For example, a 4097-byte frame holds 2048
        // words, so with 2100 values, words 0 to 2047 are filled and the remaining 52 values
        // become 0.
        const std::size_t words = std::min(values.size(), frame.size() / 2);
        decodeWords(frame, layout.wordXor, values.first(words));
        std::fill(values.begin() + static_cast<std::ptrdiff_t>(words), values.end(), 0.0);
        // The return value only reports whether the sync byte closes the frame. How a false result
        // is handled is up to runBurst.
        return frame.back() == FRAME_SYNC;
    }
    std::string owner() const override { return "ExtraFeaturesCollection"; }

  private:
    RawPipeFrame layout;
    USB* usb;
    std::uint8_t requestEndpoint;
    std::uint8_t frameEndpoint;
};

std::int32_t collect(const RawPipeFrame& layout, const Bus& bus, std::uint8_t requestEndpoint,
                     std::uint8_t frameEndpoint, std::int32_t count, std::span<double> spectra,
                     std::int32_t* pixelsPerSpectrum, std::span<double> intervals,
                     std::optional<std::int64_t>* firstTimestamp,
                     std::atomic<std::uint8_t>* startedFlag) {
    // The frame source holds the bus's USB pointer, resolved once per burst, so a non-USB bus only
    // fails at the first transfer.
    RawPipeFrameSource source(layout, usbOf(bus), requestEndpoint, frameEndpoint);
    return runBurst(source, bus,
                    {count, spectra, pixelsPerSpectrum, intervals, firstTimestamp, startedFlag});
}

}  // namespace

// Everything is stored as given. The type is only checked when CollectSpectra and
// getBoardTemperature run.
ExtraFeaturesCollection::ExtraFeaturesCollection(std::int32_t spectrometerType, RawPipeFrame frame,
                                                 std::uint8_t cmdOutEndpoint,
                                                 std::uint8_t replyInEndpoint,
                                                 std::uint8_t auxOutEndpoint,
                                                 std::uint8_t dataInEndpoint,
                                                 std::uint8_t dataIn2Endpoint)
    : spectrometerType(spectrometerType),
      frame(frame),
      cmdOutEndpoint(cmdOutEndpoint),
      replyInEndpoint(replyInEndpoint),
      auxOutEndpoint(auxOutEndpoint),
      dataInEndpoint(dataInEndpoint),
      dataIn2Endpoint(dataIn2Endpoint) {}

FeatureFamily ExtraFeaturesCollection::getFeatureFamily() {
    return api::FeatureFamilies().EXTRA_FEATURES_COLLECTION;
}

std::int32_t ExtraFeaturesCollection::readUSB(const Bus& bus, std::uint8_t endpoint,
                                              std::uint8_t* buffer, std::int32_t length) {
    // Resolves the bus's USB object on every call, so the same instance can serve another USB bus
    // later.
    return readPipe(usbOf(bus), endpoint, buffer, length);
}

std::int32_t ExtraFeaturesCollection::writeUSB(const Bus& bus, std::uint8_t endpoint,
                                               const std::uint8_t* buffer, std::int32_t length) {
    return writePipe(usbOf(bus), endpoint, buffer, length);
}

void ExtraFeaturesCollection::command(const Bus& bus, std::span<const std::uint8_t> bytes,
                                      const char* operation) {
    const auto length = static_cast<std::int32_t>(bytes.size());
    // Throws FeatureControlException when nothing is written, or FeatureException naming the
    // operation when only part of the bytes is written.
    if (writeUSB(bus, cmdOutEndpoint, bytes.data(), length) != length)
        throw FeatureException(failureOf(operation, "Write to USB failed"));
}

void ExtraFeaturesCollection::reply(const Bus& bus, std::span<std::uint8_t> bytes,
                                    const char* operation) {
    const auto length = static_cast<std::int32_t>(bytes.size());
    // A reply shorter than the buffer throws, so callers can read every byte of the array
    // afterwards.
    if (readUSB(bus, replyInEndpoint, bytes.data(), length) != length)
        throw FeatureException(failureOf(operation, "Read from USB failed"));
}

std::int32_t ExtraFeaturesCollection::readRegister(const Bus& bus, std::uint8_t address,
                                                   const char* operation) {
    // The command is the opcode followed by the address. The three-byte reply carries the value in
    // bytes 1 and 2.
    const std::array<std::uint8_t, 2> request{READ_REGISTER, address};
    command(bus, request, operation);
    std::array<std::uint8_t, 3> answer{};
    reply(bus, answer, operation);
    // The result is sign-extended, so a register holding 0x9C40 reads back as -25536 rather than
    // 40000.
    return signed16(answer[1], answer[2]);
}

void ExtraFeaturesCollection::writeRegister(const Bus& bus, std::uint8_t address,
                                            std::int32_t value, const char* operation) {
    // Only the low 16 bits are sent, low byte first. For example, 0x12345 sends 0x45 then 0x23,
    // and -1 sends 0xFF, 0xFF.
    const auto bits = static_cast<std::uint32_t>(value);
    const std::array<std::uint8_t, 4> request{WRITE_REGISTER, address,
                                              static_cast<std::uint8_t>(bits & 0xFF),
                                              static_cast<std::uint8_t>((bits >> 8) & 0xFF)};
    command(bus, request, operation);
}

std::int32_t ExtraFeaturesCollection::CollectSpectra(const Bus& bus, std::int32_t count,
                                                     std::span<double> spectra,
                                                     std::int32_t* pixelsPerSpectrum,
                                                     std::span<double> intervals,
                                                     std::optional<std::int64_t>* firstTimestamp,
                                                     std::atomic<std::uint8_t>* startedFlag) {
    // Any type other than 1 or 2 throws before any I/O.
    switch (spectrometerType) {
        case 1:
            return collectSpectraType1(bus, count, spectra, pixelsPerSpectrum, intervals,
                                       firstTimestamp, startedFlag);
        case 2:
            return collectSpectraType2(bus, count, spectra, pixelsPerSpectrum, intervals,
                                       firstTimestamp, startedFlag);
        default:
            throw FeatureException(WRONG_TYPE);
    }
}

std::int32_t ExtraFeaturesCollection::collectSpectraType1(
    const Bus& bus, std::int32_t count, std::span<double> spectra, std::int32_t* pixelsPerSpectrum,
    std::span<double> intervals, std::optional<std::int64_t>* firstTimestamp,
    std::atomic<std::uint8_t>* startedFlag) {
    // Reads frames from dataInEndpoint after requests on cmdOutEndpoint, using the layout given at
    // construction.
    return collect(frame, bus, cmdOutEndpoint, dataInEndpoint, count, spectra, pixelsPerSpectrum,
                   intervals, firstTimestamp, startedFlag);
}

std::int32_t ExtraFeaturesCollection::collectSpectraType2(
    const Bus& bus, std::int32_t count, std::span<double> spectra, std::int32_t* pixelsPerSpectrum,
    std::span<double> intervals, std::optional<std::int64_t>* firstTimestamp,
    std::atomic<std::uint8_t>* startedFlag) {
    // Uses the same layout and endpoints as collectSpectraType1.
    return collect(frame, bus, cmdOutEndpoint, dataInEndpoint, count, spectra, pixelsPerSpectrum,
                   intervals, firstTimestamp, startedFlag);
}

std::int32_t ExtraFeaturesCollection::getFWversion(const Bus& bus) {
    return readRegister(bus, FIRMWARE_VERSION_REGISTER, "getFWversion");
}

double ExtraFeaturesCollection::getBoardTemperature(const Bus& bus) {
    // Only type 1 touches the bus here. Every other type gets NaN without any I/O.
    if (spectrometerType == 1) return getPCBTemperature(bus);
    return std::numeric_limits<double>::quiet_NaN();
}

void ExtraFeaturesCollection::setSingleStrobeHighClockTransitionDelay(const Bus& bus,
                                                                      std::int32_t value) {
    // The value is truncated to 16 bits by writeRegister, so reading it back sign-extends values
    // from 0x8000 to 0xFFFF.
    writeRegister(bus, STROBE_HIGH_DELAY_REGISTER, value,
                  "setSingleStrobeHighClockTransitionDelay");
}

std::int32_t ExtraFeaturesCollection::getSingleStrobeHighClockTransitionDelay(const Bus& bus) {
    return readRegister(bus, STROBE_HIGH_DELAY_REGISTER, "getSingleStrobeHighClockTransitionDelay");
}

void ExtraFeaturesCollection::setSingleStrobeLowClockTransitionDelay(const Bus& bus,
                                                                     std::int32_t value) {
    writeRegister(bus, STROBE_LOW_DELAY_REGISTER, value, "setSingleStrobeLowClockTransitionDelay");
}

std::int32_t ExtraFeaturesCollection::getSingleStrobeLowClockTransitionDelay(const Bus& bus) {
    return readRegister(bus, STROBE_LOW_DELAY_REGISTER, "getSingleStrobeLowClockTransitionDelay");
}

double ExtraFeaturesCollection::getPCBTemperature(const Bus& bus) {
    // A one-byte command whose three-byte reply must start with PCB_TEMPERATURE_REPLY.
    const std::array<std::uint8_t, 1> request{READ_PCB_TEMPERATURE};
    command(bus, request, "getPCBTemperature");
    std::array<std::uint8_t, 3> answer{};
    reply(bus, answer, "getPCBTemperature");
    if (answer[0] != PCB_TEMPERATURE_REPLY)
        throw FeatureException("ExtraFeaturesCollection::getPCBTemperature failed");
    // For example, bytes 0x00 and 0x19 give 6400 counts, and 6400 times 0.003906 is 24.9984
    // degrees.
    return signed16(answer[1], answer[2]) * DEGREES_PER_PCB_COUNT;
}

int ExtraFeaturesCollection::queryStatus(const Bus& bus, std::int16_t* pixelCount,
                                         std::int32_t* integrationTime, bool* lampEnabled,
                                         std::uint8_t* triggerMode, std::uint8_t* acquisitionStatus,
                                         std::uint8_t* packetsInSpectrum, bool* powerDown,
                                         std::uint8_t* packetCount, bool* highSpeed) {
    const std::array<std::uint8_t, 1> request{QUERY_STATUS};
    command(bus, request, "queryStatus");
    // The 16-byte block is read in full even when no outputs are given, so a call with all nulls
    // still does the I/O and returns 0.
    std::array<std::uint8_t, 16> status{};
    reply(bus, status, "queryStatus");

    int filled = 0;
    // Null outputs are skipped and not counted. The return value is the number of non-null outputs
    // written.
    auto fill = [&filled](auto* output, auto value) {
        if (output == nullptr) return;
        *output = value;
        ++filled;
    };
    fill(pixelCount, signed16(status[0], status[1]));
    // A little-endian 32-bit value from bytes 2 to 5. Byte 5 is widened to unsigned before the
    // shift by 24, because the int shift would overflow once it is 128 or more.
    fill(integrationTime,
         static_cast<std::int32_t>(static_cast<std::uint32_t>(status[2]) | status[3] << 8 |
                                   status[4] << 16 | static_cast<std::uint32_t>(status[5]) << 24));
    fill(lampEnabled, status[6] == 1);
    fill(triggerMode, status[7]);
    fill(acquisitionStatus, status[8]);
    fill(packetsInSpectrum, status[9]);
    fill(powerDown, status[10] == 1);
    fill(packetCount, status[11]);
    // True only when byte 14 equals 0x80 exactly. Any other bit pattern gives false.
    fill(highSpeed, status[14] == 0x80);
    return filled;
}

std::int32_t ExtraFeaturesCollection::getCalibration(const Bus& bus,
                                                     std::array<double, 4>* wavelengthCoeffs,
                                                     std::array<double, 8>* nonlinearityCoeffs,
                                                     double* strayLight) {
    // Slots 1 to 4 wavelength polynomial, 5 stray light, 6 to 13 nonlinearity, 14 its order.
    std::int32_t order = 0;
    // Each wanted slot is its own command and reply pair. A failure part-way through leaves the
    // outputs of earlier slots already written.
    for (std::uint8_t slot = 1; slot <= 14; ++slot) {
        // Slots 6 to 14 all depend on nonlinearityCoeffs, so slot 14, the order, is read only when
        // those coefficients are asked for.
        const bool wanted = slot <= 4   ? wavelengthCoeffs != nullptr
                            : slot == 5 ? strayLight != nullptr
                                        : nonlinearityCoeffs != nullptr;
        if (!wanted) continue;
        const std::array<std::uint8_t, 2> request{READ_SLOT, slot};
        command(bus, request, "getCalibration");
        // The reply is two echo bytes followed by SLOT_TEXT_LENGTH bytes of text.
        std::array<std::uint8_t, 2 + SLOT_TEXT_LENGTH> answer{};
        reply(bus, answer, "getCalibration");
        // The reply must echo both the opcode and the slot number, or the call throws the read
        // failure.
        if (answer[0] != READ_SLOT || answer[1] != slot)
            throw FeatureException(failureOf("getCalibration", "Read from USB failed"));
        // Only the text after the echo is parsed. Text that does not parse becomes 0 rather than
        // an error.
        const auto text = std::span<const std::uint8_t>(answer).subspan(2);
        // Slots map to zero-based indices. For example, slot 3 goes to wavelengthCoeffs[2] and
        // slot 7 to nonlinearityCoeffs[1].
        if (slot <= 4)
            (*wavelengthCoeffs)[slot - 1] = parseSlotText<double>(text);
        else if (slot == 5)
            *strayLight = parseSlotText<double>(text);
        else if (slot <= 13)
            (*nonlinearityCoeffs)[slot - 6] = parseSlotText<double>(text);
        else
            order = parseSlotText<std::int32_t>(text);
    }
    // Stays 0 when nonlinearityCoeffs is null, because slot 14 is then never read.
    return order;
}

}  // namespace spectro
