/*
 * Carries out spectrometer requests for one device: arguments are checked against the model's
 * constants, then each call finds the spectrometer protocol implementation matching the protocol
 * and hands it the bus. The constants are copied into fields at construction, where the protocol
 * implementation is either taken ready-made or built by a factory that is given this feature.
 * Spectra are requested before they are read, and protocol exceptions from formatted reads and
 * from setting the integration time come back as FeatureControlException.
 * GainAdjustedSpectrometerFeature adds a saturation feature whose cached level replaces the
 * intensity ceiling as the scaling level.
 */
#include "device/features/SpectrometerFeature.h"

#include <algorithm>

namespace spectro {

namespace {

// Strings, not character pointers: the burst looks its implementation up for every frame, and
// the look-up takes its not-found text as a string, which must not be built each time.
const std::string GET_RAW_SPECTRUM_NOT_FOUND =
    "Could not find matching protocol implementation to get raw spectrum.";
const char* const SET_TRIGGER_MODE_NOT_FOUND =
    "Could not find matching protocol implementation to set trigger mode.";

// Keeps the protocol exception's text after a fixed prefix, so the caller still sees what failed
// on the bus.
FeatureControlException wrapped(const ProtocolException& e) {
    return FeatureControlException(std::string("Caught protocol exception: ") + e.what());
}

}  // namespace

// Delegates with an empty factory, so the delegated constructor adds no helper, and then adds the
// given helper here; a null helper leaves the feature with none.
SpectrometerFeature::SpectrometerFeature(const SpectrometerConstants& constants,
                                         std::unique_ptr<ProtocolHelper> implementation,
                                         WaveCalProtocolFactory waveCalProtocol)
    : SpectrometerFeature(constants, SpectrometerProtocolFactory{}, std::move(waveCalProtocol)) {
    if (implementation) addProtocolHelper(std::move(implementation));
}

SpectrometerFeature::SpectrometerFeature(const SpectrometerConstants& constants,
                                         const SpectrometerProtocolFactory& implementation,
                                         WaveCalProtocolFactory waveCalProtocol)
    : numberOfPixels(constants.numberOfPixels),
      maxIntensity(constants.maxIntensity),
      integrationTimeMinimum(constants.integrationTimeMinimum),
      integrationTimeMaximum(constants.integrationTimeMaximum),
      integrationTimeBase(constants.integrationTimeBase),
      integrationTimeIncrement(constants.integrationTimeIncrement),
      waveCalProtocol(std::move(waveCalProtocol)) {
    // Each raw mode number becomes a SpectrometerTriggerMode, in the order the constants list
    // them.
    for (std::int32_t mode : constants.triggerModes) triggerModes.emplace_back(mode);
    // Ranges are inclusive: a range of 4 to 6 adds pixels 4, 5 and 6, and a range whose last is
    // below its first adds nothing.
    for (const auto& [first, last] : constants.darkPixelRanges) {
        for (std::uint32_t pixel = first; pixel <= last; ++pixel) {
            electricDarkPixelIndices.push_back(pixel);
        }
    }
    // The factory receives this feature as its gain adjustment source while construction is still
    // running.
    if (implementation) addProtocolHelper(implementation(*this));
}

SpectrometerProtocolInterface& SpectrometerFeature::implementation(
    const Protocol& protocol, const std::string& notFound) const {
    return findImplementation<SpectrometerProtocolInterface>(protocol, notFound);
}

std::optional<std::vector<double>> SpectrometerFeature::getSpectrum(const Protocol& protocol,
                                                                    const Bus& bus) {
    // The look-up comes first, so a missing implementation is reported before anything is
    // requested on the bus.
    SpectrometerProtocolInterface& spectrometer =
        implementation(protocol, GET_RAW_SPECTRUM_NOT_FOUND);
    // A failure of the request itself reaches the caller unconverted; only the read is wrapped.
    requestSpectrum(protocol, bus);
    try {
        return spectrometer.readFormattedSpectrum(bus);
    } catch (const ProtocolException& e) {
        throw wrapped(e);
    }
}

std::vector<std::uint8_t> SpectrometerFeature::getRawSpectrum(const Protocol& protocol,
                                                              const Bus& bus) {
    // Same order as getSpectrum: request, then read the unformatted bytes.
    requestSpectrum(protocol, bus);
    return readRawSpectrum(protocol, bus);
}

std::vector<double> SpectrometerFeature::getWavelengths(const Protocol& protocol, const Bus& bus) {
    // A negative pixel count in the constants becomes zero wavelengths rather than a huge unsigned
    // count.
    const auto pixels = static_cast<unsigned int>(std::max(numberOfPixels, 0));
    return createWavelengthFeature(pixels)->getWavelengths(protocol, bus);
}

std::unique_ptr<WaveCalFeatureInterface> SpectrometerFeature::createWavelengthFeature(
    unsigned int pixels) const {
    // Each call builds a fresh wavelength feature, and with a wave-cal factory it also builds a
    // fresh protocol helper from that factory.
    if (waveCalProtocol) return std::make_unique<WaveCalFeature>(waveCalProtocol(), pixels);
    return std::make_unique<WavelengthEEPROMSlotFeature>(pixels);
}

std::vector<std::uint8_t> SpectrometerFeature::readRawSpectrum(const Protocol& protocol,
                                                               const Bus& bus) {
    return forwardPlain<SpectrometerProtocolInterface>(
        protocol, [&](auto& spectrometer) { return spectrometer.readUnformattedSpectrum(bus); });
}

void SpectrometerFeature::setIntegrationTimeMicros(const Protocol& protocol, const Bus& bus,
                                                   std::uint32_t micros) {
    SpectrometerProtocolInterface& spectrometer =
        implementation(protocol, GET_RAW_SPECTRUM_NOT_FOUND);
    // With base 1000 the check is made in whole milliseconds.
    const auto base = static_cast<std::int64_t>(integrationTimeBase);
    // Integer division truncates all three values. Example with base 1000, minimum 1000 and
    // maximum 10000000: lower is 1 and upper is 10000, so 999 micros gives requested 0 and is
    // refused, while 1999 gives 1 and passes.
    const std::int64_t lower = integrationTimeMinimum / base;
    const std::int64_t upper = integrationTimeMaximum / base;
    const std::int64_t requested = micros / static_cast<std::uint32_t>(base);
    if (requested < lower || requested > upper) {
        throw IllegalArgumentException("Specified integration time is out of range.");
    }
    try {
        spectrometer.setIntegrationTimeMicros(bus, micros);
    } catch (const ProtocolException& e) {
        throw wrapped(e);
    }
    // Stored only after the device took the value, so a refused or failed call leaves the previous
    // time in place.
    integrationTimeMicros = micros;
}

FrameFormat SpectrometerFeature::getSpectrumFrameFormat(const Protocol& protocol) {
    // Each of the three frame methods repeats the look-up on every call and passes protocol
    // exceptions through unwrapped.
    return implementation(protocol, GET_RAW_SPECTRUM_NOT_FOUND).spectrumFrameFormat();
}

void SpectrometerFeature::readSpectrumFrameInto(const Protocol& protocol, const Bus& bus,
                                                std::span<std::uint8_t> frame) {
    implementation(protocol, GET_RAW_SPECTRUM_NOT_FOUND).readSpectrumFrameInto(bus, frame);
}

bool SpectrometerFeature::decodeSpectrumFrame(const Protocol& protocol,
                                              std::span<const std::uint8_t> frame,
                                              std::span<double> values) {
    return implementation(protocol, GET_RAW_SPECTRUM_NOT_FOUND).decodeSpectrumFrame(frame, values);
}

void SpectrometerFeature::requestSpectrum(const Protocol& protocol, const Bus& bus) {
    // Only sends the request; the spectrum is read by a later call.
    forwardPlain<SpectrometerProtocolInterface>(
        protocol, [&](auto& spectrometer) { spectrometer.requestSpectrum(bus); });
}

void SpectrometerFeature::setTriggerMode(const Protocol& protocol, const Bus& bus,
                                         const SpectrometerTriggerMode& mode) {
    // The requested mode must equal one of the modes from the constants: the bus is touched only
    // on a match, and an unsupported mode throws FeatureException without any request being sent.
    for (const SpectrometerTriggerMode& supported : triggerModes) {
        if (supported == mode) {
            forward<SpectrometerProtocolInterface>(
                protocol, SET_TRIGGER_MODE_NOT_FOUND,
                [&](auto& spectrometer) { spectrometer.setTriggerMode(bus, mode); });
            return;
        }
    }
    throw FeatureException("Specified trigger mode is not supported.");
}

FeatureFamily SpectrometerFeature::getFeatureFamily() {
    return api::FeatureFamilies().SPECTROMETER;
}

GainAdjustedSpectrometerFeature::GainAdjustedSpectrometerFeature(
    const SpectrometerConstants& constants, std::unique_ptr<ProtocolHelper> implementation,
    std::unique_ptr<ProgrammableSaturationFeatureBase> saturation,
    WaveCalProtocolFactory waveCalProtocol)
    : SpectrometerFeature(constants, std::move(implementation), std::move(waveCalProtocol)),
      saturationFeature(std::move(saturation)) {
    // Both constructors refuse a null saturation feature, so the later calls through it need no
    // null check.
    requireSaturation();
}

GainAdjustedSpectrometerFeature::GainAdjustedSpectrometerFeature(
    const SpectrometerConstants& constants, const SpectrometerProtocolFactory& implementation,
    std::unique_ptr<ProgrammableSaturationFeatureBase> saturation,
    WaveCalProtocolFactory waveCalProtocol)
    : SpectrometerFeature(constants, implementation, std::move(waveCalProtocol)),
      saturationFeature(std::move(saturation)) {
    requireSaturation();
}

void GainAdjustedSpectrometerFeature::requireSaturation() const {
    if (!saturationFeature) {
        throw IllegalArgumentException("A gain-adjusted spectrometer needs a saturation feature.");
    }
}

bool GainAdjustedSpectrometerFeature::initialize(const Protocol& protocol, const Bus& bus) {
    // Returns the saturation feature's result; that initialization is where the level read by
    // getSaturationLevel gets cached.
    return saturationFeature->initialize(protocol, bus);
}

int GainAdjustedSpectrometerFeature::getSaturationLevel() {
    // Asked once per formatted spectrum: a level never read must not cost an exception each
    // time, so the cache is looked at directly.
    const std::optional<int> cached = saturationFeature->cachedSaturation();
    if (!cached) return maxIntensity;
    const int level = *cached;
    // Zero would divide by nothing, and a level above the ceiling would shrink every count.
    if (level <= 0 || level > maxIntensity) return maxIntensity;
    return level;
}

}  // namespace spectro
