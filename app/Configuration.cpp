/*
 * Reads the JSON input configuration into spectrometer records and writes the corrected
 * configuration back out. Each array entry is read on its own by readEntry, which throws on any
 * malformed value; readConfigurationEntry turns that into an Unreadable reading, so one bad entry
 * never stops the others. readConfiguration opens and parses the file, prints why entries are
 * skipped, and falls back to placeholder records when no entry is used. writeConfiguration renders
 * the records back with the same keys, placing the written file through a temporary so a failure
 * leaves the old one intact.
 */
#include "app/Configuration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/AppStatus.h"
#include "app/FilePlacement.h"

namespace quillfen {

namespace {

using nlohmann::json;

constexpr std::uint32_t DEFAULT_INTEGRATION_TIME_US = 2000;
constexpr std::int32_t DEFAULT_SPECTRA = 2;

// The message names the key, the expected kind and the JSON type actually found, for example
// "\"Spectra\" must be a number, but is string".
std::runtime_error wrongType(const char* key, const char* wanted, const json& value) {
    return std::runtime_error(std::string("\"") + key + "\" must be " + wanted + ", but is " +
                              value.type_name());
}

// A missing key gives the fallback; a key present with a non-string value throws rather than being
// coerced.
std::string readString(const json& entry, const char* key, const std::string& fallback) {
    const auto it = entry.find(key);
    if (it == entry.end()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw wrongType(key, "a string", *it);
    }
    return it->get<std::string>();
}

bool readBool(const json& entry, const char* key, bool fallback) {
    const auto it = entry.find(key);
    if (it == entry.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        throw wrongType(key, "a boolean", *it);
    }
    return it->get<bool>();
}

// A number read as a whole number: a fraction is truncated toward zero. Values outside
// [lowest, highest] are refused rather than wrapped into some unrelated setting.
std::int64_t readWholeNumber(const json& entry, const char* key, std::int64_t fallback,
                             std::int64_t lowest, std::int64_t highest) {
    const auto it = entry.find(key);
    if (it == entry.end()) {
        return fallback;
    }
    if (!it->is_number()) {
        throw wrongType(key, "a number", *it);
    }
    bool inRange = false;
    std::int64_t value = 0;
    // The library stores non-negative integers as unsigned; only the upper bound is checked,
    // because a non-negative value always meets the negative lower bounds both callers pass.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        inRange = u <= static_cast<std::uint64_t>(highest);
        value = inRange ? static_cast<std::int64_t>(u) : 0;
    } else if (it->is_number_integer()) {
        value = it->get<std::int64_t>();
        inRange = value >= lowest && value <= highest;
    } else {
        // Truncation toward zero: 2.9 reads as 2 and -1.5 as -1, before the range check.
        const double d = std::trunc(it->get<double>());
        inRange = d >= static_cast<double>(lowest) && d <= static_cast<double>(highest);
        value = inRange ? static_cast<std::int64_t>(d) : 0;
    }
    if (!inRange) {
        throw std::runtime_error(std::string("\"") + key + "\" is out of range (" + it->dump() +
                                 ")");
    }
    return value;
}

// An unknown name reads as the default, and the entry notes it (the caller tells the user).
std::int32_t readTriggerType(const json& entry, EntryReading& reading) {
    // A missing TriggerType reads as the first name, index 0; the name is matched exactly, case
    // included.
    const std::string text = readString(entry, "TriggerType", TRIGGER_TYPE_NAMES[0]);
    for (std::size_t value = 0; value < TRIGGER_TYPE_NAMES.size(); ++value) {
        if (text == TRIGGER_TYPE_NAMES[value]) {
            return static_cast<std::int32_t>(value);
        }
    }
    reading.unsupportedTriggerType = true;
    return 0;
}

// The alias as a file name in the working folder: "_", the longest shot number and ".h5" follow.
std::string defaultDataFilePattern(const std::string& alias) {
    // Holds back 14 characters of the longest allowed file name for what follows the alias.
    const std::size_t room = longestFileName(".") - 14;
    return fileNamePattern(fitFileName(alias, room)) + "_{shot}.h5";
}

// Reads one entry into `record`; the reading says whether it is used. Throws for an entry
// that cannot be read (not an object, a value of the wrong type or out of range).
void readEntry(const json& root, std::size_t i, SpectrometerRecord& record, EntryReading& reading) {
    // at() throws when the root is not an array, and the caller turns that into an Unreadable
    // entry.
    const json& entry = root.at(i);
    if (!entry.is_object()) {
        throw std::runtime_error(std::string("the entry is ") + entry.type_name() +
                                 ", not an object");
    }
    // Every value is read, and may throw, before the Enabled check, so a disabled entry with a
    // malformed value still counts as unreadable.
    record.serialNumber = readString(entry, "SerialNumber", "");
    record.name = readString(entry, "SpectrometerName", record.serialNumber);
    // A negative integration time is kept as its unsigned 32-bit value: setup then clamps it
    // to the device's maximum.
    record.integrationTime_us = static_cast<std::uint32_t>(readWholeNumber(
        entry, "IntegrationTime_us", DEFAULT_INTEGRATION_TIME_US,
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max()));
    // Negatives are let through the range check so they can be refused below with their own
    // message.
    const std::int64_t spectra =
        readWholeNumber(entry, "Spectra", DEFAULT_SPECTRA, std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int32_t>::max());
    if (spectra < 0) {
        // Cannot become a buffer size.
        throw std::runtime_error("\"Spectra\" must not be negative (" + std::to_string(spectra) +
                                 ")");
    }
    record.spectraCount = static_cast<std::int32_t>(spectra);
    record.triggerType = readTriggerType(entry, reading);
    record.dataFilePath = toPlatformSeparators(
        readString(entry, "DataFilePath", defaultDataFilePattern(record.name)));
    // Not yet matched to any facade slot.
    record.slot = SLOT_NOT_FOUND;

    if (!readBool(entry, "Enabled", true)) {
        reading.skipped = EntryReading::Skip::Disabled;
        return;
    }
    if (record.serialNumber.empty()) {
        reading.skipped = EntryReading::Skip::NoSerialNumber;
        return;
    }
    // The reading starts as Unreadable; it becomes No only once every check has passed.
    reading.skipped = EntryReading::Skip::No;
}

json toJson(const SpectrometerRecord& record) {
    json entry = json::object();
    entry["SerialNumber"] = record.serialNumber;
    entry["SpectrometerName"] = record.name;
    entry["IntegrationTime_us"] = record.integrationTime_us;
    entry["Spectra"] = record.spectraCount;
    entry["TriggerType"] = record.triggerType >= 0 && static_cast<std::size_t>(record.triggerType) <
                                                          TRIGGER_TYPE_NAMES.size()
                               ? std::string(TRIGGER_TYPE_NAMES[record.triggerType])
                               : std::to_string(record.triggerType);
    entry["DataFilePath"] = record.dataFilePath;
    return entry;
}

}  // namespace

EntryReading readConfigurationEntry(const nlohmann::json& root, std::size_t i) {
    EntryReading reading;
    SpectrometerRecord record;
    try {
        // Catches both the runtime errors of readEntry and the JSON library's exceptions.
        readEntry(root, i, record, reading);
    } catch (const std::exception& e) {
        reading.skipped = EntryReading::Skip::Unreadable;
        reading.reason = e.what();
        return reading;
    }
    // A skipped entry yields no record, even though its fields were partly read.
    if (reading.skipped == EntryReading::Skip::No) reading.record = std::move(record);
    return reading;
}

SpectrometerRecord makePlaceholderRecord() {
    SpectrometerRecord record;
    record.integrationTime_us = DEFAULT_INTEGRATION_TIME_US;
    record.spectraCount = DEFAULT_SPECTRA;
    record.triggerType = 0;
    record.slot = SLOT_PLACEHOLDER;
    return record;
}

std::string toPlatformSeparators(std::string path) {
    constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::replace_if(
        path.begin(), path.end(), [](char c) { return c == '/' || c == '\\'; }, separator);
    return path;
}

std::vector<SpectrometerRecord> readConfiguration(const std::string& path) {
    std::error_code ignored;
    std::ifstream file;
    // A directory is never opened, so it is reported like a missing file.
    if (!std::filesystem::is_directory(path, ignored)) {
        file.open(path, std::ios::binary);
    }
    if (!file.is_open()) {
        std::cout << "Unable to open configuration file." << std::endl;
        emitStatus(AppStatus().error("Unable to open configuration"));
        return {};
    }

    json root;
    try {
        // No callback, exceptions enabled, comments not allowed: a comment in the file is a parse
        // error.
        root = json::parse(file, nullptr, true, false);
    } catch (const json::parse_error& e) {
        std::cout << "message: " << e.what() << "\n"
                  << "exception id: " << e.id << "\n"
                  << "byte position of error: " << e.byte << std::endl;
        emitStatus(AppStatus().error("Configuration parsing failed"));
        // Parse failures return before the placeholder fallback: the caller gets an empty list,
        // not placeholders.
        return {};
    } catch (const json::exception& e) {
        // A number beyond a double's range is refused by the reader as out of range, not as a
        // syntax error; it must not end the program.
        std::cout << "message: " << e.what() << "\n"
                  << "exception id: " << e.id << std::endl;
        emitStatus(AppStatus().error("Configuration parsing failed"));
        return {};
    }

    // For an array this is the entry count; a null root gives 0, so no entries and the
    // placeholders; an object or a scalar gives entries whose at() throws, so each one is skipped
    // as unreadable.
    const std::size_t entryCount = root.size();
    std::vector<SpectrometerRecord> records;
    for (std::size_t i = 0; i < entryCount; ++i) {
        EntryReading reading = readConfigurationEntry(root, i);
        // No line end: whatever is printed next continues this line.
        if (reading.unsupportedTriggerType)
            std::cout << "Unsupported TriggerType value, using default, see help." << std::flush;
        switch (reading.skipped) {
            case EntryReading::Skip::No:
                records.push_back(std::move(*reading.record));
                break;
            case EntryReading::Skip::Disabled:
                break;
            case EntryReading::Skip::NoSerialNumber:
                std::cout << "Skipping spectrometer #" << i << " due to insufficient SerialNumber."
                          << std::endl;
                break;
            case EntryReading::Skip::Unreadable:
                std::cout << "Skipping spectrometer #" << i << " due to: " << reading.reason
                          << std::endl;
                break;
        }
    }

    // The count printed is of all entries in the file, not of the active ones listed below.
    std::cout << "List of active spectrometers from JSON (" << entryCount << "):" << std::endl;
    for (std::size_t k = 0; k < records.size(); ++k) {
        std::cout << " " << k << " " << records[k].serialNumber << " alias " << records[k].name
                  << std::endl;
    }

    // Also reached when every entry was skipped, not only when the array is empty.
    if (records.empty()) {
        for (int i = 0; i < PLACEHOLDER_COUNT; ++i) {
            records.push_back(makePlaceholderRecord());
        }
    }
    return records;
}

std::string writeConfiguration(const std::string& path,
                               const std::vector<SpectrometerRecord>& records, bool* written) {
    // Stays true when nothing is to be written (empty path or no records); only a placement
    // failure clears it.
    if (written != nullptr) *written = true;
    json output = json::array();
    for (const auto& record : records) {
        output.push_back(toJson(record));
    }

    if (!path.empty() && !records.empty()) {
        std::cout << "Saving output configuration JSON to " << path << std::endl;
        // Written through a temporary file: a failure leaves the previous file as it was.
        try {
            const std::string text = compactJson(output);
            // Only PlacementError is caught here; any other exception reaches the caller.
            placeFile(path, Existing::Replace,
                      [&](const std::string& temporary) { writeWholeFile(temporary, text); });
        } catch (const PlacementError& e) {
            std::cout << "Unable to write output configuration JSON file " << path << ": "
                      << e.what() << std::endl;
            emitStatus(AppStatus().error("Writing configuration failed"));
            if (written != nullptr) *written = false;
        }
    }
    // The returned text is always rendered, whether or not the file was written.
    return output.dump(4, ' ', false, json::error_handler_t::replace);
}

}  // namespace quillfen
