/*
 * Features driven either through an FPGA's 16-bit registers or through a protocol implementation:
 * raw register access, a continuous strobe and an acquisition delay. FPGARegisterFeature ignores
 * the Protocol it is handed and builds a fresh FPGARegisterProtocol for each access.
 * ContinuousStrobeFeature_FPGA reads the firmware major version first and chooses its register
 * encoding from it. Both acquisition-delay classes cache a delay only after writing it succeeds,
 * and getAcquisitionDelayMicroseconds answers from that cache alone.
 */
#include "device/features/FPGAFeatures.h"

#include <bit>

#include "device/features/StrobeLampFeature.h"
#include "device/protocols/legacy/LegacyFeatureProtocols.h"

namespace spectro {

namespace {

using legacyProtocol::FPGARegisterProtocol;
using legacyProtocol::LegacyProtocol;

// These are the not-found texts handed to forward. The forwardPlain calls take no text.
const char* const CONTINUOUS_STROBE =
    "Could not find matching protocol implementation to control continuous strobe.";
const char* const SET_DELAY =
    "Could not find matching protocol implementation to set acquisition delay.";
const char* const WRITE_REGISTER =
    "Could not find matching protocol implementation to write FPGA register";

}  // namespace

// ----- registers -----

std::uint16_t FPGARegisterFeature::readRegister(const Protocol&, const Bus& bus,
                                                std::uint8_t address) {
    // Read errors come out unwrapped, unlike writeRegister, which rewraps ProtocolException.
    FPGARegisterProtocol registers;
    return registers.readRegister(bus, address);
}

void FPGARegisterFeature::writeRegister(const Protocol&, const Bus& bus, std::uint8_t address,
                                        std::uint16_t value) {
    FPGARegisterProtocol registers;
    try {
        registers.writeRegister(bus, address, value);
    } catch (const ProtocolException& e) {
        // Callers see a FeatureControlException whose message is the protocol's text with this
        // prefix.
        throw FeatureControlException(std::string("Caught protocol exception: ") + e.what());
    }
}

std::uint8_t FPGARegisterFeature::getMajorVersion(const Protocol& protocol, const Bus& bus) {
    // The major version is the top four bits of the 16-bit firmware register; for example, 0x3001
    // shifted right by 12 gives 3.
    return static_cast<std::uint8_t>(readRegister(protocol, bus, FIRMWARE_VERSION_REGISTER) >> 12);
}

// Register access belongs to no public family, so the family is UNDEFINED.
FeatureFamily FPGARegisterFeature::getFeatureFamily() { return api::FeatureFamilies().UNDEFINED; }

// ----- continuous strobe over a protocol -----

ContinuousStrobeFeature::ContinuousStrobeFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

void ContinuousStrobeFeature::setContinuousStrobePeriodMicroseconds(const Protocol& protocol,
                                                                    const Bus& bus,
                                                                    std::uint16_t index,
                                                                    std::uint32_t period) {
    forward<ContinuousStrobeProtocolInterface>(protocol, CONTINUOUS_STROBE, [&](auto& strobe) {
        strobe.setContinuousStrobePeriodMicroseconds(bus, index, period);
    });
}

void ContinuousStrobeFeature::setContinuousStrobeEnable(const Protocol& protocol, const Bus& bus,
                                                        std::uint16_t index, bool enable) {
    // Unlike the period setter, this uses forwardPlain and is handed no not-found text.
    forwardPlain<ContinuousStrobeProtocolInterface>(
        protocol, [&](auto& strobe) { strobe.setContinuousStrobeEnable(bus, index, enable); });
}

FeatureFamily ContinuousStrobeFeature::getFeatureFamily() {
    return api::FeatureFamilies().CONTINUOUS_STROBE;
}

// ----- continuous strobe over FPGA registers -----

void ContinuousStrobeFeature_FPGA::setContinuousStrobePeriodMicroseconds(const Protocol& protocol,
                                                                         const Bus& bus,
                                                                         std::uint16_t index,
                                                                         std::uint32_t period) {
    // Only generator 0 exists here. Any other index throws before the bus is touched.
    if (index != 0) {
        throw FeatureException("feature only supports one continuous strobe generator");
    }
    FPGARegisterFeature registers;
    // The version is read before anything is written, so an unsupported version throws with the
    // registers unchanged.
    const std::uint8_t majorVersion = registers.getMajorVersion(protocol, bus);

    std::uint16_t divisor = 0;
    std::uint16_t count = 0;
    if (majorVersion == 1) {
        // Periods below 2^16 us count microseconds (48 MHz / 48); longer ones count
        // milliseconds (48 MHz / 48000), up to 2^26 us.
        const int exponent = std::bit_width(period) - 1;  // floor(log2(period)); -1 for 0
        // Example: period 1000 has bit_width 10, giving exponent 9, so it takes the microsecond
        // branch. Period 100000 has bit_width 17, giving exponent 16, so it takes the millisecond
        // branch.
        if (exponent >= 16) {
            // The count register holds 16 bits, so the last 1.5 s below 2^26 us would wrap.
            if (exponent + 1 > 26 || period / 1000 - 1 > 0xFFFF) {
                throw ProtocolException("Input strobe period too large");
            }
            divisor = 48000;
            // Integer division drops the sub-millisecond part. Both 100000 and 100999 give count
            // 99.
            count = static_cast<std::uint16_t>(period / 1000 - 1);
        } else {
            divisor = 48;
            // Example: period 1000 gives count 999 at divisor 48.
            count = static_cast<std::uint16_t>(period - 1);
        }
    } else if (majorVersion == 3) {
        // A 32-bit count of 48 MHz ticks split over the two registers.
        const std::uint64_t ticks = std::uint64_t{period} * 48;
        // The high half must fit in 16 bits, which caps ticks below 2^32, that is, periods below
        // about 89.48 s.
        if ((ticks >> 16) > 0xFFFF) throw ProtocolException("Input strobe period too large");
        // Example: 2000000 us gives 96000000 ticks (0x5B8D800), so the divisor is 0x5B8 and the
        // count is 0xD800.
        divisor = static_cast<std::uint16_t>(ticks >> 16);
        count = static_cast<std::uint16_t>(ticks & 0xFFFF);
    } else {
        throw FeatureException("unsupported FPGA major version");
    }
    // These are two separate writes, divisor first. If the count write throws, the new divisor
    // stays in place.
    registers.writeRegister(protocol, bus, DIVISOR_REGISTER, divisor);
    registers.writeRegister(protocol, bus, COUNT_REGISTER, count);
}

void ContinuousStrobeFeature_FPGA::setContinuousStrobeEnable(const Protocol&, const Bus& bus,
                                                             std::uint16_t, bool enable) {
    // The continuous strobe runs on the strobe/lamp enable line.
    StrobeLampFeature lamp(std::make_unique<legacyProtocol::LegacyStrobeLampProtocol>());
    // The Protocol and index arguments are ignored; a LegacyProtocol is always used on the given
    // bus.
    lamp.setStrobeLampEnable(LegacyProtocol(), bus, enable);
}

FeatureFamily ContinuousStrobeFeature_FPGA::getFeatureFamily() {
    return api::FeatureFamilies().CONTINUOUS_STROBE;
}

// ----- acquisition delay over a protocol -----

AcquisitionDelayFeature::AcquisitionDelayFeature(std::unique_ptr<ProtocolHelper> implementation)
    : FeatureImpl(std::move(implementation)) {}

std::uint32_t AcquisitionDelayFeature::getAcquisitionDelayMicroseconds() {
    // The device is never asked. Until a set succeeds, this throws.
    if (!delayKnown) {
        throw FeatureException(
            "Cannot read acquisition delay from device, and no previously set value is cached.");
    }
    return lastDelayMicroseconds;
}

void AcquisitionDelayFeature::setAcquisitionDelayMicroseconds(const Protocol& protocol,
                                                              const Bus& bus, std::uint32_t delay) {
    forward<AcquisitionDelayProtocolInterface>(protocol, SET_DELAY, [&](auto& acquisitionDelay) {
        acquisitionDelay.setAcquisitionDelayMicroseconds(bus, delay);
    });
    // The cache is updated only after forward returns, so a throwing write leaves the previous
    // delay cached.
    remember(delay);
}

void AcquisitionDelayFeature::remember(std::uint32_t delay) {
    lastDelayMicroseconds = delay;
    delayKnown = true;
}

FeatureFamily AcquisitionDelayFeature::getFeatureFamily() {
    return api::FeatureFamilies().ACQUISITION_DELAY;
}

// ----- acquisition delay over FPGA registers -----

AcquisitionDelayFeature_FPGA::AcquisitionDelayFeature_FPGA()
    : AcquisitionDelayFeature(std::make_unique<FPGARegisterProtocol>()) {}

std::uint64_t AcquisitionDelayFeature_FPGA::microsecondsToCounts(std::uint32_t micros) const {
    // The value is widened to 64 bits so a large delay cannot wrap before the range check.
    return std::uint64_t{micros} * countsPerMicrosecond;
}

std::uint32_t AcquisitionDelayFeature_FPGA::countsToMicroseconds(std::uint32_t counts) const {
    // Integer division truncates, so any remainder of counts is dropped from the reported limits.
    return counts / countsPerMicrosecond;
}

std::uint32_t AcquisitionDelayFeature_FPGA::getAcquisitionDelayIncrementMicroseconds(
    const Protocol&, const Bus&) {
    return incrementMicroseconds;
}

std::uint32_t AcquisitionDelayFeature_FPGA::getAcquisitionDelayMaximumMicroseconds(const Protocol&,
                                                                                   const Bus&) {
    return countsToMicroseconds(maximumCounts);
}

std::uint32_t AcquisitionDelayFeature_FPGA::getAcquisitionDelayMinimumMicroseconds(const Protocol&,
                                                                                   const Bus&) {
    return countsToMicroseconds(minimumCounts);
}

void AcquisitionDelayFeature_FPGA::setAcquisitionDelayMicroseconds(const Protocol& protocol,
                                                                   const Bus& bus,
                                                                   std::uint32_t delay) {
    const std::uint64_t counts = microsecondsToCounts(delay);
    // Out-of-range delays throw before the bus is touched, and the cache stays unchanged.
    if (counts > maximumCounts || counts < minimumCounts) {
        throw FeatureException("Supplied acquisition delay out of range.");
    }
    forward<FPGARegisterProtocolInterface>(protocol, WRITE_REGISTER, [&](auto& registers) {
        // After the range check, the count is narrowed to the register's 16 bits.
        registers.writeRegister(bus, registerAddress, static_cast<std::uint16_t>(counts));
    });
    // The cache holds the microseconds requested, not a value recomputed from counts.
    remember(delay);
}

}  // namespace spectro
