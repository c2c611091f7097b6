// The simulator's bench reader on any text. It refuses what is not a valid bench with
// BenchError and nothing else; a bench it accepts must hold what its description promises.

#include <string>

#include "FuzzSupport.h"
#include "sim/BenchConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::Bytes input = fuzzing::exactCopy(data, size);
    const std::string text(input.begin(), input.end());
    try {
        const spectro::sim::BenchConfig bench = spectro::sim::parseBench(text);
        for (const auto& unit : bench.units) {
            if ((unit.legacyModel == nullptr) == (unit.fbpModel == nullptr))
                fuzzing::finding("a unit of no model or of two");
            const std::size_t longest = unit.legacyModel != nullptr ? 15 : 4096;
            if (unit.serial.empty() || unit.serial.size() > longest)
                fuzzing::finding("a serial number of a length the unit cannot hold");
        }
    } catch (const spectro::sim::BenchError&) {
    }
    return 0;
}
