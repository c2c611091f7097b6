/*
 * Checks shared by the shot tests that compare a run's console lines, statuses and stored spectra
 * against what is expected. Most return a gtest AssertionResult whose failure message names the
 * first line, row or status that differed, so a test can wrap them in EXPECT_TRUE; expectConsole
 * instead records failures itself, one per differing line. Statuses are read as tuples of code,
 * text and alias, and code 7 is treated as "File saved" throughout. The ramp checks compare stored
 * spectra against the formula in rampValue.
 */
#include "ShotChecks.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace quillfen::shots {

// Wraps every 4096 values: spectrum 1, pixel 4090 gives (7 + 4090) % 4096 = 1.
double rampValue(std::uint64_t spectrum, std::uint64_t pixel) {
    return static_cast<double>((7 * spectrum + pixel) % 4096);
}

::testing::AssertionResult holdsRampRows(const StoredValues& spectra, std::uint64_t firstSpectrum,
                                         std::uint64_t keptRows) {
    // Row k of the array is compared with spectrum firstSpectrum + k, so a file whose first row is
    // spectrum 1 is checked with firstSpectrum 1; rows from keptRows on must be all zero.
    if (spectra.shape.size() != 2) {
        return ::testing::AssertionFailure() << "\"Spectra\" has rank " << spectra.shape.size();
    }
    const std::uint64_t rows = spectra.shape[0];
    const std::uint64_t pixels = spectra.shape[1];
    for (std::uint64_t row = 0; row < rows; ++row) {
        for (std::uint64_t pixel = 0; pixel < pixels; ++pixel) {
            const double expected = row < keptRows ? rampValue(firstSpectrum + row, pixel) : 0.0;
            const double actual = spectra.values[row * pixels + pixel];
            // Exact comparison is enough because both sides are whole numbers below 4096.
            if (actual != expected) {
                return ::testing::AssertionFailure()
                       << "row " << row << ", pixel " << pixel << " holds " << actual
                       << " instead of " << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult containsInOrder(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& expected) {
    auto line = lines.begin();
    // Greedy subsequence match: each wanted line is taken at its earliest place after the previous
    // match, so other lines may come between, and a line wanted twice needs two matching lines.
    for (const std::string& wanted : expected) {
        while (line != lines.end() && *line != wanted) ++line;
        if (line == lines.end()) {
            std::ostringstream all;
            for (const std::string& l : lines) all << "\n  " << l;
            return ::testing::AssertionFailure()
                   << "missing, or out of order: \"" << wanted << "\"; the lines are:" << all.str();
        }
        ++line;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult savedOncePerUnitAfterItsOwnLines(
    const Shot& shot, const std::vector<std::string>& aliases) {
    constexpr int FILE_SAVED = 7;
    const auto& statuses = shot.statuses;
    std::vector<std::string> saved;
    for (const Status& status : statuses)
        if (std::get<0>(status) == FILE_SAVED) saved.push_back(std::get<2>(status));
    std::vector<std::string> sortedSaved = saved;
    std::vector<std::string> sortedAliases = aliases;
    std::sort(sortedSaved.begin(), sortedSaved.end());
    std::sort(sortedAliases.begin(), sortedAliases.end());
    // Comparing the sorted lists demands exactly one "File saved" per alias: a missing, an extra
    // or a repeated save fails.
    if (sortedSaved != sortedAliases) {
        std::ostringstream got;
        for (const std::string& alias : saved) got << " \"" << alias << "\"";
        return ::testing::AssertionFailure() << "\"File saved\" lines for:" << got.str();
    }
    // Yields statuses.size() when nothing matches, so a missing "Finished" never fails the upper
    // bound, while a missing "Saving." makes every save fail.
    const auto position = [&](auto predicate) {
        return std::find_if(statuses.begin(), statuses.end(), predicate) - statuses.begin();
    };
    const auto savingAt =
        position([](const Status& status) { return std::get<1>(status) == "Saving."; });
    const auto finishedAt =
        position([](const Status& status) { return std::get<1>(status) == "Finished"; });
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        if (std::get<0>(statuses[i]) != FILE_SAVED) continue;
        const std::string& alias = std::get<2>(statuses[i]);
        const auto at = static_cast<std::ptrdiff_t>(i);
        if (at < savingAt || at > finishedAt)
            return ::testing::AssertionFailure()
                   << "\"File saved\" for \"" << alias << "\" outside \"Saving.\" .. \"Finished\"";
        // Only later statuses of the same alias count; saves of other units may follow freely.
        for (std::size_t j = i + 1; j < statuses.size(); ++j) {
            if (std::get<2>(statuses[j]) == alias && std::get<0>(statuses[j]) != FILE_SAVED)
                return ::testing::AssertionFailure()
                       << "\"" << std::get<1>(statuses[j]) << "\" for \"" << alias
                       << "\" comes after its \"File saved\"";
        }
    }
    return ::testing::AssertionSuccess();
}

// Removes the "File saved" statuses, whose order between units is not fixed.
std::vector<Status> statusesWithoutSaved(const Shot& shot) {
    std::vector<Status> rest;
    for (const Status& status : shot.statuses)
        if (std::get<0>(status) != 7) rest.push_back(status);
    return rest;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // rfind from position 0 only matches at the start, so this is a prefix test; an empty
        // prefix keeps every line.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

std::optional<double> measuredNumber(const std::string& line, const Measured& shape) {
    // The line must be strictly longer than prefix plus suffix, so the number between them is
    // never empty.
    if (line.size() <= shape.prefix.size() + shape.suffix.size() ||
        line.compare(0, shape.prefix.size(), shape.prefix) != 0 ||
        line.compare(line.size() - shape.suffix.size(), shape.suffix.size(), shape.suffix) != 0) {
        return std::nullopt;
    }
    const std::string number =
        line.substr(shape.prefix.size(), line.size() - shape.prefix.size() - shape.suffix.size());
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // The whole middle must parse, so "n/a" or "12 ms" gives no number.
    if (end != number.c_str() + number.size()) return std::nullopt;
    return value;
}

void expectConsole(const std::vector<std::string>& lines,
                   const std::vector<ConsoleLine>& expected) {
    // A count mismatch is reported, but the lines both lists share are still compared one by one.
    EXPECT_EQ(lines.size(), expected.size()) << "the console has another number of lines";
    for (std::size_t i = 0; i < std::min(lines.size(), expected.size()); ++i) {
        if (const auto* exact = std::get_if<std::string>(&expected[i])) {
            EXPECT_EQ(lines[i], *exact) << "console line " << i;
            continue;
        }
        const Measured& shape = std::get<Measured>(expected[i]);
        const auto value = measuredNumber(lines[i], shape);
        if (!value) {
            ADD_FAILURE() << "console line " << i << " is \"" << lines[i] << "\", not \""
                          << shape.prefix << "<number>" << shape.suffix << "\"";
            continue;
        }
        EXPECT_GE(*value, shape.low) << "console line " << i << ": " << lines[i];
        EXPECT_LE(*value, shape.high) << "console line " << i << ": " << lines[i];
    }
}

}  // namespace quillfen::shots
