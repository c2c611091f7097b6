// Saving a shot file: saveShotFile for a burst of 1000 spectra of 2068 pixels (the HR2000+'s
// frame), next to a cast of the same spectra to 16-bit counts and one write() of them into a
// file of the same folder. The folder is on a memory file system where there is one, so that the
// disk's own flush does not hide what the save costs.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ShotFile.h"
#include "bench/Benchmarks.h"
#include "bench/IterationSamples.h"

namespace spectro::bench {

namespace {

constexpr std::int32_t SAVED_SPECTRA = 1000;
constexpr std::int32_t SAVED_PIXELS = 2068;

std::filesystem::path saveFolder() {
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("quillfen-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

quillfen::SpectrometerRecord savedRecord(const std::filesystem::path& folder) {
    quillfen::SpectrometerRecord record;
    record.name = "bench";
    record.serialNumber = "HR+BENCH";
    record.spectraCount = SAVED_SPECTRA;
    record.spectrumLength = SAVED_PIXELS;
    record.dataFilePath = (folder / "bench.h5").string();
    record.spectra.resize(static_cast<std::size_t>(SAVED_SPECTRA) * SAVED_PIXELS);
    // Counts with fractions, as a decoded and gain-adjusted spectrum has them.
    for (std::size_t i = 0; i < record.spectra.size(); ++i)
        record.spectra[i] = static_cast<double>((i * 37) % 65536) + 0.25;
    record.timeDifferences.assign(SAVED_SPECTRA, 0.004);
    for (std::int32_t j = 0; j < SAVED_PIXELS; ++j) record.wavelengths.push_back(200.0 + j * 0.5);
    return record;
}

void saveShotFile(benchmark::State& state, const std::filesystem::path& folder) {
    const quillfen::SpectrometerRecord record = savedRecord(folder);
    IterationSamples samples(state, SAVED_SPECTRA);
    for (auto _ : state) {
        const std::int64_t begin = steadyNanoseconds();
        const bool saved = quillfen::saveShotFile(record);
        samples.add(steadyNanoseconds() - begin);
        // The next save must not find the file and keep it as a backup.
        std::filesystem::remove(record.dataFilePath);
        if (!saved) {
            state.SkipWithError("the shot file was not saved");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SAVED_SPECTRA);
}

// The least a save must do: each value cast to 16 bits (they are all in range here) and one
// write() of the counts.
void writeCounts(benchmark::State& state, const std::filesystem::path& folder) {
    const quillfen::SpectrometerRecord record = savedRecord(folder);
    std::vector<std::uint16_t> counts(record.spectra.size());
    const std::string path = (folder / "counts.bin").string();
    const auto bytes = static_cast<ssize_t>(counts.size() * sizeof(std::uint16_t));
    IterationSamples samples(state, SAVED_SPECTRA);
    for (auto _ : state) {
        const std::int64_t begin = steadyNanoseconds();
        for (std::size_t i = 0; i < counts.size(); ++i)
            counts[i] = static_cast<std::uint16_t>(record.spectra[i]);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = file >= 0 && write(file, counts.data(), bytes) == bytes;
        if (file >= 0) close(file);
        samples.add(steadyNanoseconds() - begin);
        std::filesystem::remove(path);
        if (!written) {
            state.SkipWithError("the counts were not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SAVED_SPECTRA);
}

}  // namespace

void registerSaveBenchmarks(std::vector<Comparison>& comparisons) {
    static const std::filesystem::path folder = saveFolder();
    std::atexit([] { std::filesystem::remove_all(folder); });
    benchmark::RegisterBenchmark("BM_SaveShotFile", saveShotFile, folder)->UseManualTime();
    benchmark::RegisterBenchmark("BM_WriteCounts", writeCounts, folder)->UseManualTime();
    comparisons.push_back({"saveShotFile, 1000 x 2068", "BM_SaveShotFile",
                           "cast to 16 bits, one write()", "BM_WriteCounts",
                           Shown::NanosecondsPerSpectrum, 1.5});
}

}  // namespace spectro::bench
