#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/SpectrometerRecord.h"

namespace quillfen {

// Number of placeholder records of discover-all mode: one per facade slot.
inline constexpr int PLACEHOLDER_COUNT = 32;

// What the program makes of one entry of the configuration.
struct EntryReading {
    enum class Skip { No, Disabled, NoSerialNumber, Unreadable };
    Skip skipped = Skip::Unreadable;
    std::string reason;                        // why it is unreadable: the reader's message
    std::optional<SpectrometerRecord> record;  // the entry as used, unless skipped
    bool unsupportedTriggerType = false;       // a TriggerType name it does not know: the default
};

// Reads entry i of the configuration's root as readConfiguration does, without printing.
EntryReading readConfigurationEntry(const nlohmann::json& root, std::size_t i);

// The keys an entry may have; any other is ignored.
inline constexpr std::array<const char*, 7> CONFIGURATION_KEYS = {
    "SerialNumber", "SpectrometerName", "IntegrationTime_us", "Spectra", "TriggerType",
    "DataFilePath", "Enabled"};

// Reads the input configuration. Never fails the run: a file that cannot be opened or parsed
// is reported and gives an empty list; a file without usable entries gives the placeholders of
// discover-all mode.
std::vector<SpectrometerRecord> readConfiguration(const std::string& path);

// Renders the records as the corrected configuration (four-space indented, returned) and, when
// a path is given and there are records, writes it there as compact JSON, replacing the file
// only once the new one is complete. A failure is reported with the path and the reason, and
// sets *written to false.
std::string writeConfiguration(const std::string& path,
                               const std::vector<SpectrometerRecord>& records,
                               bool* written = nullptr);

// Turns every '/' and '\' of a configured path into this platform's separator.
std::string toPlatformSeparators(std::string path);

}  // namespace quillfen
