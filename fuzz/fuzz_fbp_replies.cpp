// Framed replies as the framed-protocol implementations read them: serial number and bench
// texts, the serial number's maximum length, revisions, wavelength, nonlinearity and stray light
// coefficients with their counts, irradiance calibration and collection area, the temperature
// count, one and all temperatures, the cooler temperature, binning factors, boxcar width, scans
// to average, saturation level, data buffer figures, light source state and intensity, and the
// acknowledgement of every setting command. Input: which operation (1 byte), its argument (1
// byte: a sensor, buffer or light source index, or the value to set), then one reply per
// request: options (1), data length (2) and the data. Unless its options say raw, a reply is
// wrapped into a well-formed message of the type the request expects (data of up to 16 bytes
// in the header, longer data in the payload) and served as a unit sends it: the first 64 bytes,
// then the rest. Options: 1 raw (the bytes are the whole message), 2 data in the payload even
// when short, 4 refused (NACK), 8 acknowledged (ACK), 16 of another type.
//
// The operations may refuse with ProtocolException, as documented; any other exception is a
// finding. A wrapped reply must give what the implementation promises: a value only from a
// reply that holds all of its bytes, and then the little-endian value of those bytes; a text
// that is the reply up to and including its first zero byte (the bench texts empty without a
// reply, the bench sizes 0 without enough bytes); no count above 16 and as many coefficients or
// temperatures as the count; one irradiance value per four bytes; a setting taken exactly when
// it was acknowledged. Indices the protocol checks are refused before anything is sent. After a
// raw reply the target cannot tell what the later ones read as: there, no text, count or value
// list may be longer than the bytes served.

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "device/protocols/fbp/FBPAcquisitionProtocols.h"
#include "device/protocols/fbp/FBPCalibrationProtocols.h"
#include "device/protocols/fbp/FBPDataBufferProtocol.h"
#include "device/protocols/fbp/FBPIdentityProtocols.h"
#include "device/protocols/fbp/FBPLightSourceProtocols.h"
#include "device/protocols/fbp/FBPMessage.h"
#include "device/protocols/fbp/FBPThermalProtocols.h"

namespace {

using namespace spectro;
using namespace spectro::framedBinaryProtocol;
using fuzzing::Bytes;

// Options of one reply.
constexpr std::uint8_t RAW = 0x01;
constexpr std::uint8_t IN_PAYLOAD = 0x02;
constexpr std::uint8_t NACK = 0x04;
constexpr std::uint8_t ACK = 0x08;
constexpr std::uint8_t FOREIGN = 0x10;

// More coefficients or sensors than this read as none.
constexpr std::size_t MOST_COUNTED = 16;

// The operation being run, named in a finding.
const char* operationName = "";

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "operation: %s\n", operationName);
    fuzzing::finding(what);
}

// ----- the replies -----

// What the unit answered to one request, as far as the target knows.
struct Answer {
    enum class Kind {
        Absent,   // no reply: the bus fails
        Unknown,  // raw bytes, or a reply read out of step after them
        Refused,  // refused or of another type: the engine gives none
        Data,     // the engine must give `data`
    };
    Kind kind = Kind::Absent;
    Bytes data;
    bool acknowledged = false;
};

void putLittle(Bytes& out, std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[at + i] = static_cast<std::uint8_t>(value >> 8 * i);
}

// A reply written out here, not by FBPMessage, so that a misread layout shows.
Bytes framed(std::uint32_t type, std::uint8_t options, const Bytes& data) {
    const bool immediate = data.size() <= 16 && (options & IN_PAYLOAD) == 0;
    const std::size_t payload = immediate ? 0 : data.size();
    Bytes message(64 + payload, 0);
    message[0] = 0xC1;
    message[1] = 0xC0;
    putLittle(message, 2, 0x1100, 2);
    const std::uint32_t flags =
        ((options & NACK) != 0 ? 0x0008 : 0) | ((options & ACK) != 0 ? 0x0002 : 0);
    putLittle(message, 4, flags, 2);
    putLittle(message, 8, (options & FOREIGN) != 0 ? ~type : type, 4);
    if (immediate) {
        message[23] = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), message.begin() + 24);
    } else {
        std::copy(data.begin(), data.end(), message.begin() + 44);
    }
    putLittle(message, 40, static_cast<std::uint32_t>(20 + payload), 4);
    const Bytes footer{0xC5, 0xC4, 0xC3, 0xC2};
    std::copy(footer.begin(), footer.end(),
              message.begin() + static_cast<std::ptrdiff_t>(60 + payload));
    return message;
}

// The replies of one run, queued on the helper in order, and what each must read as. The
// first request expects `firstType`, every later one `laterType`.
class Script {
  public:
    Script(const Bytes& input, std::size_t from, std::uint32_t firstType, std::uint32_t laterType,
           fuzzing::ReplyHelper& helper) {
        bool inStep = true;
        for (std::size_t at = from; at + 3 <= input.size();) {
            const std::uint8_t options = input[at];
            const std::size_t length = input[at + 1] | input[at + 2] << 8;
            const auto begin = input.begin() + static_cast<std::ptrdiff_t>(at + 3);
            const std::size_t taken = std::min(length, input.size() - at - 3);
            const Bytes data(begin, begin + static_cast<std::ptrdiff_t>(taken));
            at += 3 + taken;
            const std::uint32_t type = answers.empty() ? firstType : laterType;
            const Bytes message = (options & RAW) != 0 ? data : framed(type, options, data);
            serve(helper, message);
            served += message.size();

            Answer answer;
            answer.acknowledged = (options & ACK) != 0;
            if ((options & RAW) != 0 || !inStep) {
                answer.kind = Answer::Kind::Unknown;
                inStep = false;
            } else if ((options & (NACK | FOREIGN)) != 0) {
                answer.kind = Answer::Kind::Refused;
                // The rest of a refused reply stays unread and would be taken for the next.
                inStep = message.size() == FBPMessage::MINIMUM_LENGTH;
            } else {
                answer.kind = Answer::Kind::Data;
                answer.data = data;
            }
            answers.push_back(std::move(answer));
        }
        if (!inStep) afterLast.kind = Answer::Kind::Unknown;
    }

    const Answer& operator[](std::size_t request) const {
        return request < answers.size() ? answers[request] : afterLast;
    }

    // Every byte queued: no reply, however read, holds more.
    std::size_t servedBytes() const { return served; }

  private:
    // As a unit sends a reply: the first 64 bytes, then the rest.
    static void serve(fuzzing::ReplyHelper& helper, const Bytes& message) {
        const std::size_t first = std::min(message.size(), FBPMessage::MINIMUM_LENGTH);
        helper.reply(Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(first)));
        if (message.size() > first)
            helper.reply(
                Bytes(message.begin() + static_cast<std::ptrdiff_t>(first), message.end()));
    }

    std::vector<Answer> answers;
    Answer afterLast;
    std::size_t served = 0;
};

// ----- what a reply must read as -----

// The `size` bytes at `at`, least significant first.
std::uint32_t little(const Bytes& data, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | data[at + i];
    return value;
}

double f32At(const Bytes& data, std::size_t at) {
    return std::bit_cast<float>(little(data, at, 4));
}

// A known outcome holds a value, or none for a refusal (ProtocolException); an unknown one may
// be anything.
template <class T>
struct Expected {
    bool known = false;
    std::optional<T> value;
};

template <class T>
Expected<T> anything() {
    return {};
}

template <class T>
Expected<T> refusal() {
    return {true, std::nullopt};
}

template <class T>
Expected<T> valueOf(T value) {
    return {true, std::optional<T>(std::in_place, std::move(value))};
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return same(x, y); });
}

bool same(const std::optional<std::vector<double>>& a,
          const std::optional<std::vector<double>>& b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

template <class T>
void expect(const Expected<T>& expected, const std::optional<T>& got) {
    if (!expected.known) return;
    if (expected.value && !got) finding("a reply that holds the value was refused");
    if (!expected.value && got) finding("a reply that must be refused was read");
    if (got && !same(*got, *expected.value)) finding("a value other than the one the reply holds");
}

// The outcome of a read: its value, or none when it threw ProtocolException.
template <class Read>
auto attempt(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const ProtocolException&) {
        return std::nullopt;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        finding("an exception of another kind than ProtocolException");
    }
}

// A value from the first `size` bytes of one reply. A refused or short reply reads as
// `whenMissing`, or is refused when there is none; without a reply the bus failure is refused.
template <class T, class Decode>
Expected<T> fixed(const Answer& answer, std::size_t size, Decode decode,
                  std::optional<T> whenMissing = std::nullopt) {
    const auto missing = [&] { return whenMissing ? valueOf(*whenMissing) : refusal<T>(); };
    switch (answer.kind) {
        case Answer::Kind::Absent:
            return refusal<T>();
        case Answer::Kind::Unknown:
            return anything<T>();
        case Answer::Kind::Refused:
            return missing();
        case Answer::Kind::Data:
            break;
    }
    if (answer.data.size() < size) return missing();
    return valueOf(static_cast<T>(decode(answer.data)));
}

// ----- the operations -----

struct Run {
    const Bus& bus;
    const Script& replies;
    std::uint8_t argument;
    const fuzzing::ReplyHelper& helper;
};

using Check = std::function<void(const Run&)>;

// A read of a fresh protocol object, as a feature makes it.
template <class P, class R>
auto reading(R (P::*method)(const Bus&)) {
    return [method](const Bus& bus) { return (P().*method)(bus); };
}

// An unsigned integer of the reply's first sizeof(R) bytes.
template <class P, class R>
Check integer(R (P::*method)(const Bus&),
              std::type_identity_t<std::optional<R>> whenMissing = std::nullopt) {
    return [=](const Run& run) {
        const auto decode = [](const Bytes& data) { return little(data, 0, sizeof(R)); };
        expect(fixed<R>(run.replies[0], sizeof(R), decode, whenMissing),
               attempt([&] { return reading(method)(run.bus); }));
    };
}

// An f32 of the reply's first four bytes.
template <class Read>
void singleRead(const Run& run, Read read) {
    const auto decode = [](const Bytes& data) { return f32At(data, 0); };
    expect(fixed<double>(run.replies[0], 4, decode), attempt([&] { return read(run.bus); }));
}

template <class P>
Check single(double (P::*method)(const Bus&)) {
    return [=](const Run& run) { singleRead(run, reading(method)); };
}

// The reply up to and including its first zero byte, or all of it. Without a reply of the
// query's type the text is refused, or empty when `missingIsEmpty`.
template <class P>
Check text(std::string (P::*method)(const Bus&), bool missingIsEmpty) {
    return [=](const Run& run) {
        const std::optional<std::string> got = attempt([&] { return reading(method)(run.bus); });
        if (got) {
            if (got->size() > run.replies.servedBytes()) finding("a text longer than the reply");
            const std::size_t zero = got->find('\0');
            if (zero != std::string::npos && zero + 1 != got->size())
                finding("a text that goes on past its zero byte");
        }
        const Answer& answer = run.replies[0];
        Expected<std::string> expected;
        switch (answer.kind) {
            case Answer::Kind::Absent:
                expected = refusal<std::string>();
                break;
            case Answer::Kind::Unknown:
                break;
            case Answer::Kind::Refused:
                expected = missingIsEmpty ? valueOf(std::string()) : refusal<std::string>();
                break;
            case Answer::Kind::Data: {
                const auto zero = std::find(answer.data.begin(), answer.data.end(), 0);
                const auto end = zero == answer.data.end() ? zero : zero + 1;
                expected = valueOf(std::string(answer.data.begin(), end));
                break;
            }
        }
        expect(expected, got);
    };
}

// A count of coefficients or sensors: none when the reply is refused, empty or above 16; not
// known after raw bytes; without a reply the bus failure is refused.
struct Count {
    bool known = true;
    bool refused = false;
    std::optional<std::size_t> value;
};

Count countOf(const Answer& answer) {
    switch (answer.kind) {
        case Answer::Kind::Absent:
            return {true, true, std::nullopt};
        case Answer::Kind::Unknown:
            return {false, false, std::nullopt};
        case Answer::Kind::Refused:
            return {};
        case Answer::Kind::Data:
            break;
    }
    if (answer.data.empty() || answer.data[0] > MOST_COUNTED) return {};
    return {true, false, answer.data[0]};
}

// The f32 values of replies first, first + 1, ...: each needs four bytes.
Expected<std::vector<double>> coefficients(const Script& replies, std::size_t first,
                                           std::size_t count) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        const Answer& answer = replies[first + i];
        if (answer.kind == Answer::Kind::Unknown) return anything<std::vector<double>>();
        if (answer.kind != Answer::Kind::Data || answer.data.size() < 4)
            return refusal<std::vector<double>>();
        values.push_back(f32At(answer.data, 0));
    }
    return valueOf(std::move(values));
}

using List = std::optional<std::vector<double>>;

// The count, then each coefficient.
template <class P>
Check coefficientList(List (P::*method)(const Bus&)) {
    return [=](const Run& run) {
        const std::optional<List> got = attempt([&] { return reading(method)(run.bus); });
        if (got && *got && (*got)->size() > MOST_COUNTED) finding("more than 16 coefficients");

        const Count count = countOf(run.replies[0]);
        if (count.refused) return expect(refusal<List>(), got);
        if (!count.known) return;
        if (!count.value) return expect(valueOf(List()), got);
        const Expected<std::vector<double>> values = coefficients(run.replies, 1, *count.value);
        if (!values.known) return;
        expect(values.value ? valueOf(List(*values.value)) : refusal<List>(), got);
    };
}

void wavelengthCoefficients(const Run& run) {
    expect(coefficients(run.replies, 0, 4),
           attempt([&] { return FBPWaveCalProtocol().readWavelengthCoeffs(run.bus); }));
}

// The count, then the sensor's temperature when the index is within it.
void temperature(const Run& run) {
    const int index = static_cast<std::int8_t>(run.argument);
    const std::optional<double> got =
        attempt([&] { return FBPTemperatureProtocol().readTemperature(run.bus, index); });
    const Count count = countOf(run.replies[0]);
    if (count.refused) return expect(refusal<double>(), got);
    if (!count.known) return;
    if (!count.value) return expect(valueOf(0.0), got);
    if (index < 0 || static_cast<std::size_t>(index) >= *count.value) {
        if (run.helper.sends != 1) finding("a temperature asked for outside the count");
        return expect(refusal<double>(), got);
    }
    const auto decode = [](const Bytes& data) { return f32At(data, 0); };
    expect(fixed<double>(run.replies[1], 4, decode), got);
}

// The count, then one reply with a temperature for each sensor counted.
void allTemperatures(const Run& run) {
    const std::optional<List> got =
        attempt([&] { return FBPTemperatureProtocol().readAllTemperatures(run.bus); });
    if (got && *got) {
        if ((*got)->size() > MOST_COUNTED) finding("more than 16 temperatures");
        if (4 * (*got)->size() > run.replies.servedBytes())
            finding("more temperatures than the reply holds");
    }

    const Count count = countOf(run.replies[0]);
    if (count.refused) return expect(refusal<List>(), got);
    if (!count.known) return;
    if (!count.value) return expect(valueOf(List()), got);
    const Answer& answer = run.replies[1];
    if (answer.kind == Answer::Kind::Unknown) return;
    if (answer.kind != Answer::Kind::Data || answer.data.size() < 4 * *count.value)
        return expect(refusal<List>(), got);
    std::vector<double> values;
    for (std::size_t i = 0; i < *count.value; ++i) values.push_back(f32At(answer.data, 4 * i));
    expect(valueOf(List(std::move(values))), got);
}

// One value for every four bytes; a partial value refuses the reply.
void irradianceCalibration(const Run& run) {
    const std::optional<std::vector<float>> read =
        attempt([&] { return FBPIrradCalProtocol(1024).readIrradCal(run.bus); });
    if (read && 4 * read->size() > run.replies.servedBytes())
        finding("more calibration values than the reply holds");
    std::optional<std::vector<double>> got;
    if (read) got.emplace(read->begin(), read->end());

    const Answer& answer = run.replies[0];
    if (answer.kind == Answer::Kind::Unknown) return;
    if (answer.kind != Answer::Kind::Data || answer.data.size() % 4 != 0)
        return expect(refusal<std::vector<double>>(), got);
    std::vector<double> values;
    for (std::size_t at = 0; at < answer.data.size(); at += 4)
        values.push_back(f32At(answer.data, at));
    expect(valueOf(std::move(values)), got);
}

void collectionArea(const Run& run) {
    singleRead(run,
               [](const Bus& bus) { return FBPIrradCalProtocol(1024).readCollectionArea(bus); });
}

// True exactly when the area can be read; never a ProtocolException.
void hasCollectionArea(const Run& run) {
    const std::optional<bool> got =
        attempt([&] { return FBPIrradCalProtocol(1024).hasCollectionArea(run.bus); });
    if (!got) finding("hasCollectionArea let a ProtocolException through");
    const Answer& answer = run.replies[0];
    if (answer.kind == Answer::Kind::Unknown) return;
    expect(valueOf(answer.kind == Answer::Kind::Data && answer.data.size() >= 4), got);
}

// An index the protocol checks itself is refused before anything is sent.
template <class T>
void refusedUnsent(const Run& run, const std::optional<T>& got) {
    if (got) finding("an index the protocol refuses was taken");
    if (run.helper.sends != 0) finding("a request sent for an index the protocol refuses");
}

// A u32 of the data buffer; the argument is the buffer index, of which there is only 0.
Check bufferFigure(std::uint32_t (FBPDataBufferProtocol::*method)(const Bus&, std::uint8_t)) {
    return [=](const Run& run) {
        const auto read = [&](const Bus& bus) {
            return (FBPDataBufferProtocol().*method)(bus, run.argument);
        };
        if (run.argument != 0) return refusedUnsent(run, attempt([&] { return read(run.bus); }));
        const auto decode = [](const Bytes& data) { return little(data, 0, 4); };
        expect(fixed<std::uint32_t>(run.replies[0], 4, decode),
               attempt([&] { return read(run.bus); }));
    };
}

// The argument's high and low halves; the Ventana's one light source is module 0, source 0.
int moduleOf(std::uint8_t argument) { return argument >> 4; }
int sourceOf(std::uint8_t argument) { return argument & 0x0F; }

void lightSourceEnabled(const Run& run) {
    const auto read = [&](const Bus& bus) {
        return FBPLightSourceProtocol_Ventana().isLightSourceEnabled(bus, moduleOf(run.argument),
                                                                     sourceOf(run.argument));
    };
    if (run.argument != 0) return refusedUnsent(run, attempt([&] { return read(run.bus); }));
    const auto decode = [](const Bytes& data) { return data[0] != 0; };
    expect(fixed<bool>(run.replies[0], 1, decode), attempt([&] { return read(run.bus); }));
}

void lightSourceIntensity(const Run& run) {
    const auto read = [&](const Bus& bus) {
        return FBPLightSourceProtocol_Ventana().getLightSourceIntensity(bus, moduleOf(run.argument),
                                                                        sourceOf(run.argument));
    };
    if (run.argument != 0) return refusedUnsent(run, attempt([&] { return read(run.bus); }));
    singleRead(run, read);
}

using Set = void (*)(const Bus& bus, std::uint8_t argument);

// A setting whose refusal throws: taken exactly when acknowledged. With `checksIndex` the
// argument is an index of which only 0 exists.
Check setting(Set set, bool checksIndex = false) {
    return [=](const Run& run) {
        const std::optional<bool> got = attempt([&] {
            set(run.bus, run.argument);
            return true;
        });
        if (checksIndex && run.argument != 0) return refusedUnsent(run, got);
        const Answer& answer = run.replies[0];
        if (answer.kind == Answer::Kind::Unknown) return;
        const bool taken = answer.kind == Answer::Kind::Data && answer.acknowledged;
        expect(taken ? valueOf(true) : refusal<bool>(), got);
    };
}

using Report = bool (*)(const Bus& bus, std::uint8_t argument);

// A setting that reports a refusal as false; a reply of its type that neither refuses nor
// acknowledges it throws, as a missing one does.
Check reportedSetting(Report set) {
    return [=](const Run& run) {
        const std::optional<bool> got = attempt([&] { return set(run.bus, run.argument); });
        const Answer& answer = run.replies[0];
        switch (answer.kind) {
            case Answer::Kind::Absent:
                return expect(refusal<bool>(), got);
            case Answer::Kind::Unknown:
                return;
            case Answer::Kind::Refused:
                return expect(valueOf(false), got);
            case Answer::Kind::Data:
                return expect(answer.acknowledged ? valueOf(true) : refusal<bool>(), got);
        }
    };
}

void writeIrradianceCalibration(const Bus& bus, std::uint8_t count) {
    constexpr int pixels = 64;
    const int sent =
        FBPIrradCalProtocol(pixels).writeIrradCal(bus, std::vector<float>(count, 0.5f));
    if (sent != std::min<int>(count, pixels)) finding("a calibration sent with another count");
}

struct Operation {
    const char* name;  // fuzz/seeds.py lists them in this order
    std::uint32_t firstType;
    std::uint32_t laterType;  // of every request after the first
    Check check;
};

template <class Exchange>
constexpr std::uint32_t type() {
    return Exchange::MESSAGE_TYPE;
}

const std::vector<Operation>& operations() {
    using SN = FBPSerialNumberProtocol;
    using Rev = FBPRevisionProtocol;
    using Bench = FBPOpticalBenchProtocol;
    using Bin = FBPPixelBinningProtocol;
    using Proc = FBPSpectrumProcessingProtocol;
    using Buffer = FBPDataBufferProtocol;
    using Cooler = FBPThermoElectricProtocol;
    using Ventana = FBPLightSourceProtocol_Ventana;
    using Strobe = FBPContinuousStrobeProtocol;
    using u8 = std::uint8_t;
    static const std::vector<Operation> table{
        {"serial-number", type<FBPGetSerialNumberExchange>(), 0,
         text(&SN::readSerialNumber, false)},
        {"serial-number-length", type<FBPGetSerialNumberMaximumLengthExchange>(), 0,
         integer(&SN::readSerialNumberMaximumLength)},
        {"hardware-revision", type<FBPGetHardwareRevisionExchange>(), 0,
         integer(&Rev::readHardwareRevision)},
        {"firmware-revision", type<FBPGetFirmwareRevisionExchange>(), 0,
         integer(&Rev::readFirmwareRevision)},
        {"wavelength-coefficients", type<FBPGetWaveCalExchange>(), type<FBPGetWaveCalExchange>(),
         wavelengthCoefficients},
        {"nonlinearity-coefficients", type<FBPGetNonlinearityCoeffsCountExchange>(),
         type<FBPGetNonlinearityCoeffExchange>(),
         coefficientList(&FBPNonlinearityCoeffsProtocol::readNonlinearityCoeffs)},
        {"stray-light-coefficients", type<FBPGetStrayLightCoeffsCountExchange>(),
         type<FBPGetStrayLightCoeffExchange>(),
         coefficientList(&FBPStrayLightCoeffsProtocol::readStrayLightCoeffs)},
        {"irradiance-calibration", type<FBPGetIrradCalExchange>(), 0, irradianceCalibration},
        {"collection-area", type<FBPGetIrradCollectionAreaExchange>(), 0, collectionArea},
        {"has-collection-area", type<FBPGetIrradCollectionAreaExchange>(), 0, hasCollectionArea},
        {"bench-id", type<FBPGetOpticalBenchIDExchange>(), 0,
         text(&Bench::readOpticalBenchID, true)},
        {"bench-serial-number", type<FBPGetOpticalBenchSerialNumberExchange>(), 0,
         text(&Bench::readOpticalBenchSerialNumber, true)},
        {"slit-width", type<FBPGetOpticalBenchSlitWidthMicronsExchange>(), 0,
         integer(&Bench::readOpticalBenchSlitWidthMicrons, 0)},
        {"fibre-diameter", type<FBPGetOpticalBenchFiberDiameterMicronsExchange>(), 0,
         integer(&Bench::readOpticalBenchFiberDiameterMicrons, 0)},
        {"grating", type<FBPGetOpticalBenchGratingExchange>(), 0,
         text(&Bench::readOpticalBenchGrating, true)},
        {"filter", type<FBPGetOpticalBenchFilterExchange>(), 0,
         text(&Bench::readOpticalBenchFilter, true)},
        {"coating", type<FBPGetOpticalBenchCoatingExchange>(), 0,
         text(&Bench::readOpticalBenchCoating, true)},
        {"binning-factor", type<FBPGetPixelBinningExchange>(), 0,
         integer(&Bin::readPixelBinningFactor)},
        {"default-binning-factor", type<FBPGetDefaultPixelBinningExchange>(), 0,
         integer(&Bin::readDefaultPixelBinningFactor)},
        {"maximum-binning-factor", type<FBPGetMaxPixelBinningExchange>(), 0,
         integer(&Bin::readMaxPixelBinningFactor)},
        {"boxcar-width", type<FBPGetBoxcarWidthExchange>(), 0, integer(&Proc::readBoxcarWidth)},
        {"scans-to-average", type<FBPGetScansToAverageExchange>(), 0,
         integer(&Proc::readScansToAverage)},
        {"saturation", type<FBPGetSaturationExchange>(), 0,
         integer(&FBPProgrammableSaturationProtocol::getSaturation)},
        {"buffer-elements", type<FBPGetDataBufferElementCountExchange>(), 0,
         bufferFigure(&Buffer::getNumberOfElements)},
        {"buffer-capacity", type<FBPGetDataBufferCapacityExchange>(), 0,
         bufferFigure(&Buffer::getBufferCapacity)},
        {"buffer-maximum-capacity", type<FBPGetDataBufferMaximumCapacityExchange>(), 0,
         bufferFigure(&Buffer::getBufferCapacityMaximum)},
        {"temperature-count", type<FBPGetTemperatureCountExchange>(), 0,
         integer(&FBPTemperatureProtocol::countTemperatures)},
        {"temperature", type<FBPGetTemperatureCountExchange>(), type<FBPGetTemperatureExchange>(),
         temperature},
        {"all-temperatures", type<FBPGetTemperatureCountExchange>(),
         type<FBPGetAllTemperaturesExchange>(), allTemperatures},
        {"cooler-temperature", type<FBPGetThermoElectricTemperatureExchange>(), 0,
         single(&Cooler::readTECTemperature)},
        {"light-source-enabled", type<FBPLightSourceEnabledQuery>(), 0, lightSourceEnabled},
        {"light-source-intensity", type<FBPLightSourceIntensityQuery>(), 0, lightSourceIntensity},

        // Settings: only the acknowledgement is read.
        {"set-binning-factor", type<FBPSetPixelBinningExchange>(), 0,
         setting([](const Bus& b, u8 a) { Bin().writePixelBinningFactor(b, a); })},
        {"set-default-binning-factor", type<FBPSetDefaultPixelBinningExchange>(), 0,
         setting([](const Bus& b, u8 a) { Bin().writeDefaultPixelBinningFactor(b, a); })},
        {"reset-default-binning-factor", type<FBPSetDefaultPixelBinningExchange>(), 0,
         setting([](const Bus& b, u8) { Bin().resetDefaultPixelBinningFactor(b); })},
        {"set-boxcar-width", type<FBPSetBoxcarWidthExchange>(), 0,
         setting([](const Bus& b, u8 a) { Proc().writeBoxcarWidth(b, a); })},
        {"set-scans-to-average", type<FBPSetScansToAverageExchange>(), 0,
         setting([](const Bus& b, u8 a) { Proc().writeScansToAverage(b, a); })},
        {"set-acquisition-delay", type<FBPSetAcquisitionDelayExchange>(), 0,
         setting([](const Bus& b, u8 a) {
             FBPAcquisitionDelayProtocol().setAcquisitionDelayMicroseconds(b, a);
         })},
        {"set-strobe-lamp", type<FBPLampEnableCommand>(), 0, setting([](const Bus& b, u8 a) {
             FBPStrobeLampProtocol().setStrobeLampEnable(b, a & 1);
         })},
        {"set-irradiance-calibration", type<FBPSetIrradCalExchange>(), 0,
         setting(writeIrradianceCalibration)},
        {"set-collection-area", type<FBPSetIrradCollectionAreaExchange>(), 0,
         setting([](const Bus& b, u8 a) { FBPIrradCalProtocol(1024).writeCollectionArea(b, a); })},
        {"set-cooler-enable", type<FBPSetThermoElectricEnableExchange>(), 0,
         setting([](const Bus& b, u8 a) { Cooler().setTECEnable(b, a & 1); })},
        {"set-cooler-set-point", type<FBPSetThermoElectricSetpointExchange>(), 0,
         setting([](const Bus& b, u8 a) { Cooler().setTECSetPoint(b, -a); })},
        {"set-light-source-enable", type<FBPLightSourceEnableCommand>(), 0,
         setting([](const Bus& b,
                    u8 a) { Ventana().setLightSourceEnable(b, moduleOf(a), sourceOf(a), true); },
                 true)},
        {"set-light-source-intensity", type<FBPLightSourceIntensityCommand>(), 0,
         setting([](const Bus& b,
                    u8 a) { Ventana().setLightSourceIntensity(b, moduleOf(a), sourceOf(a), 0.5); },
                 true)},
        {"clear-buffer", type<FBPDataBufferClearExchange>(), 0,
         setting([](const Bus& b, u8 a) { Buffer().clearBuffer(b, a); }, true)},
        {"set-buffer-capacity", type<FBPSetDataBufferCapacityExchange>(), 0,
         setting([](const Bus& b, u8 a) { Buffer().setBufferCapacity(b, a, 1000); }, true)},
        {"set-strobe-period", type<FBPContinuousStrobePeriodExchange>(), 0,
         reportedSetting([](const Bus& b, u8 a) {
             return Strobe().setContinuousStrobePeriodMicroseconds(b, 0, a);
         })},
        {"set-strobe-enable", type<FBPContinuousStrobeEnableExchange>(), 0,
         reportedSetting([](const Bus& b, u8 a) {
             return Strobe().setContinuousStrobeEnable(b, 0, (a & 1) != 0);
         })},
        {"set-shutter", type<FBPShutterExchange>(), 0, reportedSetting([](const Bus& b, u8 a) {
             return FBPShutterProtocol().setShutterOpen(b, (a & 1) != 0);
         })},
    };
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input = fuzzing::exactCopy(data, size);
    if (input.size() < 2) return 0;
    const Operation& operation = operations()[input[0] % operations().size()];
    operationName = operation.name;
    fuzzing::ReplyBus bus;
    const Script replies(input, 2, operation.firstType, operation.laterType, bus.helper());
    operation.check(Run{bus, replies, input[1], bus.helper()});
    return 0;
}
