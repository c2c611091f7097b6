// The command-line parser on any arguments: the input split at NUL and newline bytes, each
// piece one argument after the program name (empty ones included). What the program does with
// a parsed command line is checked as well: an option that takes an argument always has one,
// and an accepted shot number is a non-negative 32-bit value.

#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/Options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::Bytes input = fuzzing::exactCopy(data, size);
    std::vector<std::string> arguments;
    if (!input.empty()) {
        std::string current;
        for (const std::uint8_t byte : input) {
            if (byte == '\0' || byte == '\n') {
                arguments.push_back(current);
                current.clear();
            } else {
                current.push_back(static_cast<char>(byte));
            }
        }
        arguments.push_back(current);
    }

    std::ostringstream messages;
    const auto commandLine = quillfen::parseCommandLine(arguments, messages);
    if (!commandLine) return 0;

    for (const auto& option : quillfen::OPTIONS) {
        if (option.check == quillfen::ArgumentCheck::None) continue;
        for (const auto& occurrence : (*commandLine)[option.index]) {
            if (!occurrence.argument) fuzzing::finding("an accepted option without its argument");
            if (option.check == quillfen::ArgumentCheck::NonEmpty && occurrence.argument->empty())
                fuzzing::finding("an empty argument passed the non-empty check");
            if (option.check == quillfen::ArgumentCheck::NonNegativeInteger &&
                quillfen::shotNumberOf(*occurrence.argument) < 0)
                fuzzing::finding("an accepted shot number is negative");
        }
    }
    if (!(*commandLine)[quillfen::HELP].empty()) {
        const std::string usage = quillfen::usageText(arguments.empty() ? "" : arguments.front());
        if (usage.empty()) fuzzing::finding("no usage text");
    }
    return 0;
}
