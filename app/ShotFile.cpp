#include "app/ShotFile.h"

#include <H5Cpp.h>
#include <errno.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "BuildInfo.h"
#include "app/AppStatus.h"
#include "app/FilePlacement.h"
#include "app/StoredCounts.h"

namespace quillfen {

namespace {

// The integration time is handed to the library as a native unsigned int.
static_assert(std::is_same_v<std::uint32_t, unsigned int>);

// Files are little-endian whatever the host; on little-endian hosts this is the native double.
const H5::PredType& storedDouble() { return H5::PredType::IEEE_F64LE; }

// The innermost message of the library's error stack at the first failure since it was
// cleared: it says what really failed ("unable to open file: ... No such file or directory"),
// where the exception only names the interface function. It is taken when the failing call
// returns, because closing the half-written objects afterwards clears the stack.
std::optional<std::string> firstHdf5Reason;

herr_t takeInnermost(unsigned position, const H5E_error2_t* error, void* text) {
    if (position == 0 && error->desc != nullptr) *static_cast<std::string*>(text) = error->desc;
    return 0;
}

// The library's file driver quotes the system's message ("..., error message = 'No space left
// on device', ..."); that is the reason a user can act on.
std::string systemPartOf(const std::string& text) {
    const std::string quoted = "error message = '";
    const auto start = text.find(quoted);
    if (start == std::string::npos) return text;
    const auto from = start + quoted.size();
    const auto end = text.find('\'', from);
    return end == std::string::npos ? text : text.substr(from, end - from);
}

herr_t recordFirstFailure(hid_t stack, void*) {
    if (firstHdf5Reason) return 0;
    std::string text;
    H5Ewalk2(stack, H5E_WALK_UPWARD, takeInnermost, &text);
    firstHdf5Reason = systemPartOf(text);
    return 0;
}

std::optional<std::string> shortBuffer(const char* what, const std::vector<double>& buffer,
                                       std::size_t needed, const std::string& shape) {
    if (buffer.size() >= needed) {
        return std::nullopt;
    }
    return std::string("the ") + what + " buffer holds " + std::to_string(buffer.size()) +
           " values, " + shape + " needed";
}

// Why the record's buffers cannot be written as its counts say, or nothing. The library would
// read past a buffer that is shorter than its dataset.
std::optional<std::string> bufferFault(const SpectrometerRecord& record) {
    if (record.spectraCount < 0 || record.spectrumLength < 0) {
        return "negative buffer size (" + std::to_string(record.spectraCount) + " spectra of " +
               std::to_string(record.spectrumLength) + " pixels)";
    }
    const auto rows = static_cast<std::size_t>(record.spectraCount);
    const auto pixels = static_cast<std::size_t>(record.spectrumLength);
    if (auto fault = shortBuffer("spectra", record.spectra, rows * pixels,
                                 std::to_string(rows) + " x " + std::to_string(pixels))) {
        return fault;
    }
    if (auto fault =
            shortBuffer("wavelengths", record.wavelengths, pixels, std::to_string(pixels))) {
        return fault;
    }
    return shortBuffer("time differences", record.timeDifferences, rows, std::to_string(rows));
}

// The "Spectra" dataset, its place in the file allocated now and never filled by the library:
// the counts are converted straight into the file's image once it is complete (see
// shotFileImage), so that the library neither converts nor copies them.
H5::DataSet createSpectra(const H5::H5File& file, const SpectrometerRecord& record) {
    const hsize_t dims[2] = {static_cast<hsize_t>(record.spectraCount),
                             static_cast<hsize_t>(record.spectrumLength)};
    H5::DataSpace space(2, dims);
    H5::IntType type(H5::PredType::NATIVE_USHORT);
    type.setOrder(H5T_ORDER_LE);
    H5::DSetCreatPropList layout;
    layout.setLayout(H5D_CONTIGUOUS);
    if (H5Pset_alloc_time(layout.getId(), H5D_ALLOC_TIME_EARLY) < 0 ||
        H5Pset_fill_time(layout.getId(), H5D_FILL_TIME_NEVER) < 0)
        throw H5::PropListIException("H5Pset_alloc_time", "the spectra cannot be laid out");
    return file.createDataSet("Spectra", type, space, layout);
}

// The counts of every spectrum in the image at the dataset's place. The buffer holds at least
// as many values (bufferFault).
void fillSpectra(std::span<std::uint8_t> place, const SpectrometerRecord& record) {
    storeLittleEndianCounts(
        std::span<const double>(record.spectra.data(), place.size() / sizeof(std::uint16_t)),
        place.data());
}

void writeVector(const H5::H5File& file, const char* name, const std::vector<double>& values,
                 std::int32_t count) {
    const hsize_t dims[1] = {static_cast<hsize_t>(count)};
    H5::DataSpace space(1, dims);
    H5::DataSet dataset = file.createDataSet(name, storedDouble(), space);
    // Zero elements need no buffer: an empty vector's null address is fine.
    dataset.write(values.data(), H5::PredType::NATIVE_DOUBLE);
    dataset.flush(H5F_SCOPE_LOCAL);
    dataset.close();
}

void writeAttribute(const H5::DataSet& spectra, const char* name, const H5::DataSpace& space,
                    const H5::PredType& memoryType, const void* value) {
    H5::Attribute attribute = spectra.createAttribute(name, storedDouble(), space);
    attribute.write(memoryType, value);
    attribute.close();
}

void writeScalar(const H5::DataSet& spectra, const char* name, double value) {
    writeAttribute(spectra, name, H5::DataSpace(H5S_SCALAR), H5::PredType::NATIVE_DOUBLE, &value);
}

void writeAttributes(const H5::DataSet& spectra, const SpectrometerRecord& record) {
    const hsize_t coefficients[1] = {record.nonLinearityCalibration.size()};
    writeAttribute(spectra, "NonLinearityCalibration", H5::DataSpace(1, coefficients),
                   H5::PredType::NATIVE_DOUBLE, record.nonLinearityCalibration.data());
    writeScalar(spectra, "StrayLightConstant", record.strayLightConstant);
    // A unit without a board thermometer leaves the temperature out.
    if (!std::isnan(record.pcbTemperature)) {
        writeScalar(spectra, "PCBTemperature", record.pcbTemperature);
    }
    writeAttribute(spectra, "IntegrationTime_us", H5::DataSpace(H5S_SCALAR),
                   H5::PredType::NATIVE_UINT, &record.integrationTime_us);
    writeScalar(spectra, "SamplingFrequency", 1'000'000.0 / record.integrationTime_us);
    writeScalar(spectra, "RelativeDelayTime", static_cast<double>(record.relativeDelay_ns) / 1e9);
}

// The bytes of a file, left uninitialised until the library copies the file into them.
struct FileImage {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};

// A scalar attribute of its own stored type (little-endian, as the whole file), for the
// file's description.
void writeTyped(const H5::H5Object& object, const char* name, const H5::DataType& stored,
                const H5::DataType& inMemory, const void* value) {
    H5::Attribute attribute = object.createAttribute(name, stored, H5::DataSpace(H5S_SCALAR));
    attribute.write(inMemory, value);
}

// Whether the bytes are UTF-8 text, which a reader may decode as such.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A variable-length text attribute, as h5py reads it into a str: UTF-8 where the text is, and
// its raw bytes otherwise (a serial number a unit sent is kept as it came).
void writeText(const H5::H5Object& object, const char* name, const std::string& text) {
    H5::StrType type(H5::PredType::C_S1, H5T_VARIABLE);
    type.setCset(isUtf8(text) ? H5T_CSET_UTF8 : H5T_CSET_ASCII);
    const char* value = text.c_str();
    writeTyped(object, name, type, type, &value);
}

// The wall-clock time of a monotonic timestamp, as UTC with microseconds:
// "2026-12-13T15:30:01.123456Z".
std::string wallClockOf(std::int64_t steadyNanoseconds) {
    using namespace std::chrono;
    const auto sinceThen =
        nanoseconds(steady_clock::now().time_since_epoch().count() - steadyNanoseconds);
    const auto then = time_point_cast<microseconds>(system_clock::now() - sinceThen);
    const std::time_t seconds = system_clock::to_time_t(
        time_point_cast<system_clock::duration>(floor<std::chrono::seconds>(then)));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    const auto micros = (then - floor<std::chrono::seconds>(then)).count();
    std::snprintf(text + length, sizeof text - length, ".%06lldZ", static_cast<long long>(micros));
    return text;
}

// The rows that hold measured spectra: the frames taken have a time to their successor.
std::uint64_t spectraTaken(const SpectrometerRecord& record) {
    std::uint64_t taken = 0;
    while (taken < record.timeDifferences.size() && record.timeDifferences[taken] > 0.0) ++taken;
    return taken;
}

// What the file says about itself, after the datasets and the spectra's attributes: which unit
// took it, which shot it was and when, with which trigger and program, the detector's
// saturation, and the units of the axes. A burst that ended part-way also says how many rows
// hold measured spectra.
void writeDescription(const H5::H5File& file, const SpectrometerRecord& record) {
    const H5::Group root = file.openGroup("/");
    writeText(root, "Model", record.model);
    writeText(root, "SerialNumber", record.serialNumber);
    writeText(root, "Alias", record.name);
    const std::uint64_t shot = record.shotNumber;
    writeTyped(root, "ShotNumber", H5::PredType::STD_U64LE, H5::PredType::NATIVE_UINT64, &shot);
    if (record.firstTimestamp_ns)
        writeText(root, "AcquisitionStart", wallClockOf(*record.firstTimestamp_ns));
    const bool named = record.triggerType >= 0 &&
                       static_cast<std::size_t>(record.triggerType) < TRIGGER_TYPE_NAMES.size();
    writeText(root, "TriggerType",
              named ? TRIGGER_TYPE_NAMES[static_cast<std::size_t>(record.triggerType)]
                    : std::to_string(record.triggerType));
    if (record.maximumIntensity >= 0) {
        const std::int32_t saturation = record.maximumIntensity;
        writeTyped(root, "MaximumIntensity", H5::PredType::STD_I32LE, H5::PredType::NATIVE_INT32,
                   &saturation);
    }
    writeText(root, "Software",
              std::string(program_invocation_short_name) + " " + buildinfo::release + " (commit " +
                  buildinfo::commit + ")");
    if (!record.burstComplete) {
        const std::uint64_t taken = spectraTaken(record);
        writeTyped(root, "SpectraTaken", H5::PredType::STD_U64LE, H5::PredType::NATIVE_UINT64,
                   &taken);
    }
    writeText(file.openDataSet("Wavelengths"), "units", "nm");
    writeText(file.openDataSet("TimeDifferences"), "units", "s");
}

// Room at once for everything the library writes into the image, so that it is never copied
// to grow: the intervals, the wavelengths and the library's own few kilobytes. The spectra's
// place is allocated but never written by the library, so it takes no memory there.
std::size_t writtenByTheLibrary(const SpectrometerRecord& record) {
    const auto rows = static_cast<std::size_t>(std::max(record.spectraCount, 0));
    const auto pixels = static_cast<std::size_t>(std::max(record.spectrumLength, 0));
    return (rows + pixels) * sizeof(double) + (64 << 10);
}

// The whole file, built in memory by the library and handed over as bytes: the library never
// touches the disk, so a full disk is a failed write of our own, with the system's reason, and
// never a half-closed handle of the library (whose destructors then complain, and whose exit
// handler loops over it).
FileImage shotFileImage(const SpectrometerRecord& record, const std::string& name) {
    H5::FileAccPropList access;
    access.setCore(writtenByTheLibrary(record), false);  // no file behind it
    H5::H5File file(name, H5F_ACC_TRUNC, H5::FileCreatPropList::DEFAULT, access);
    H5::DataSet spectra = createSpectra(file, record);
    writeVector(file, "Wavelengths", record.wavelengths, record.spectrumLength);
    writeVector(file, "TimeDifferences", record.timeDifferences, record.spectraCount);
    writeAttributes(spectra, record);
    writeDescription(file, record);
    file.flush(H5F_SCOPE_LOCAL);
    const ssize_t size = H5Fget_file_image(file.getId(), nullptr, 0);
    if (size < 0) throw H5::FileIException("H5Fget_file_image", "the file image has no size");
    FileImage image{std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size)),
                    static_cast<std::size_t>(size)};
    if (H5Fget_file_image(file.getId(), image.bytes.get(), image.size) != size)
        throw H5::FileIException("H5Fget_file_image", "the file image could not be copied");
    const std::size_t spectraBytes = static_cast<std::size_t>(record.spectraCount) *
                                     static_cast<std::size_t>(record.spectrumLength) *
                                     sizeof(std::uint16_t);
    if (spectraBytes > 0) {
        const haddr_t offset = H5Dget_offset(spectra.getId());
        if (offset == HADDR_UNDEF || offset > image.size || image.size - offset < spectraBytes)
            throw H5::DataSetIException("H5Dget_offset", "the spectra have no place in the file");
        fillSpectra(std::span<std::uint8_t>(image.bytes.get() + offset, spectraBytes), record);
    }
    spectra.close();
    file.close();
    return image;
}

// Puts the file at `path` through a temporary file, never over an existing one. Returns the
// reason of a failure, or nothing; `backup` receives the name an existing file was given.
std::optional<std::string> placeShotFile(const FileImage& image, const std::string& path,
                                         std::optional<std::string>& backup) {
    try {
        const std::string_view bytes = image.view();
        backup = placeFile(path, Existing::KeepBackup,
                           [&](const std::string& temporary) { writeWholeFile(temporary, bytes); });
        return std::nullopt;
    } catch (const PlacementError& e) {
        return std::string(e.what());
    }
}

// Where a shot file that cannot be written where it belongs is kept instead: the working
// folder, failing that the temporary folder, under its own name.
std::vector<std::string> rescuePaths(const std::string& path) {
    const std::filesystem::path name = std::filesystem::path(path).filename();
    std::vector<std::string> paths;
    std::error_code error;
    const auto temporaryFolder = std::filesystem::temp_directory_path(error);
    for (const auto& candidate : {name, error ? std::filesystem::path() : temporaryFolder / name}) {
        if (!candidate.empty() && !sameFile(candidate.string(), path))
            paths.push_back(candidate.string());
    }
    return paths;
}

void reportKeptBackup(const SpectrometerRecord& record, const std::string& path,
                      const std::string& backup) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    std::cout << "Existing file " << path << " of spectrometer " << record.name << " kept as "
              << backup << std::endl;
    emitStatus(AppStatus().message(STATUS_WARNING, "Existing file " + path + " kept as " + backup,
                                   record.name));
}

// A rescue copy: not tried (the burst cannot be written at all), or where it was saved.
struct Rescue {
    bool tried = false;
    std::optional<std::string> path;
};

void reportNotSaved(const SpectrometerRecord& record, const std::string& hdf5Line,
                    const std::string& reason, const Rescue& rescue) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    if (!hdf5Line.empty()) std::cout << hdf5Line << std::endl;
    std::cout << "Shot file of spectrometer " << record.name << " not saved to "
              << record.dataFilePath << ": " << reason << std::endl;
    std::string status = "Shot file not saved to " + record.dataFilePath + ": " + reason;
    if (rescue.path) {
        std::cout << "Rescue copy of spectrometer " << record.name << " saved to " << *rescue.path
                  << std::endl;
        status += "; rescue copy saved to " + *rescue.path;
    } else if (rescue.tried) {
        std::cout << "No rescue copy of spectrometer " << record.name << " could be saved."
                  << std::endl;
    }
    emitStatus(AppStatus().message(STATUS_ERROR, status, record.name));
}

}  // namespace

bool saveShotFile(const SpectrometerRecord& record) {
    H5Eset_auto2(H5E_DEFAULT, recordFirstFailure, nullptr);
    if (const auto fault = bufferFault(record)) {
        reportNotSaved(record, "", *fault, Rescue{});
        return false;
    }
    FileImage image;
    firstHdf5Reason.reset();
    try {
        image = shotFileImage(record, record.dataFilePath);
    } catch (const H5::Exception& e) {
        const std::string reason =
            firstHdf5Reason && !firstHdf5Reason->empty() ? *firstHdf5Reason : e.getDetailMsg();
        reportNotSaved(record,
                       "HDF5 exeption for spectrometer " + record.name + ": " + e.getDetailMsg() +
                           " (in " + e.getFuncName() + ")",
                       reason, Rescue{});
        return false;
    }
    std::optional<std::string> backup;
    const auto reason = placeShotFile(image, record.dataFilePath, backup);
    if (!reason) {
        if (backup) reportKeptBackup(record, record.dataFilePath, *backup);
        return true;
    }
    Rescue rescue{true, std::nullopt};
    for (const auto& candidate : rescuePaths(record.dataFilePath)) {
        std::optional<std::string> rescueBackup;
        if (!placeShotFile(image, candidate, rescueBackup)) {
            if (rescueBackup) reportKeptBackup(record, candidate, *rescueBackup);
            rescue.path = candidate;
            break;
        }
    }
    reportNotSaved(record, "", *reason, rescue);
    return false;
}

}  // namespace quillfen
