// The configuration reader on any file contents. The reader never fails the run: whatever the
// file holds, it reports and returns a list, so every exception that leaves it is a finding.
// The records are then rendered as the corrected configuration, as the program does with -o.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "app/Configuration.h"

namespace {

std::string inputPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silenceStandardStreams();
    char folder[] = "/tmp/quillfen-fuzz-configuration-XXXXXX";
    if (mkdtemp(folder) == nullptr) fuzzing::finding("cannot make a scratch folder");
    inputPath = std::string(folder) + "/configuration.json";
    // The folder goes when the fuzzer ends.
    static const std::string scratch = folder;
    std::atexit([] {
        std::remove(inputPath.c_str());
        rmdir(scratch.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::Bytes input = fuzzing::exactCopy(data, size);
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (file == nullptr) fuzzing::finding("cannot write the input file");
    if (!input.empty() && std::fwrite(input.data(), 1, input.size(), file) != input.size())
        fuzzing::finding("cannot write the input file");
    std::fclose(file);

    const auto records = quillfen::readConfiguration(inputPath);
    // No path: only rendered, as for the usage text and before -o writes it.
    quillfen::writeConfiguration("", records);
    return 0;
}
