/*
 * Small device settings over the framed binary protocol. Each method builds one query or command
 * exchange, fills its data in the little-endian layout, and passes it to the shared support
 * helpers. Reads go through askAtLeast, with the minimum reply length the decoded value needs and
 * a message for a missing or short reply. Writes go either through tellOrThrow, which turns a
 * refusal into an exception, or through tell, whose result becomes the method's bool. Index checks
 * run before any exchange, so an out-of-range index sends nothing.
 */
#include "device/protocols/fbp/FBPAcquisitionProtocols.h"

#include "device/protocols/fbp/FBPProtocolSupport.h"

namespace spectro::framedBinaryProtocol {

namespace {

using namespace support;

// Shared by the three binning reads, each of which needs only the first reply byte.
const char* const NO_BINNING_FACTOR =
    "Expected queryDevice to produce a non-empty result containing a pixel binning factor.  "
    "Without this data, it is not possible to continue.";
const char* const ENABLE_REJECTED =
    "Device rejected the enable command.  Is it supported on this hardware?";
const char* const SETPOINT_REJECTED = "Device rejected the setpoint.  Was it out of bounds?";

// Turns a bool into the single data byte these commands take: 1 for on, 0 for off.
std::uint8_t flag(bool on) { return on ? 1 : 0; }

// Serves the current, default and maximum factor reads, which differ only in the query type. The
// factor is the first reply byte; a reply with no bytes throws NO_BINNING_FACTOR.
template <class Query>
std::uint8_t binningFactor(const Bus& bus) {
    Query query;
    return askAtLeast(bus, query, 1, NO_BINNING_FACTOR)[0];
}

// Only generator 0 exists here. Any other index throws before the period or enable exchange is
// touched, so nothing is sent for it.
void checkStrobeIndex(std::uint16_t index) {
    if (index != 0)
        throw ProtocolException("This protocol only supports one continuous strobe generator.");
}

}  // namespace

FBPPixelBinningProtocol::FBPPixelBinningProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

std::uint8_t FBPPixelBinningProtocol::readPixelBinningFactor(const Bus& bus) {
    return binningFactor<FBPGetPixelBinningExchange>(bus);
}

void FBPPixelBinningProtocol::writePixelBinningFactor(const Bus& bus, std::uint8_t factor) {
    FBPSetPixelBinningExchange command;
    command.setPayload({factor});
    tellOrThrow(bus, command, ENABLE_REJECTED);
}

std::uint8_t FBPPixelBinningProtocol::readDefaultPixelBinningFactor(const Bus& bus) {
    return binningFactor<FBPGetDefaultPixelBinningExchange>(bus);
}

void FBPPixelBinningProtocol::resetDefaultPixelBinningFactor(const Bus& bus) {
    FBPSetDefaultPixelBinningExchange command;
    command.setPayload({});  // no data at all asks the unit to restore its own default
    tellOrThrow(bus, command, ENABLE_REJECTED);
}

// Uses the same exchange as the reset, but one data byte sets the factor instead of restoring the
// default.
void FBPPixelBinningProtocol::writeDefaultPixelBinningFactor(const Bus& bus, std::uint8_t factor) {
    FBPSetDefaultPixelBinningExchange command;
    command.setPayload({factor});
    tellOrThrow(bus, command, ENABLE_REJECTED);
}

std::uint8_t FBPPixelBinningProtocol::readMaxPixelBinningFactor(const Bus& bus) {
    return binningFactor<FBPGetMaxPixelBinningExchange>(bus);
}

FBPSpectrumProcessingProtocol::FBPSpectrumProcessingProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

std::uint8_t FBPSpectrumProcessingProtocol::readBoxcarWidth(const Bus& bus) {
    FBPGetBoxcarWidthExchange query;
    return askAtLeast(bus, query, 1,
                      "Expected queryDevice to produce a non-null result containing a spectrum "
                      "processing boxcar filter width.  Without this data, it is not possible to "
                      "continue.")[0];
}

// The count is two bytes, least significant first: a reply of 0x0A 0x00 gives 10. Bytes after the
// second are ignored.
std::uint16_t FBPSpectrumProcessingProtocol::readScansToAverage(const Bus& bus) {
    FBPGetScansToAverageExchange query;
    return readU16(askAtLeast(bus, query, 2,
                              "Expected queryDevice to produce a non-null result containing a "
                              "spectrum protocol scans to average.  Without this data, it is not "
                              "possible to continue.")
                       .data());
}

void FBPSpectrumProcessingProtocol::writeBoxcarWidth(const Bus& bus, std::uint8_t width) {
    FBPSetBoxcarWidthExchange command;
    command.setPayload({width});
    tellOrThrow(bus, command, SETPOINT_REJECTED);
}

// Sends the count as two little-endian bytes, so 300 becomes 0x2C 0x01.
void FBPSpectrumProcessingProtocol::writeScansToAverage(const Bus& bus, std::uint16_t scans) {
    FBPSetScansToAverageExchange command;
    command.setPayload(u16Bytes(scans));
    tellOrThrow(bus, command, SETPOINT_REJECTED);
}

FBPAcquisitionDelayProtocol::FBPAcquisitionDelayProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

// The delay goes out as four little-endian bytes: 1000 microseconds becomes 0xE8 0x03 0x00 0x00.
void FBPAcquisitionDelayProtocol::setAcquisitionDelayMicroseconds(const Bus& bus,
                                                                  std::uint32_t micros) {
    FBPSetAcquisitionDelayExchange command;
    command.setPayload(u32Bytes(micros));
    tellOrThrow(bus, command, "Device rejected acquisition delay command.  Is the value legal?");
}

FBPProgrammableSaturationProtocol::FBPProgrammableSaturationProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

// Decodes a four-byte little-endian level; a reply shorter than four bytes throws the short-read
// message.
std::uint32_t FBPProgrammableSaturationProtocol::getSaturation(const Bus& bus) {
    FBPGetSaturationExchange query;
    return readU32(
        askAtLeast(bus, query, 4, "Got a short read when querying saturation level.").data());
}

FBPContinuousStrobeProtocol::FBPContinuousStrobeProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

// periodExchange is a member reused on every call, and its payload is replaced each time. A
// refusal comes back as false, not as an exception.
bool FBPContinuousStrobeProtocol::setContinuousStrobePeriodMicroseconds(const Bus& bus,
                                                                        std::uint16_t index,
                                                                        std::uint32_t period) {
    checkStrobeIndex(index);
    periodExchange.setPayload(u32Bytes(period));
    return tell(bus, periodExchange);
}

bool FBPContinuousStrobeProtocol::setContinuousStrobeEnable(const Bus& bus, std::uint16_t index,
                                                            bool enable) {
    checkStrobeIndex(index);
    enableExchange.setPayload({flag(enable)});
    return tell(bus, enableExchange);
}

FBPShutterProtocol::FBPShutterProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

// Reuses the member shutterExchange and returns whatever tell reports; a refusal throws nothing.
bool FBPShutterProtocol::setShutterOpen(const Bus& bus, bool open) {
    shutterExchange.setPayload({flag(open)});
    return tell(bus, shutterExchange);
}

FBPStrobeLampProtocol::FBPStrobeLampProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

void FBPStrobeLampProtocol::setStrobeLampEnable(const Bus& bus, bool enable) {
    FBPLampEnableCommand command;
    command.setPayload({flag(enable)});
    // A refused enable must not read as a strobe that is on.
    tellOrThrow(bus, command, "Device refused the strobe enable command.");
}

}  // namespace spectro::framedBinaryProtocol
