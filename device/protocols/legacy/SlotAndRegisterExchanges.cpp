/*
 * Builds the legacy control exchanges for FPGA registers and EEPROM slots. A register write is one
 * 4-byte control transfer to the unit. A register or slot read queues a control write of opcode
 * and address or slot, then a control read of REPLY_LENGTH bytes. A slot write sends a fixed
 * 17-byte command.
 */
#include "device/protocols/legacy/SlotAndRegisterExchanges.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "device/protocols/legacy/LegacyControlTransfers.h"

namespace spectro {

namespace {

using legacyProtocol::ControlHint;
using legacyProtocol::controlRead;
using legacyProtocol::controlWrite;

constexpr std::uint8_t OP_READ_EEPROM_SLOT = 0x05;
constexpr std::uint8_t OP_WRITE_EEPROM_SLOT = 0x06;
constexpr std::uint8_t OP_WRITE_REGISTER = 0x6A;
constexpr std::uint8_t OP_READ_REGISTER = 0x6B;
constexpr std::uint32_t SLOT_WRITE_LENGTH = 17;

}  // namespace

FPGARegisterWriteExchange::FPGARegisterWriteExchange(std::uint8_t address, std::uint16_t value)
    : Transfer(std::make_unique<ControlHint>(), TO_DEVICE, 4) {
    buffer[0] = OP_WRITE_REGISTER;
    buffer[1] = address;
    // The value goes low byte first: 0x1234 puts 0x34 here and 0x12 next.
    buffer[2] = static_cast<std::uint8_t>(value & 0xFF);
    buffer[3] = static_cast<std::uint8_t>(value >> 8);
}

FPGARegisterReadExchange::FPGARegisterReadExchange(std::uint8_t address) {
    // The request is queued before the read that takes its reply.
    addTransfer(controlWrite({OP_READ_REGISTER, address}));
    addTransfer(controlRead(REPLY_LENGTH));
}

ReadEEPROMSlotExchange::ReadEEPROMSlotExchange(std::uint8_t slot) {
    addTransfer(controlWrite({OP_READ_EEPROM_SLOT, slot}));
    addTransfer(controlRead(REPLY_LENGTH));
}

WriteEEPROMSlotExchange::WriteEEPROMSlotExchange(std::uint8_t slot,
                                                 const std::vector<std::uint8_t>& data) {
    // Oversized data throws before any transfer is queued.
    if (data.size() > MAX_DATA_LENGTH) throw std::out_of_range("invalid vector subscript");
    // Bytes past the data stay zero: three data bytes fill 2 to 4, leaving 5 to 16 zero.
    std::vector<std::uint8_t> bytes(SLOT_WRITE_LENGTH, 0);
    bytes[0] = OP_WRITE_EEPROM_SLOT;
    bytes[1] = slot;
    std::copy(data.begin(), data.end(), bytes.begin() + 2);
    addTransfer(controlWrite(std::move(bytes)));
}

}  // namespace spectro
