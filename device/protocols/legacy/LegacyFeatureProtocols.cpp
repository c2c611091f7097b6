/*
 * Turns the legacy exchanges into feature-level calls for EEPROM slots, FPGA registers, the strobe
 * lamp, the cooler and the irradiance calibration. One-shot exchanges are built on the stack and
 * run through runExchange. Settings kept in member exchanges work differently: the bus's transfer
 * helper is found first, then the setting is stored and the transfer runs. Replies are checked for
 * type and length, and a missing or short reply becomes a ProtocolException. The calibration write
 * sends its chunks one at a time and calls the injected pause after each.
 */
#include "device/protocols/legacy/LegacyFeatureProtocols.h"

#include <bit>
#include <chrono>
#include <thread>

#include "device/common/Exceptions.h"
#include "device/common/ProtocolHint.h"
#include "device/protocols/legacy/SlotAndRegisterExchanges.h"

namespace spectro::legacyProtocol {

namespace {

// Slot numbers and register addresses are single bytes on the wire.
std::uint8_t slotByte(unsigned int slot) {
    // A slot above 255 would be truncated to another slot by the cast, so it is refused; 255
    // itself passes.
    if (slot > 0xFF) throw IllegalArgumentException("EEPROM slot out of bounds.");
    return static_cast<std::uint8_t>(slot);
}

}  // namespace

LegacyEEPROMProtocol::LegacyEEPROMProtocol() : ProtocolHelper(std::make_unique<LegacyProtocol>()) {}

std::optional<std::vector<std::uint8_t>> LegacyEEPROMProtocol::readEEPROMSlot(const Bus& bus,
                                                                              unsigned int slot) {
    // slotByte runs before the exchange is built, so a bad slot throws without touching the bus.
    ReadEEPROMSlotExchange exchange(slotByte(slot));
    std::unique_ptr<Data> result = runExchange(bus, exchange);
    auto* reply = dynamic_cast<ByteVector*>(result.get());
    // A short reply counts as none: its missing bytes would be another reply's.
    if (reply == nullptr || reply->getValues().size() < ReadEEPROMSlotExchange::REPLY_LENGTH) {
        throw ProtocolException(
            "Expected Transfer::transfer to produce a non-null result containing raw EEPROM "
            "data.  Without this data, it is not possible to generate a valid EEPROM slot "
            "value.");
    }
    const std::vector<std::uint8_t>& bytes = reply->getValues();
    // The header bytes are dropped; the slot payload runs from HEADER_LENGTH to the end of the
    // reply.
    return std::vector<std::uint8_t>(bytes.begin() + ReadEEPROMSlotExchange::HEADER_LENGTH,
                                     bytes.end());
}

int LegacyEEPROMProtocol::writeEEPROMSlot(const Bus& bus, unsigned int slot,
                                          const std::vector<std::uint8_t>& data) {
    WriteEEPROMSlotExchange exchange(slotByte(slot), data);
    runExchange(bus, exchange);
    // Reports the size of data as given, not a count from the device.
    return static_cast<int>(data.size());
}

FPGARegisterProtocol::FPGARegisterProtocol() : ProtocolHelper(std::make_unique<LegacyProtocol>()) {}

std::uint16_t FPGARegisterProtocol::readRegister(const Bus& bus, std::uint8_t address) {
    FPGARegisterReadExchange exchange(address);
    std::unique_ptr<Data> result = runExchange(bus, exchange);
    // A null result and a result of the wrong type get distinct messages.
    if (!result) throw ProtocolException("Expected non-NULL result from FPGARegisterReadExchange");
    auto* reply = dynamic_cast<ByteVector*>(result.get());
    if (reply == nullptr) {
        throw ProtocolException("Expected ByteVector from FPGARegisterReadExchange");
    }
    const std::vector<std::uint8_t>& bytes = reply->getValues();
    // Exactly REPLY_LENGTH bytes, neither more nor fewer.
    if (bytes.size() != FPGARegisterReadExchange::REPLY_LENGTH) {
        throw ProtocolException("Expected 3 bytes from FPGARegisterReadExchange");
    }
    // Byte 0 is skipped; the value is bytes 1 and 2, low byte first, so 34 12 gives 0x1234.
    return static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8));
}

void FPGARegisterProtocol::writeRegister(const Bus& bus, std::uint8_t address,
                                         std::uint16_t value) {
    FPGARegisterWriteExchange exchange(address, value);
    runExchange(bus, exchange);
}

LegacyStrobeLampProtocol::LegacyStrobeLampProtocol()
    : ProtocolHelper(std::make_unique<LegacyProtocol>()) {}

void LegacyStrobeLampProtocol::setStrobeLampEnable(const Bus& bus, bool enable) {
    // The flag is stored only once a helper was found, so a refused call leaves it unchanged.
    TransferHelper& helper = findTransferHelper(bus, strobeEnable);
    strobeEnable.setStrobeEnable(enable);
    strobeEnable.transfer(helper);
}

LegacyTECProtocol::LegacyTECProtocol() : ProtocolHelper(std::make_unique<LegacyProtocol>()) {}

double LegacyTECProtocol::readTECTemperature(const Bus& bus) {
    // temperatureExchange is a member, so each call reruns the same queued write and read.
    std::unique_ptr<Data> result = runExchange(bus, temperatureExchange);
    auto* temperature = dynamic_cast<DoubleVector*>(result.get());
    if (temperature == nullptr || temperature->getValues().empty()) {
        throw ProtocolException(
            "Expected Transfer::transfer to produce a non-null result containing raw "
            "temperature data.  Without this data, it is not possible to generate a valid TEC "
            "temperature.");
    }
    // ReadTECQETemperatureExchange yields one value, already in degrees Celsius.
    return temperature->getValues().front();
}

void LegacyTECProtocol::setTECEnable(const Bus& bus, bool enable) {
    // As with the strobe, the helper is found before the setting is stored.
    TransferHelper& helper = findTransferHelper(bus, enableExchange);
    enableExchange.setEnable(enable);
    enableExchange.transfer(helper);
}

void LegacyTECProtocol::setTECSetPoint(const Bus& bus, double degreesC) {
    TransferHelper& helper = findTransferHelper(bus, setPointExchange);
    // The exchange truncates anything finer than a tenth of a degree.
    setPointExchange.setSetPointCelsius(degreesC);
    setPointExchange.transfer(helper);
}

LegacyIrradCalProtocol::LegacyIrradCalProtocol(std::uint32_t numberOfPixels, Pause pause)
    : ProtocolHelper(std::make_unique<LegacyProtocol>()),
      numberOfPixels(numberOfPixels),
      pause(std::move(pause)) {}

void LegacyIrradCalProtocol::sleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::vector<float> LegacyIrradCalProtocol::readIrradCal(const Bus& bus) {
    LegacyReadIrradCalExchange exchange(numberOfPixels);
    std::unique_ptr<Data> result = runExchange(bus, exchange);
    auto* bytes = dynamic_cast<ByteVector*>(result.get());
    if (bytes == nullptr) {
        // A chunk that came back short would shift every later value.
        throw ProtocolException(
            "Expected Transfer::transfer to produce a non-null result containing calibration "
            "data.  Without this data, it is not possible to generate a calibration array.");
    }
    const std::vector<std::uint8_t>& raw = bytes->getValues();
    std::vector<float> values;
    values.reserve(raw.size() / 4);
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
        // A big-endian word read bit for bit as a float: 3F 80 00 00 becomes 1.0f. Any trailing
        // partial group of bytes is ignored.
        const std::uint32_t word = std::uint32_t{raw[i]} << 24 | std::uint32_t{raw[i + 1]} << 16 |
                                   std::uint32_t{raw[i + 2]} << 8 | std::uint32_t{raw[i + 3]};
        values.push_back(std::bit_cast<float>(word));
    }
    return values;
}

int LegacyIrradCalProtocol::writeIrradCal(const Bus& bus, const std::vector<float>& values) {
    std::vector<std::uint32_t> words;
    words.reserve(std::min<std::size_t>(values.size(), numberOfPixels));
    // Values beyond numberOfPixels are dropped: 1100 values on a 1024-pixel device send 1024.
    for (std::size_t i = 0; i < values.size() && i < numberOfPixels; ++i)
        words.push_back(std::bit_cast<std::uint32_t>(values[i]));
    LegacyWriteIrradCalExchange exchange(numberOfPixels);
    const std::uint32_t written = exchange.setValues(words);
    // No transfers means no value was placed, as with an empty input.
    if (exchange.getTransfers().empty()) {
        // Nothing to send, so the exchange carries no hint; the bus is still asked for the
        // control helper every chunk uses, so that a bus that cannot carry the write is a
        // mismatch whatever the number of values.
        const ControlHint control;
        if (bus.getHelper({&control}) == nullptr) {
            throw ProtocolBusMismatchException(
                "Failed to find a helper to bridge given protocol and bus.");
        }
        return 0;
    }
    // Found once and reused for every chunk.
    TransferHelper& helper = findTransferHelper(bus, exchange);
    for (const auto& chunk : exchange.getTransfers()) {
        chunk->transfer(helper);
        // The pause also follows the last chunk, so 69 chunks take at least 13.8 s of pauses.
        pause(std::chrono::milliseconds(200));
    }
    // The count placed into chunks, which falls short of the values given if the address cap is
    // reached.
    return static_cast<int>(written);
}

// Legacy devices report no collection area; reading or writing it throws.
bool LegacyIrradCalProtocol::hasCollectionArea(const Bus&) { return false; }

double LegacyIrradCalProtocol::readCollectionArea(const Bus&) {
    throw ProtocolException("Legacy protocol does not support reading collection area.");
}

void LegacyIrradCalProtocol::writeCollectionArea(const Bus&, double) {
    throw ProtocolException("Legacy protocol does not support writing collection area.");
}

}  // namespace spectro::legacyProtocol
