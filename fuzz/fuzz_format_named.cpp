// formatNamed on any pattern, with the shot number as the program passes it (unsigned long
// "shot") and one argument of every other kind. The input is the pattern up to its first NUL
// byte, then the values of the arguments. A pattern without braces must come back unchanged.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/FormatNamed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::Bytes input = fuzzing::exactCopy(data, size);
    const auto end = std::find(input.begin(), input.end(), std::uint8_t{0});
    const std::string pattern(input.begin(), end);
    const std::size_t valuesAt = end == input.end() ? input.size() : pattern.size() + 1;
    FuzzedDataProvider provider(input.data() + valuesAt, input.size() - valuesAt);
    using quillfen::FormatArg;
    std::vector<FormatArg> arguments;
    arguments.push_back(FormatArg::ofULong("shot", provider.ConsumeIntegral<std::uint32_t>()));
    arguments.push_back(FormatArg::ofInt("count", provider.ConsumeIntegral<std::int32_t>()));
    arguments.push_back(FormatArg::ofUInt("unsigned", provider.ConsumeIntegral<std::uint32_t>()));
    arguments.push_back(FormatArg::ofLong("long", provider.ConsumeIntegral<std::int32_t>()));
    arguments.push_back(FormatArg::ofLongLong("wide", provider.ConsumeIntegral<std::int64_t>()));
    arguments.push_back(FormatArg::ofULongLong("uwide", provider.ConsumeIntegral<std::uint64_t>()));
    arguments.push_back(FormatArg::ofDouble("value", provider.ConsumeFloatingPoint<double>()));
    arguments.push_back(FormatArg::ofText("alias", provider.ConsumeRemainingBytesAsString()));

    const std::string result = quillfen::formatNamed(pattern, arguments);
    if (pattern.find_first_of("{}") == std::string::npos && result != pattern)
        fuzzing::finding("a pattern without placeholders was changed");
    return 0;
}
