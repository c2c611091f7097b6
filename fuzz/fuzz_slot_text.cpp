// The information slots of a legacy unit, read through the real slot protocol and parsed by the
// features that keep numbers in them: wavelength polynomial (slots 1 to 4), stray light
// (slot 5), nonlinearity (6 to 13, order in 14), serial number (0), saturation level and cooler
// defaults (17), and the plain decimal readers. The input gives the unit's reply to each
// slot in turn, slot 0 first: a length byte (0xFF: the read fails on the bus; else the
// reply is that many bytes modulo 32, a slot reply being 17), then the reply.
//
// The features may refuse with their documented FeatureException (and the plain readers with
// NumberFormatException); what they return must keep its documented shape.

#include <array>
#include <map>
#include <optional>

#include "FuzzSupport.h"
#include "device/features/EEPROMSlotFeature.h"
#include "device/features/NonlinearityCoeffsFeature.h"
#include "device/features/SaturationFeature.h"
#include "device/features/SerialNumberFeature.h"
#include "device/features/StrayLightCoeffsFeature.h"
#include "device/features/ThermoElectricFeature.h"
#include "device/features/WaveCalFeature.h"
#include "device/protocols/legacy/LegacyFeatureProtocols.h"

namespace {

using namespace spectro;
using fuzzing::Bytes;
using fuzzing::finding;

constexpr unsigned int SLOT_COUNT = 19;
constexpr std::uint8_t READ_SLOT = 0x05;

// The unit: answers a slot read with that slot's reply from the input.
class SlotUnit : public TransferHelper {
  public:
    explicit SlotUnit(const std::map<unsigned int, Bytes>& replies) : replies(replies) {}

    std::int32_t send(const std::vector<std::uint8_t>& buffer, std::uint32_t length) override {
        if (length > buffer.size()) finding("a send past the end of its buffer");
        asked.reset();
        if (length >= 2 && buffer[0] == READ_SLOT) asked = buffer[1];
        return static_cast<std::int32_t>(length);
    }

    std::int32_t receiveInto(std::span<std::uint8_t> buffer) override {
        const auto reply = asked ? replies.find(*asked) : replies.end();
        asked.reset();
        if (reply == replies.end()) throw BusTransferException("No reply from the unit.");
        // The reply in a buffer of its own size, as the bus would hold it.
        const Bytes bytes = reply->second;
        const std::size_t count = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), count, buffer.begin());
        return static_cast<std::int32_t>(count);
    }

  private:
    const std::map<unsigned int, Bytes>& replies;
    std::optional<unsigned int> asked;
};

class SlotBus : public Bus {
  public:
    explicit SlotBus(const std::map<unsigned int, Bytes>& replies) {
        addHelper(legacyProtocol::ControlHint::ID, std::make_unique<SlotUnit>(replies));
    }
    BusFamily getBusFamily() const override { return BusFamilies().USB; }
    void setLocation(const DeviceLocatorInterface&) override {}
    bool open() override { return true; }
    void close() override {}
    DeviceLocatorInterface* getLocation() override { return nullptr; }
};

template <class Call>
void expectingFeatureFailure(Call&& call) {
    try {
        call();
    } catch (const FeatureException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input = fuzzing::exactCopy(data, size);
    std::map<unsigned int, Bytes> replies;
    std::size_t at = 0;
    for (unsigned int slot = 0; slot < SLOT_COUNT && at < input.size(); ++slot) {
        const std::uint8_t length = input[at++];
        if (length == 0xFF) continue;
        const std::size_t count = std::min<std::size_t>(length % 32, input.size() - at);
        replies[slot] = Bytes(input.begin() + at, input.begin() + at + count);
        at += count;
    }

    const legacyProtocol::LegacyProtocol legacy;
    const SlotBus bus(replies);

    constexpr unsigned int PIXELS = 16;
    WavelengthEEPROMSlotFeature wavelengths(PIXELS);
    expectingFeatureFailure([&] {
        if (wavelengths.getWavelengths(legacy, bus).size() != PIXELS)
            finding("a wavelength for other than every pixel");
    });
    WavelengthEEPROMSlotFeature_QE65000 qeWavelengths(PIXELS);
    expectingFeatureFailure([&] { qeWavelengths.getWavelengths(legacy, bus); });

    NonlinearityEEPROMSlotFeature nonlinearity;
    expectingFeatureFailure([&] {
        const auto coefficients = nonlinearity.getNonlinearityCoefficients(legacy, bus);
        // The shot file keeps eight: order 0 to 7.
        if (!coefficients || coefficients->empty() || coefficients->size() > 8)
            finding("a nonlinearity polynomial of an impossible order");
    });

    StrayLightEEPROMSlotFeature strayLight;
    expectingFeatureFailure([&] {
        const auto coefficients = strayLight.getStrayLightCoefficients(legacy, bus);
        if (!coefficients || coefficients->empty() || coefficients->size() > 2)
            finding("stray light with other than one or two numbers");
    });

    SerialNumberEEPROMSlotFeature serial;
    expectingFeatureFailure([&] {
        if (serial.readSerialNumber(legacy, bus).size() > EEPROMSlotFeatureBase::SLOT_LENGTH)
            finding("a serial number longer than its slot");
    });

    SaturationEEPROMSlotFeature saturation;
    SaturationEEPROMSlotFeature_MayaPro mayaSaturation;
    SaturationEEPROMSlotFeature_NIRQuest nirSaturation;
    for (ProgrammableSaturationFeatureBase* feature :
         std::array<ProgrammableSaturationFeatureBase*, 3>{&saturation, &mayaSaturation,
                                                           &nirSaturation}) {
        // Initialising never fails: an unreadable level leaves the cache empty.
        feature->initialize(legacy, bus);
        feature->cachedSaturation();
    }

    ThermoElectricQEFeature cooler(std::make_unique<legacyProtocol::LegacyTECProtocol>());
    expectingFeatureFailure([&] { cooler.getDefaultSetPointCelsius(legacy, bus); });
    expectingFeatureFailure([&] { cooler.getDefaultThermoElectricEnable(legacy, bus); });

    EEPROMSlotFeature slots(SLOT_COUNT);
    for (unsigned int slot = 0; slot < SLOT_COUNT; ++slot) {
        expectingFeatureFailure([&] {
            try {
                slots.readDouble(legacy, bus, slot);
                slots.readLong(legacy, bus, slot);
            } catch (const NumberFormatException&) {
            }
        });
    }
    return 0;
}
