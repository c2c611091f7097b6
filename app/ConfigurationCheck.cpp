/*
 * Checks a JSON configuration for a given shot number against the attached units and collects one
 * finding per line, printing nothing. checkConfiguration parses the file, checks each entry's
 * keys, lets readConfigurationEntry read the entry, and turns that reading's skip reasons and
 * trigger-type flag into findings. Each record the reading yields is checked against the attached
 * units, gets {shot} expanded in its data file path, and has that path checked on disk and against
 * earlier records. Every helper appends to the one findings vector, and each line is prefixed with
 * the entry's label.
 */
#include "app/ConfigurationCheck.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/Configuration.h"
#include "app/FilePlacement.h"
#include "app/FormatNamed.h"

namespace quillfen {

namespace {

using nlohmann::json;

// Goes through unsigned char, so bytes above 0x7F never reach tolower as negative values.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The edits that turn one text into the other (insertions, deletions, replacements), without
// regard to case.
std::size_t editDistance(const std::string& first, const std::string& second) {
    // One-row Levenshtein distance: row[j] holds the cost of the first i letters of a against the
    // first j of b, and diagonal holds the previous row's row[j-1]. "enabeld" against "Enabled"
    // gives 2, since a swap counts as two replacements.
    const std::string a = lowerCase(first), b = lowerCase(second);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known key a misspelt one most likely meant: a third of its letters at most are off.
std::optional<std::string> nearestKey(const std::string& key) {
    std::optional<std::string> nearest;
    // Only a distance below this counts, so at most key.size()/3 edits are allowed: a 7-letter key
    // allows 2, and a 2-letter key allows just a case difference. Ties keep the key listed first.
    std::size_t best = key.size() / 3 + 1;
    for (const char* known : CONFIGURATION_KEYS) {
        const std::size_t distance = editDistance(key, known);
        if (distance < best) {
            best = distance;
            nearest = known;
        }
    }
    return nearest;
}

void checkKeys(const json& entry, const std::string& where, std::vector<std::string>& findings) {
    for (const auto& item : entry.items()) {
        const std::string& key = item.key();
        // Matching here is exact. A key differing only in case has distance 0 to its known form,
        // so that form is suggested.
        if (std::find_if(CONFIGURATION_KEYS.begin(), CONFIGURATION_KEYS.end(),
                         [&](const char* known) { return key == known; }) !=
            CONFIGURATION_KEYS.end())
            continue;
        if (const auto nearest = nearestKey(key))
            findings.push_back(where + key + ": did you mean " + *nearest + "?");
        else
            findings.push_back(where + key + ": not a key the program knows; it is ignored");
    }
}

void checkTriggerType(const json& entry, const std::string& where,
                      std::vector<std::string>& findings) {
    const std::string written = entry.at("TriggerType").get<std::string>();
    // A name equal to a known one apart from case is reported as a case difference, and anything
    // else as unknown; both messages name TRIGGER_TYPE_NAMES[0] as the fallback.
    for (const char* name : TRIGGER_TYPE_NAMES) {
        if (lowerCase(written) == lowerCase(name)) {
            findings.push_back(where + "TriggerType \"" + written + "\" differs in case from " +
                               name + "; the program would use " + TRIGGER_TYPE_NAMES[0]);
            return;
        }
    }
    findings.push_back(where + "TriggerType \"" + written +
                       "\" is not a trigger type; the program would use " + TRIGGER_TYPE_NAMES[0]);
}

void checkUnit(const SpectrometerRecord& record, const std::string& where,
               const std::vector<AttachedUnit>& attached, std::vector<std::string>& findings) {
    const auto unit = std::find_if(attached.begin(), attached.end(), [&](const AttachedUnit& u) {
        return u.serialNumber == record.serialNumber;
    });
    if (unit == attached.end()) {
        findings.push_back(where + "no attached unit has serial number " + record.serialNumber);
        return;
    }
    const std::uint32_t wanted = record.integrationTime_us;
    // Wanting 5 from a unit that takes 10 to 60000 gives 10 and a finding; a time inside the range
    // gives none.
    const std::uint32_t taken =
        std::clamp(wanted, unit->minimumIntegrationTime_us, unit->maximumIntegrationTime_us);
    if (taken != wanted)
        findings.push_back(where + "IntegrationTime_us " + std::to_string(wanted) +
                           " would become " + std::to_string(taken) + " (the unit takes " +
                           std::to_string(unit->minimumIntegrationTime_us) + " to " +
                           std::to_string(unit->maximumIntegrationTime_us) + ")");
}

void checkDataFile(const std::string& path, const std::string& where,
                   std::vector<std::string>& findings) {
    // A folder or name problem is reported alone; only a placeable path is checked for an existing
    // file.
    if (const auto problem = dataFileProblem(path)) {
        findings.push_back(where + (problem->inFolder ? "data folder " : "data file ") +
                           problem->place + ": " + problem->reason);
        return;
    }
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored))
        findings.push_back(where + "data file " + path +
                           " exists already; the shot would keep it as a numbered backup");
}

}  // namespace

std::vector<std::string> checkConfiguration(const std::string& path, std::int32_t shotNumber,
                                            const std::vector<AttachedUnit>& attached) {
    std::vector<std::string> findings;
    // Read as the program reads it.
    std::error_code ignored;
    std::ifstream file;
    // A directory is never opened, so it ends in the cannot-be-read finding like a missing file.
    if (!std::filesystem::is_directory(path, ignored)) file.open(path, std::ios::binary);
    if (!file.is_open()) return {path + ": cannot be read; the program would find no entry"};
    json root;
    try {
        // Comments are not ignored, so a commented file is invalid JSON and ends the check with
        // that one finding.
        root = json::parse(file, nullptr, true, false);
    } catch (const json::exception& e) {
        return {path + ": not valid JSON (" + e.what() + "); the program would find no entry"};
    }
    if (!root.is_array())
        findings.push_back(std::string("the configuration is ") + root.type_name() +
                           ", not a list of entries");

    std::vector<SpectrometerRecord> used;
    std::size_t disabled = 0;
    // size() also counts an object's members, or a scalar as 1, so readConfigurationEntry sees
    // every index; checkKeys only sees array entries that are objects.
    for (std::size_t i = 0; i < root.size(); ++i) {
        const std::string entryName = "#" + std::to_string(i) + ": ";
        if (root.is_array() && root[i].is_object()) checkKeys(root[i], entryName, findings);
        EntryReading reading = readConfigurationEntry(root, i);
        if (reading.unsupportedTriggerType) checkTriggerType(root[i], entryName, findings);
        if (reading.skipped == EntryReading::Skip::Disabled) ++disabled;
        if (reading.skipped == EntryReading::Skip::NoSerialNumber)
            findings.push_back(entryName + "skipped: it has no SerialNumber");
        if (reading.skipped == EntryReading::Skip::Unreadable)
            findings.push_back(entryName + "skipped: " + reading.reason);
        if (!reading.record) continue;

        SpectrometerRecord& record = *reading.record;
        const std::string where = "#" + std::to_string(i) + " (" + record.name + "): ";
        checkUnit(record, where, attached, findings);
        // Expanded as the shot would write it, so the checks below see the final name.
        record.dataFilePath =
            formatNamed(record.dataFilePath,
                        {FormatArg::ofULong("shot", static_cast<std::uint32_t>(shotNumber))});
        checkDataFile(record.dataFilePath, where, findings);
        // The first earlier match is reported and the search stops: a path shared by three entries
        // gives two findings.
        for (const SpectrometerRecord& earlier : used) {
            if (!sameFile(earlier.dataFilePath, record.dataFilePath)) continue;
            findings.push_back(where + "data file " + record.dataFilePath + " is also the one of " +
                               earlier.name);
            break;
        }
        used.push_back(std::move(record));
    }
    // Disabled entries are counted above but reported only here.
    if (used.empty())
        findings.push_back(std::string("no entry would be used") +
                           (disabled > 0 ? " (" + std::to_string(disabled) + " disabled)" : "") +
                           ": the program would take every attached unit with default settings");
    return findings;
}

}  // namespace quillfen
