/*
 * Turns a bench described in JSON, given as text or as a file, into a BenchConfig, and refuses
 * every unknown key, wrong type or out-of-range value with a BenchError whose message starts with
 * a dotted path such as devices[0].faults.fail_opcodes. parseBench checks the top-level keys,
 * reads the timing and the trigger, and hands each entry of "devices" to parseUnit. parseUnit
 * resolves the model first, because whether it is a legacy or a framed model decides which keys
 * are allowed, how long the serial number may be and which faults apply. demoBench builds a config
 * directly, without any JSON.
 */
#include "sim/BenchConfig.h"

#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

namespace spectro::sim {

namespace {

using nlohmann::json;

// Every refusal goes through here, so messages read "where: what". Being noreturn lets callers
// write a bare if with no else and rely on the value being valid afterwards.
[[noreturn]] void refuse(const std::string& where, const std::string& what) {
    throw BenchError(where + ": " + what);
}

// Typos in key names would otherwise pass silently as defaults.
void refuseUnknownKeys(const json& object, const std::string& where,
                       std::initializer_list<std::string_view> known) {
    // Checks each key against the whole list, so a misspelt "serail" in the first unit gives:
    // devices[0]: unknown key "serail".
    for (const auto& item : object.items()) {
        bool listed = false;
        for (std::string_view key : known) listed = listed || item.key() == key;
        if (!listed) refuse(where, "unknown key \"" + item.key() + "\"");
    }
}

// Floats and booleans fail is_number_integer. A negative signed value is caught through int64
// before the uint64 read, which would otherwise wrap it to a huge number. With largest 86400000,
// -1 gives "must be a non-negative integer" and 86400001 gives "must not exceed 86400000".
std::uint64_t nonNegativeInteger(const json& value, const std::string& where,
                                 std::uint64_t largest) {
    if (!value.is_number_integer() ||
        (!value.is_number_unsigned() && value.get<std::int64_t>() < 0))
        refuse(where, "must be a non-negative integer");
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number > largest) refuse(where, "must not exceed " + std::to_string(largest));
    return number;
}

// A missing "trigger", or a trigger object without after_armed_ms, gives 300 ms; null at either
// level gives an empty optional. For example, {"trigger": {}} yields 300 ms.
std::optional<std::chrono::milliseconds> parseTrigger(const json& bench) {
    const auto found = bench.find("trigger");
    if (found == bench.end()) return std::chrono::milliseconds(300);
    if (found->is_null()) return std::nullopt;
    if (!found->is_object()) refuse("trigger", "must be an object or null");
    refuseUnknownKeys(*found, "trigger", {"after_armed_ms"});
    const auto after = found->find("after_armed_ms");
    if (after == found->end()) return std::chrono::milliseconds(300);
    if (after->is_null()) return std::nullopt;
    // A day is far beyond any shot; the bound keeps the arithmetic of simulated time safe.
    return std::chrono::milliseconds(
        nonNegativeInteger(*after, "trigger.after_armed_ms", 86'400'000));
}

// A message type as a JSON number or as a hexadecimal text such as "0x00110110".
std::optional<std::uint32_t> messageType(const json& value) {
    // Only an unsigned JSON number up to 0xFFFFFFFF is taken as a number. A negative integer or a
    // float falls through, is not a string, and returns empty.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFu)
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    // A length of 3 to 10 allows "0x" plus 1 to 8 hex digits, so the value always fits in 32 bits
    // and stoul cannot overflow; "0x00110110" is exactly 10 characters.
    if (text.size() < 3 || text.size() > 10 ||
        (text.rfind("0x", 0) != 0 && text.rfind("0X", 0) != 0) ||
        text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
}

// Takes the unit already parsed, because the legacy-or-framed model decides whether opcodes or
// message types may be named and whether a sync fault is possible.
UnitFaults parseFaults(const json& faults, const std::string& where, const UnitConfig& unit) {
    if (!faults.is_object()) refuse(where, "must be an object");
    refuseUnknownKeys(faults, where,
                      {"disconnect_after_spectra", "bad_sync_at_spectrum", "fail_opcodes",
                       "nack_message_types", "no_access"});
    const LegacyModel* legacy = unit.legacyModel;
    const std::string& name = unit.modelName();
    UnitFaults parsed;
    constexpr std::uint64_t huge = 1ULL << 53;
    // Unlike the two counts below, no_access does not accept null: anything but true or false is
    // refused.
    if (auto it = faults.find("no_access"); it != faults.end()) {
        if (!it->is_boolean()) refuse(where + ".no_access", "must be true or false");
        parsed.noAccess = it->get<bool>();
    }
    if (auto it = faults.find("disconnect_after_spectra"); it != faults.end() && !it->is_null())
        parsed.disconnectAfterSpectra =
            nonNegativeInteger(*it, where + ".disconnect_after_spectra", huge);
    // The model checks come before the value check, so a model with no sync byte is refused for
    // that reason even when the value itself is also bad.
    if (auto it = faults.find("bad_sync_at_spectrum"); it != faults.end() && !it->is_null()) {
        // Without a sync byte the fault could not show, and the bench would test nothing.
        if (legacy == nullptr)
            refuse(where + ".bad_sync_at_spectrum",
                   "the " + name + " sends framed messages, which have no sync byte");
        if (!legacy->syncByte)
            refuse(where + ".bad_sync_at_spectrum",
                   "the frames of the " + name + " have no sync byte");
        parsed.badSyncAtSpectrum = nonNegativeInteger(*it, where + ".bad_sync_at_spectrum", huge);
    }
    // A null here is not skipped the way it is for the counts: it is refused as not an array, or
    // for the model's kind of protocol.
    if (auto it = faults.find("fail_opcodes"); it != faults.end()) {
        if (legacy == nullptr)
            refuse(where + ".fail_opcodes", "the " + name +
                                                " takes framed messages, not opcodes (use "
                                                "\"nack_message_types\")");
        if (!it->is_array())
            refuse(where + ".fail_opcodes", "must be an array of integers from 0 to 255");
        for (const json& opcode : *it) {
            // The range is checked through int64 before get<int>, so the narrowing to uint8 keeps
            // the value exactly.
            if (!opcode.is_number_integer() || opcode.get<std::int64_t>() < 0 ||
                opcode.get<std::int64_t>() > 255)
                refuse(where + ".fail_opcodes", "must be an array of integers from 0 to 255");
            parsed.failOpcodes.insert(static_cast<std::uint8_t>(opcode.get<int>()));
        }
    }
    if (auto it = faults.find("nack_message_types"); it != faults.end()) {
        if (legacy != nullptr)
            refuse(where + ".nack_message_types", "the " + name +
                                                      " takes single-byte commands, not framed "
                                                      "messages (use \"fail_opcodes\")");
        const char* shape =
            "must be an array of message types (integers from 0 to 4294967295 or texts such as "
            "\"0x00110110\")";
        if (!it->is_array()) refuse(where + ".nack_message_types", shape);
        for (const json& type : *it) {
            const auto parsedType = messageType(type);
            if (!parsedType) refuse(where + ".nack_message_types", shape);
            parsed.nackMessageTypes.insert(*parsedType);
        }
    }
    return parsed;
}

// A slot key must be 1 to 3 decimal digits, so stoi cannot overflow, and "07" is accepted as slot
// 7. For a model with 20 slots, "20" is refused with "from 0 to 19". Each text holds at most 15
// bytes, leaving room for a zero byte in a 16-byte slot.
std::map<int, std::string> parseEeprom(const json& eeprom, const std::string& where,
                                       const LegacyModel& model) {
    if (!eeprom.is_object()) refuse(where, "must be an object of slot texts");
    std::map<int, std::string> slots;
    for (const auto& item : eeprom.items()) {
        const std::string& key = item.key();
        int slot = -1;
        if (!key.empty() && key.size() <= 3 &&
            key.find_first_not_of("0123456789") == std::string::npos)
            slot = std::stoi(key);
        if (slot < 0 || slot >= model.slotCount)
            refuse(where, "slot \"" + key + "\" is not a slot number from 0 to " +
                              std::to_string(model.slotCount - 1) + " of the " + model.name);
        if (!item.value().is_string()) refuse(where + "." + key, "must be a text");
        const std::string text = item.value().get<std::string>();
        if (text.size() > 15) refuse(where + "." + key, "holds at most 15 bytes");
        slots[slot] = text;
    }
    return slots;
}

// Reads "model" first, since the later checks depend on which model table matched.
UnitConfig parseUnit(const json& unit, const std::string& where) {
    if (!unit.is_object()) refuse(where, "must be an object");
    refuseUnknownKeys(unit, where,
                      {"model", "serial", "serial_hex", "pattern", "trigger_offset_us",
                       "pcb_temperature_c", "fpga_version", "high_speed", "eeprom", "faults"});
    UnitConfig parsed;

    const auto model = unit.find("model");
    if (model == unit.end()) refuse(where, "\"model\" is missing");
    if (!model->is_string()) refuse(where + ".model", "must be a text");
    parsed.legacyModel = findLegacyModel(model->get<std::string>());
    parsed.fbpModel = findFbpModel(model->get<std::string>());
    if (parsed.legacyModel == nullptr && parsed.fbpModel == nullptr)
        refuse(where + ".model", "unknown model \"" + model->get<std::string>() + "\"");
    // Keys of the legacy hardware would otherwise be taken and silently mean nothing.
    if (parsed.fbpModel != nullptr) {
        // Refused by name rather than passed as unknown keys, so the message explains that the
        // framed model lacks the hardware.
        for (const char* key : {"fpga_version", "eeprom"}) {
            if (unit.contains(key))
                refuse(where + "." + key,
                       "the " + parsed.modelName() + " has no " +
                           (std::string(key) == "eeprom" ? "information slots" : "FPGA register"));
        }
    }

    const auto serial = unit.find("serial");
    const auto serialHex = unit.find("serial_hex");
    if (serial != unit.end() && serialHex != unit.end())
        refuse(where, "\"serial\" and \"serial_hex\" cannot both be given");
    if (serial == unit.end() && serialHex == unit.end()) refuse(where, "\"serial\" is missing");
    // A legacy serial number fills one 16-byte information slot with its zero byte; a framed
    // unit sends its text in a message, so it may be long (to test hosts with long texts).
    const std::size_t longestSerial = parsed.legacyModel != nullptr ? 15 : 4096;
    // The key actually given is named in later messages, so a bad serial_hex is reported as
    // serial_hex.
    const std::string serialKey = serial != unit.end() ? "serial" : "serial_hex";
    const auto& serialValue = serial != unit.end() ? *serial : *serialHex;
    if (!serialValue.is_string()) refuse(where + "." + serialKey, "must be a text");
    if (serial != unit.end()) {
        parsed.serial = serial->get<std::string>();
    } else {
        // Bytes that JSON cannot carry as text (not UTF-8, a zero byte) are given in hex.
        const std::string hex = serialHex->get<std::string>();
        // Each pair becomes one byte: "00ff" gives two bytes, 0x00 and 0xFF. An odd count or a
        // non-hex character is refused before stoi ever runs.
        if (hex.size() % 2 != 0 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            refuse(where + ".serial_hex", "must be pairs of hex digits");
        for (std::size_t i = 0; i < hex.size(); i += 2)
            parsed.serial += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    // The length is checked after decoding, so for serial_hex the limit counts bytes rather than
    // digits: 30 hex digits make 15 bytes, which a legacy model still accepts.
    if (parsed.serial.empty() || parsed.serial.size() > longestSerial)
        refuse(where + "." + serialKey,
               "must be a text of 1 to " + std::to_string(longestSerial) + " bytes");

    if (auto it = unit.find("pattern"); it != unit.end()) {
        // A value that is not a string matches none of the comparisons and is refused like an
        // unknown name.
        if (*it == "lines")
            parsed.pattern = SpectrumPattern::Lines;
        else if (*it == "ramp")
            parsed.pattern = SpectrumPattern::Ramp;
        else if (*it == "ramp16")
            parsed.pattern = SpectrumPattern::Ramp16;
        else
            refuse(where + ".pattern", "must be \"lines\", \"ramp\" or \"ramp16\"");
    }
    if (auto it = unit.find("trigger_offset_us"); it != unit.end())
        parsed.triggerOffset = std::chrono::microseconds(
            nonNegativeInteger(*it, where + ".trigger_offset_us", 86'400'000'000ULL));
    if (auto it = unit.find("pcb_temperature_c"); it != unit.end()) {
        if (!it->is_number()) refuse(where + ".pcb_temperature_c", "must be a number");
        parsed.pcbTemperatureC = it->get<double>();
        // The board reports it in steps of 0.003906 degrees as a signed 16-bit count.
        if (parsed.pcbTemperatureC < -127.0 || parsed.pcbTemperatureC > 127.0)
            refuse(where + ".pcb_temperature_c", "must lie between -127 and 127");
    }
    if (auto it = unit.find("fpga_version"); it != unit.end())
        parsed.fpgaVersion =
            static_cast<std::uint16_t>(nonNegativeInteger(*it, where + ".fpga_version", 0xFFFF));
    if (auto it = unit.find("high_speed"); it != unit.end()) {
        if (!it->is_boolean()) refuse(where + ".high_speed", "must be true or false");
        parsed.highSpeed = it->get<bool>();
    }
    // legacyModel is never null here: a framed model has already refused "eeprom", and a unit
    // matching neither model table was refused earlier.
    if (auto it = unit.find("eeprom"); it != unit.end())
        parsed.eeprom = parseEeprom(*it, where + ".eeprom", *parsed.legacyModel);
    // Faults are parsed last, so parseFaults sees the resolved model and its name.
    if (auto it = unit.find("faults"); it != unit.end())
        parsed.faults = parseFaults(*it, where + ".faults", parsed);
    return parsed;
}

}  // namespace

// Keys left out keep the BenchConfig defaults, and a missing "devices" leaves no units.
BenchConfig parseBench(const std::string& jsonText) {
    json bench;
    try {
        bench = json::parse(jsonText);
    } catch (const json::exception& error) {
        // Syntax errors and numbers beyond a double's range alike.
        throw BenchError(std::string("not valid JSON: ") + error.what());
    }
    if (!bench.is_object()) throw BenchError("the bench must be a JSON object");
    refuseUnknownKeys(bench, "bench", {"timing", "trigger", "devices"});

    BenchConfig parsed;
    if (auto it = bench.find("timing"); it != bench.end()) {
        if (*it == "realtime")
            parsed.timing = Timing::Realtime;
        else if (*it == "fast")
            parsed.timing = Timing::Fast;
        else
            refuse("timing", "must be \"realtime\" or \"fast\"");
    }
    parsed.triggerAfterArmed = parseTrigger(bench);
    if (auto it = bench.find("devices"); it != bench.end()) {
        if (!it->is_array()) refuse("devices", "must be an array");
        // Each unit's index goes into its path, so errors point to the exact entry of the array.
        for (std::size_t i = 0; i < it->size(); ++i)
            parsed.units.push_back(parseUnit((*it)[i], "devices[" + std::to_string(i) + "]"));
    }
    return parsed;
}

// Reads the whole file as bytes and hands it to parseBench. Failing to open and a read error give
// the same message; the Python simulate call adds the path in front of it.
BenchConfig readBenchFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw BenchError("the file cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) throw BenchError("the file cannot be read");
    return parseBench(text.str());
}

// Two HR2000+ units with those serial numbers and every other field left at its default. They are
// built directly, so parseUnit's checks never run on them.
BenchConfig demoBench() {
    BenchConfig bench;
    for (const char* serial : {"HR+C1834", "HR+C0732"}) {
        UnitConfig unit;
        unit.legacyModel = findLegacyModel("HR2000+");
        unit.serial = serial;
        bench.units.push_back(unit);
    }
    return bench;
}

}  // namespace spectro::sim
