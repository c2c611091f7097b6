/*
 * Builds the wire bytes of the legacy protocol's short commands and of the two multi-step reads,
 * the cooler temperature and the irradiance calibration. Single-transfer commands put their opcode
 * into the buffer once, in the constructor. Each time transfer runs, they copy their stored
 * setting into the remaining bytes and hand over to Transfer::transfer. The temperature and
 * calibration reads are Transactions of control writes and reads queued in the constructor; their
 * transfer runs those steps and reshapes the replies. The calibration write queues its chunks only
 * when setValues is called.
 */
#include "device/protocols/legacy/LegacyCommandExchanges.h"

#include <algorithm>

#include "device/common/Exceptions.h"
#include "device/protocols/legacy/LegacyControlTransfers.h"

namespace spectro::legacyProtocol {

namespace {

constexpr std::uint8_t OP_INTEGRATION_TIME = 0x02;
constexpr std::uint8_t OP_STROBE_ENABLE = 0x03;
constexpr std::uint8_t OP_REQUEST_SPECTRUM = 0x09;
constexpr std::uint8_t OP_TRIGGER_MODE = 0x0A;
constexpr std::uint8_t OP_READ_IRRADIANCE = 0x6D;
constexpr std::uint8_t OP_WRITE_IRRADIANCE = 0x6E;
constexpr std::uint8_t OP_TEC_ENABLE = 0x71;
constexpr std::uint8_t OP_READ_TEC_TEMPERATURE = 0x72;
constexpr std::uint8_t OP_TEC_SET_POINT = 0x73;

// The opcode and two address bytes, then VALUES_PER_CHUNK values of 4 bytes each: 3 + 15 x 4 = 63.
constexpr std::uint32_t IRRADIANCE_WRITE_LENGTH = 63;

// Writes the low 16 bits of value at at and at + 1, low byte first; higher bits are dropped, and
// the caller must leave room for both bytes.
void putLittle16(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) {
    buffer[at] = static_cast<std::uint8_t>(value & 0xFF);
    buffer[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

const char* const TEC_TEMPERATURE_MISSING =
    "Expected Transfer::transfer to produce a non-null result containing raw temperature "
    "data.  Without this data, it is not possible to generate a valid temperature reading.";

IntegrationTimeExchange::IntegrationTimeExchange(std::uint32_t timeBase)
    : Transfer(std::make_unique<ControlHint>(), TO_DEVICE, 5),
      timeBase(timeBase == 0 ? 1 : timeBase) {
    buffer[0] = OP_INTEGRATION_TIME;
}

void IntegrationTimeExchange::setIntegrationTimeMicros(std::uint32_t micros) {
    // With a base of 1000, 2500 micros stores 2, and 999 micros stores 0.
    integrationTime = micros / timeBase;
}

std::unique_ptr<Data> IntegrationTimeExchange::transfer(TransferHelper& helper) {
    // Copied at every run, so a setting changed between runs is the one sent: bytes 1 to 4 hold
    // the time low byte first, e.g. 100000 goes out as A0 86 01 00.
    for (int i = 0; i < 4; ++i)
        buffer[1 + i] = static_cast<std::uint8_t>((integrationTime >> (8 * i)) & 0xFF);
    return Transfer::transfer(helper);
}

StrobeEnableExchange::StrobeEnableExchange()
    : Transfer(std::make_unique<ControlHint>(), TO_DEVICE, 3) {
    buffer[0] = OP_STROBE_ENABLE;
}

std::unique_ptr<Data> StrobeEnableExchange::transfer(TransferHelper& helper) {
    buffer[1] = enable ? 1 : 0;
    buffer[2] = 0;
    return Transfer::transfer(helper);
}

RequestSpectrumExchange::RequestSpectrumExchange()
    : Transfer(std::make_unique<SpectrumHint>(), TO_DEVICE, 1) {
    buffer[0] = OP_REQUEST_SPECTRUM;
}

TriggerModeExchange::TriggerModeExchange()
    : Transfer(std::make_unique<ControlHint>(), TO_DEVICE, 3) {
    buffer[0] = OP_TRIGGER_MODE;
}

std::unique_ptr<Data> TriggerModeExchange::transfer(TransferHelper& helper) {
    // The signed mode is sent as its low 16 bits; -1 goes out as FF FF.
    putLittle16(buffer, 1, static_cast<std::uint32_t>(mode));
    return Transfer::transfer(helper);
}

TECEnableExchange::TECEnableExchange() : Transfer(std::make_unique<ControlHint>(), TO_DEVICE, 3) {}

// The base constructor sizes the 3-byte control buffer; only the opcode is set here.
TECQEEnableExchange::TECQEEnableExchange() { buffer[0] = OP_TEC_ENABLE; }

std::unique_ptr<Data> TECQEEnableExchange::transfer(TransferHelper& helper) {
    buffer[1] = enable ? 1 : 0;
    buffer[2] = 0;
    return Transfer::transfer(helper);
}

WriteTECSetPointExchange::WriteTECSetPointExchange()
    : Transfer(std::make_unique<ControlHint>(), TO_DEVICE, 3) {}

WriteTECQESetPointExchange::WriteTECQESetPointExchange() { buffer[0] = OP_TEC_SET_POINT; }

void WriteTECQESetPointExchange::setSetPointCelsius(double degreesC) {
    // A value beyond 32 bits (or not a number) has no integer; keep it inside the range so
    // the conversion is defined. Only the low 16 bits go on the wire anyway.
    const double tenths = degreesC * 10.0;
    // Only NaN compares unequal to itself.
    if (!(tenths == tenths)) {
        setPointTenths = 0;
    } else {
        // The cast truncates toward zero: 12.37 gives 123, and -5.25 gives -52.
        setPointTenths = static_cast<std::int32_t>(std::clamp(tenths, -2147483648.0, 2147483647.0));
    }
}

std::unique_ptr<Data> WriteTECQESetPointExchange::transfer(TransferHelper& helper) {
    // A negative set point goes out in two's complement: -52 is sent as CC FF.
    putLittle16(buffer, 1, static_cast<std::uint32_t>(setPointTenths));
    return Transfer::transfer(helper);
}

ReadTECQETemperatureExchange::ReadTECQETemperatureExchange() {
    // The temperature needs a command write followed by a 2-byte read; steps run in the order they
    // are added.
    addTransfer(controlWrite({OP_READ_TEC_TEMPERATURE}));
    addTransfer(controlRead(2));
}

std::unique_ptr<Data> ReadTECQETemperatureExchange::transfer(TransferHelper& helper) {
    std::unique_ptr<Data> result = Transaction::transfer(helper);
    const auto* reply = dynamic_cast<const ByteVector*>(result.get());
    // A short reply is as good as none: the missing byte would be an earlier reply's.
    if (reply == nullptr || reply->getValues().size() < 2)
        throw ProtocolException(TEC_TEMPERATURE_MISSING);
    const std::vector<std::uint8_t>& bytes = reply->getValues();
    // Little-endian, and the int16 cast keeps the sign: E7 00 is 231, or 23.1 °C; 0C FE is -500,
    // or -50.0 °C.
    const auto raw = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    return std::make_unique<DoubleVector>(std::vector<double>{raw / 10.0});
}

LegacyReadIrradCalExchange::LegacyReadIrradCalExchange(std::uint32_t valueCount)
    : LegacyIrradCalExchange(valueCount) {
    // 64-bit, so 4 x a large valueCount cannot wrap.
    std::uint64_t remaining = std::uint64_t{4} * valueCount;
    // Example: 1024 values need 4096 bytes, so 69 chunks at addresses 0, 60, ..., 4080, and only
    // 16 bytes of the last read are kept. Addresses stop below LAST_CHUNK_ADDRESS, which caps the
    // read for larger counts.
    for (std::uint32_t address = 0; remaining > 0 && address < LAST_CHUNK_ADDRESS;
         address += CHUNK_LENGTH) {
        // Chunk address, low byte first.
        addTransfer(controlWrite({OP_READ_IRRADIANCE, static_cast<std::uint8_t>(address & 0xFF),
                                  static_cast<std::uint8_t>(address >> 8)}));
        addTransfer(controlRead(CHUNK_LENGTH));
        remaining -= std::min<std::uint64_t>(remaining, CHUNK_LENGTH);
    }
}

std::unique_ptr<Data> LegacyReadIrradCalExchange::transfer(TransferHelper& helper) {
    const std::uint64_t wanted = std::uint64_t{4} * valueCount;
    std::vector<std::uint8_t> collected;
    // The reservation is capped so that a huge valueCount does not allocate up front; the vector
    // still grows as needed.
    collected.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, 65536)));
    for (const auto& step : getTransfers()) {
        std::unique_ptr<Data> result = step->transfer(helper);
        // Results of the command writes are skipped; only the read replies feed the data.
        if (step->getDirection() != Transfer::FROM_DEVICE) continue;
        const auto* reply = dynamic_cast<const ByteVector*>(result.get());
        // A short chunk would shift every later value.
        if (reply == nullptr || reply->getValues().size() < CHUNK_LENGTH) return nullptr;
        for (std::uint8_t byte : reply->getValues()) {
            // Bytes past 4 x valueCount, the unused tail of the last chunk, are dropped.
            if (collected.size() >= wanted) break;
            collected.push_back(byte);
        }
    }
    return std::make_unique<ByteVector>(std::move(collected));
}

LegacyWriteIrradCalExchange::LegacyWriteIrradCalExchange(std::uint32_t valueCount)
    : LegacyIrradCalExchange(valueCount) {}

std::uint32_t LegacyWriteIrradCalExchange::setValues(const std::vector<std::uint32_t>& values) {
    // Values beyond valueCount are ignored; fewer values build fewer chunks.
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(valueCount, values.size()));
    std::uint32_t placed = 0;
    // Same chunking as the read: 1024 values make 69 writes, the last carrying 4 values and 44
    // zero bytes.
    for (std::uint32_t address = 0; placed < count && address < LAST_CHUNK_ADDRESS;
         address += CHUNK_LENGTH) {
        std::vector<std::uint8_t> bytes(IRRADIANCE_WRITE_LENGTH, 0);
        bytes[0] = OP_WRITE_IRRADIANCE;
        putLittle16(bytes, 1, address);
        for (std::uint32_t k = 0; k < VALUES_PER_CHUNK && placed < count; ++k, ++placed) {
            const std::uint32_t value = values[placed];
            for (int b = 0; b < 4; ++b)
                bytes[3 + 4 * k + b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
        }
        addTransfer(controlWrite(std::move(bytes)));
    }
    // Less than count when the address cap ends the loop first.
    return placed;
}

}  // namespace spectro::legacyProtocol
