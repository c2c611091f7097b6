/*
 * Implements the wire-independent steps of the spectrometer protocol template: finding a bus's
 * transfer helper for an exchange's hints and turning an exchange's Data result into bytes or
 * doubles, throwing ProtocolException when no spectrum came back.
 */
#include "device/protocols/SpectrometerProtocol.h"

#include "device/common/Exceptions.h"

namespace spectro::spectrometerSteps {

namespace {

template <class T>
std::vector<double> toDoubles(const std::vector<T>& values) {
    return std::vector<double>(values.begin(), values.end());
}

}  // namespace

TransferHelper& helperFor(const Bus& bus, const Exchange::HintList& hints) {
    TransferHelper* helper = bus.getHelper(hints);
    if (helper == nullptr) {
        throw ProtocolBusMismatchException(
            "Failed to find a helper to bridge given protocol and bus.");
    }
    return *helper;
}

void throwNoSpectrum() {
    throw ProtocolException("Got NULL when expecting spectral data which was unexpected.");
}

std::vector<std::uint8_t> bytesOf(std::unique_ptr<Data> result) {
    // A null result also casts to null, so both an empty result and one that is not a ByteVector
    // throw.
    auto* bytes = dynamic_cast<ByteVector*>(result.get());
    if (bytes == nullptr) throwNoSpectrum();
    return std::move(bytes->getValues());
}

std::optional<std::vector<double>> valuesOf(std::unique_ptr<Data> result) {
    if (!result) throwNoSpectrum();
    // Word and long vectors widen to doubles exactly. Any Data type other than the three checked
    // gives none.
    if (auto* words = dynamic_cast<UShortVector*>(result.get()))
        return toDoubles(words->getValues());
    if (auto* longs = dynamic_cast<U32Vector*>(result.get())) return toDoubles(longs->getValues());
    if (auto* doubles = dynamic_cast<DoubleVector*>(result.get()))
        return std::move(doubles->getValues());
    return std::nullopt;
}

}  // namespace spectro::spectrometerSteps
