/*
 * Tests saveShotFile, which writes one spectrometer's burst to an HDF5 file: three root datasets,
 * root attributes that describe the unit and the shot, and burst parameters as attributes on
 * Spectra. Each test builds a record with burst(), saves it while stdout and stderr are captured,
 * and then reopens the file read-only to check types, shapes and values. The failure tests check
 * the console lines and the single JSON status line, and that an earlier file is either kept as a
 * numbered backup or left as it was. They also check that a rescue copy goes to the working folder
 * and that no ".quillfen-" temporary files remain. A full disk is produced in a child process by a
 * file size limit.
 */
#include <H5Cpp.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ShotFile.h"
#include "app/support/TempDir.h"

namespace quillfen {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Whether the save succeeded, plus all the text it wrote to each stream.
struct Saved {
    bool ok = false;
    std::string out;
    std::string err;
};

// Both captures start before the call and end after it, so messages from any stage of the save are
// caught.
Saved save(const SpectrometerRecord& record) {
    CaptureStdout();
    CaptureStderr();
    Saved saved;
    saved.ok = saveShotFile(record);
    saved.out = GetCapturedStdout();
    saved.err = GetCapturedStderr();
    return saved;
}

// Saves in a child process whose files cannot grow past `limit` bytes, like a disk that fills up
// during the save. The child works in `work` and has `temporary` as its temporary folder, where
// a rescue copy goes. It ends through the library's exit handlers, as the program does: a
// failed save must leave nothing that makes them fail.
Saved saveOnFullDisk(const SpectrometerRecord& record, rlim_t limit, const testing::TempDir& dir,
                     const std::string& work, const std::string& temporary) {
    const std::string outPath = dir.file("stdout");
    const std::string errPath = dir.file("stderr");
    std::fflush(nullptr);  // the child must not write out the parent's pending output
    const pid_t pid = fork();
    if (pid == 0) {
        // Runs only in the child; output goes to files because the parent cannot capture a child's
        // streams.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Soft and hard limits are equal, so the child cannot raise its own limit.
        const rlimit size{limit, limit};
        // Any setup failure exits with 127, which fails the parent's status check below instead of
        // passing as a failed save.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(work.c_str()) != 0 || setenv("TMPDIR", temporary.c_str(), 1) != 0 ||
            std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &size) != 0) {
            _exit(127);
        }
        const bool ok = saveShotFile(record);
        // _exit skips normal process shutdown, so the streams are flushed and the library closed
        // by hand; if closing crashed, the child would not exit normally and the parent's check
        // would fail.
        std::cout.flush();
        std::cerr.flush();
        H5close();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Status 0 means saved and 1 means a failed save; anything else, including a signal, is a test
    // failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "child status " << status;
    return Saved{WIFEXITED(status) && WEXITSTATUS(status) == 0, testing::readFile(outPath),
                 testing::readFile(errPath)};
}

// Three spectra of four pixels whose values reach both ends of the stored 16-bit range.
SpectrometerRecord burst(const std::string& path) {
    SpectrometerRecord record;
    record.name = "Halpha";
    record.dataFilePath = path;
    // Three time differences and four wavelengths match the count and length, which the save
    // checks against the buffer sizes.
    record.spectraCount = 3;
    record.spectrumLength = 4;
    record.spectra = {0, 1, 2, 255, 256, 4095, 12345, 32767, 32768, 65533, 65534, 65535};
    record.timeDifferences = {0.3125, 0.004, 0.0041};
    record.wavelengths = {653.5, 655.25, 657.0, 658.75};
    record.testSpectrum = {9, 9, 9, 9};
    record.nonLinearityCalibration = {0.9, 1e-5, -2e-9, 3e-13, -4e-17, 5e-21, -6e-25, 7e-29};
    record.strayLightConstant = 12.5;
    record.pcbTemperature = 36.5;
    // 4000 µs gives a SamplingFrequency of 1e6 / 4000 = 250.
    record.integrationTime_us = 4000;
    // Stored as RelativeDelayTime in seconds: -250,000,000 ns becomes -0.25.
    record.relativeDelay_ns = -250'000'000;
    record.firstTimestamp_ns = 123;
    record.model = "HR2000PLUS";
    record.serialNumber = "HR+C1834";
    record.maximumIntensity = 16383;
    record.shotNumber = 1000;
    // A complete burst writes no SpectraTaken attribute; the layout test's list of root attribute
    // names leaves it out.
    record.burstComplete = true;
    return record;
}

// Dimension sizes of a dataset or attribute; a scalar has rank 0 and gives an empty vector.
std::vector<hsize_t> shape(const H5::AbstractDs& object) {
    const H5::DataSpace space = object.getSpace();
    std::vector<hsize_t> dims(static_cast<std::size_t>(space.getSimpleExtentNdims()));
    space.getSimpleExtentDims(dims.data());
    return dims;
}

std::vector<double> doubles(const H5::DataSet& dataset) {
    // The stored type must be little-endian 64-bit float; the read then converts to native double.
    EXPECT_EQ(dataset.getDataType(), H5::PredType::IEEE_F64LE);
    std::vector<double> values(
        static_cast<std::size_t>(dataset.getSpace().getSimpleExtentNpoints()));
    dataset.read(values.data(), H5::PredType::NATIVE_DOUBLE);
    return values;
}

std::vector<std::string> rootNames(const H5::H5File& file) {
    std::vector<std::string> names;
    for (hsize_t i = 0; i < file.getNumObjs(); ++i) {
        // Every root object must be a dataset, so the file holds no groups.
        names.push_back(file.getObjnameByIdx(i));
        EXPECT_EQ(file.childObjType(i), H5O_TYPE_DATASET) << names.back();
    }
    return names;
}

std::vector<std::string> attributeNames(const H5::H5Object& object) {
    std::vector<std::string> names;
    for (int i = 0; i < object.getNumAttrs(); ++i) {
        names.push_back(object.openAttribute(static_cast<unsigned>(i)).getName());
    }
    return names;
}

// Reads one attribute of Spectra, which must be a scalar little-endian 64-bit float.
double scalar(const H5::DataSet& spectra, const char* name) {
    const H5::Attribute attribute = spectra.openAttribute(name);
    EXPECT_EQ(attribute.getDataType(), H5::PredType::IEEE_F64LE) << name;
    EXPECT_EQ(attribute.getSpace().getSimpleExtentType(), H5S_SCALAR) << name;
    double value = 0.0;
    attribute.read(H5::PredType::NATIVE_DOUBLE, &value);
    return value;
}

class ShotFile : public ::testing::Test {
  protected:
    testing::TempDir dir;
    // A fresh TempDir for each test; this path does not exist until a save creates it.
    const std::string path = dir.file("Halpha_1000.h5");
};

TEST_F(ShotFile, APartWayBurstSaysHowManyRowsHoldMeasuredSpectra) {
    SpectrometerRecord record = burst(path);
    record.burstComplete = false;
    // With the last frame missing, the stored count below is 2 while the dataset still has 3 rows.
    record.timeDifferences = {0.3125, 0.004, 0.0};  // the third frame never came
    ASSERT_TRUE(save(record).ok);

    const H5::H5File file(path, H5F_ACC_RDONLY);
    const H5::Attribute taken = file.openGroup("/").openAttribute("SpectraTaken");
    EXPECT_EQ(taken.getDataType(), H5::PredType::STD_U64LE);
    std::uint64_t value = 0;
    taken.read(H5::PredType::NATIVE_UINT64, &value);
    EXPECT_EQ(value, 2u);
}

TEST_F(ShotFile, HoldsTheBurstItsAxesAndItsParameters) {
    const SpectrometerRecord record = burst(path);
    const Saved saved = save(record);
    ASSERT_TRUE(saved.ok) << saved.out;
    // A first save to a free path prints nothing and emits no status line.
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(saved.err, "");

    const H5::H5File file(path, H5F_ACC_RDONLY);
    // Root datasets are expected in name order.
    EXPECT_THAT(rootNames(file), ElementsAre("Spectra", "TimeDifferences", "Wavelengths"));
    // The file's description follows the specified layout (tested with h5py in the shots).
    EXPECT_THAT(
        attributeNames(file.openGroup("/")),
        UnorderedElementsAre("Model", "SerialNumber", "Alias", "ShotNumber", "AcquisitionStart",
                             "TriggerType", "MaximumIntensity", "Software"));

    const H5::DataSet spectra = file.openDataSet("Spectra");
    // Unsigned 16-bit storage returns 0 through 65535 unchanged.
    EXPECT_EQ(spectra.getDataType(), H5::PredType::STD_U16LE);
    EXPECT_THAT(shape(spectra), ElementsAre(3u, 4u));
    std::vector<std::uint16_t> counts(12);
    spectra.read(counts.data(), H5::PredType::NATIVE_UINT16);
    EXPECT_THAT(counts, ElementsAreArray(std::vector<std::uint16_t>(record.spectra.begin(),
                                                                    record.spectra.end())));

    const H5::DataSet wavelengths = file.openDataSet("Wavelengths");
    EXPECT_THAT(shape(wavelengths), ElementsAre(4u));
    EXPECT_EQ(doubles(wavelengths), record.wavelengths);
    const H5::DataSet timeDifferences = file.openDataSet("TimeDifferences");
    EXPECT_THAT(shape(timeDifferences), ElementsAre(3u));
    EXPECT_EQ(doubles(timeDifferences), record.timeDifferences);
    EXPECT_THAT(attributeNames(wavelengths), ElementsAre("units"));
    EXPECT_THAT(attributeNames(timeDifferences), ElementsAre("units"));

    // Default properties keep no creation order, so the attributes are checked as a set.
    EXPECT_THAT(
        attributeNames(spectra),
        UnorderedElementsAre("NonLinearityCalibration", "StrayLightConstant", "PCBTemperature",
                             "IntegrationTime_us", "SamplingFrequency", "RelativeDelayTime"));
    const H5::Attribute calibration = spectra.openAttribute("NonLinearityCalibration");
    EXPECT_EQ(calibration.getDataType(), H5::PredType::IEEE_F64LE);
    EXPECT_THAT(shape(calibration), ElementsAre(8u));
    std::vector<double> coefficients(8);
    calibration.read(H5::PredType::NATIVE_DOUBLE, coefficients.data());
    EXPECT_THAT(coefficients, ElementsAreArray(record.nonLinearityCalibration));
    EXPECT_EQ(scalar(spectra, "StrayLightConstant"), 12.5);
    EXPECT_EQ(scalar(spectra, "PCBTemperature"), 36.5);
    EXPECT_EQ(scalar(spectra, "IntegrationTime_us"), 4000.0);
    // 1e6 / 4000 µs = 250.
    EXPECT_EQ(scalar(spectra, "SamplingFrequency"), 250.0);
    EXPECT_EQ(scalar(spectra, "RelativeDelayTime"), -0.25);
}

TEST_F(ShotFile, ZeroSpectraGiveEmptyRows) {
    SpectrometerRecord record = burst(path);
    // The row count becomes 0 but the 4-pixel width stays, so Spectra has shape 0 × 4 and the
    // wavelengths are still written in full.
    record.spectraCount = 0;
    record.spectra.clear();
    record.timeDifferences.clear();
    ASSERT_TRUE(save(record).ok);

    const H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_THAT(shape(file.openDataSet("Spectra")), ElementsAre(0u, 4u));
    EXPECT_THAT(doubles(file.openDataSet("TimeDifferences")), IsEmpty());
    EXPECT_EQ(doubles(file.openDataSet("Wavelengths")), record.wavelengths);
}

// Reads every stored count of Spectra as one flat vector, whatever its shape.
std::vector<std::uint16_t> storedSpectra(const std::string& path) {
    const H5::DataSet spectra = H5::H5File(path, H5F_ACC_RDONLY).openDataSet("Spectra");
    std::vector<std::uint16_t> counts(
        static_cast<std::size_t>(spectra.getSpace().getSimpleExtentNpoints()));
    spectra.read(counts.data(), H5::PredType::NATIVE_UINT16);
    return counts;
}

// The names in a folder that a save may have left behind besides the files it was asked for.
std::vector<std::string> temporaryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".quillfen-")) names.push_back(name);
    }
    return names;
}

TEST_F(ShotFile, ARepeatedShotKeepsEachEarlierFileAsANumberedBackup) {
    // The first save finds a free path; the second keeps the first as ".~1~" and the third keeps
    // the second as ".~2~".
    ASSERT_TRUE(save(burst(path)).ok);
    SpectrometerRecord second = burst(path);
    second.spectraCount = 1;
    second.spectra = {7, 8, 9, 10};
    second.timeDifferences = {0.5};
    const Saved secondSave = save(second);
    ASSERT_TRUE(secondSave.ok);
    SpectrometerRecord third = second;
    third.spectra = {1, 2, 3, 4};
    const Saved thirdSave = save(third);
    ASSERT_TRUE(thirdSave.ok);

    // The path holds the third burst, ".~1~" the first burst's 12 counts and ".~2~" the second
    // burst.
    EXPECT_THAT(storedSpectra(path), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(storedSpectra(path + ".~1~").size(), 12u);
    EXPECT_THAT(storedSpectra(path + ".~2~"), ElementsAre(7, 8, 9, 10));
    EXPECT_EQ(thirdSave.out,
              "Existing file " + path + " of spectrometer Halpha kept as " + path + ".~2~\n");
    const auto status = nlohmann::json::parse(secondSave.err);
    // Keeping a backup is reported as status 101, not the 100 used for a failed save.
    EXPECT_EQ(status["st"], 101);
    EXPECT_EQ(status["msg"], "Existing file " + path + " kept as " + path + ".~1~");
    EXPECT_EQ(status["device"], "Halpha");
    EXPECT_THAT(temporaryNames(dir.path()), IsEmpty());
}

// Where the disk fills up: the file size limit, given the size of the complete file.
struct FullDiskCase {
    const char* label;
    // Maps the size of a complete file to the byte limit for the child.
    std::function<rlim_t(std::uintmax_t)> limit;
    friend std::ostream& operator<<(std::ostream& out, const FullDiskCase& c) {
        return out << c.label;
    }
};

class ShotFileFullDisk : public ShotFile, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(ShotFileFullDisk, FailsTheSaveAndLeavesNoBrokenFileAndTheEarlierOneAsItWas) {
    const FullDiskCase& c = GetParam();
    const std::string complete = dir.file("complete.h5");
    // A complete save at another path measures the size the limit is set against.
    ASSERT_TRUE(save(burst(complete)).ok);
    // The target holds other content that a failed save must not touch.
    dir.write("Halpha_1000.h5", "the earlier shot");
    const std::filesystem::path work = dir.path() / "work";
    const std::filesystem::path temporary = dir.path() / "tmp";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(temporary);
    // The limit applies to every file the child writes, rescue copies in work and tmp included.
    const Saved saved = saveOnFullDisk(burst(path), c.limit(std::filesystem::file_size(complete)),
                                       dir, work.string(), temporary.string());

    EXPECT_FALSE(saved.ok);
    // The rescue copies meet the same full disk.
    EXPECT_EQ(saved.out, "Shot file of spectrometer Halpha not saved to " + path +
                             ": File too large\nNo rescue copy of spectrometer Halpha could be "
                             "saved.\n");
    // Only the status line: the library never held the file, so it has nothing to complain of.
    const auto status = nlohmann::json::parse(saved.err);
    // Status 100 and the reason match the first console line.
    EXPECT_EQ(status["st"], 100);
    EXPECT_EQ(status["msg"], "Shot file not saved to " + path + ": File too large");
    EXPECT_EQ(status["device"], "Halpha");
    EXPECT_EQ(testing::readFile(path), "the earlier shot");
    // No temporary name in any of the three folders, and work and tmp are empty, so the failed
    // rescue copies left no partial files.
    for (const auto& folder : {dir.path(), work, temporary}) {
        EXPECT_THAT(temporaryNames(folder), IsEmpty()) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_empty(work));
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

INSTANTIATE_TEST_SUITE_P(
    ShotFile, ShotFileFullDisk,
    ::testing::Values(FullDiskCase{"AtTheFirstBlock", [](std::uintmax_t) { return rlim_t{1024}; }},
                      FullDiskCase{"AtTheLastByte",
                                   [](std::uintmax_t size) { return rlim_t{size - 1}; }}),
    [](const auto& info) { return std::string(info.param.label); });

// The parameters that vary from unit to unit and shot to shot.
struct ParameterCase {
    const char* label;
    double temperature;
    std::uint32_t integrationTime_us;
    std::int64_t relativeDelay_ns;
    std::optional<double> storedTemperature;  // none: no "PCBTemperature"
    double storedIntegrationTime;
    double samplingFrequency;
    double relativeDelay_s;
    friend std::ostream& operator<<(std::ostream& out, const ParameterCase& c) {
        return out << c.label;
    }
};

class ShotFileParameters : public ShotFile, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ShotFileParameters, AreStoredAsDoubles) {
    const ParameterCase& c = GetParam();
    SpectrometerRecord record = burst(path);
    record.pcbTemperature = c.temperature;
    record.integrationTime_us = c.integrationTime_us;
    record.relativeDelay_ns = c.relativeDelay_ns;
    ASSERT_TRUE(save(record).ok);

    const H5::DataSet spectra = H5::H5File(path, H5F_ACC_RDONLY).openDataSet("Spectra");
    // PCBTemperature is the only attribute that can be left out: 6 with it, 5 without.
    EXPECT_EQ(spectra.getNumAttrs(), c.storedTemperature ? 6 : 5);
    ASSERT_EQ(spectra.attrExists("PCBTemperature"), c.storedTemperature.has_value());
    if (c.storedTemperature) {
        EXPECT_EQ(scalar(spectra, "PCBTemperature"), *c.storedTemperature);
    }
    EXPECT_EQ(scalar(spectra, "IntegrationTime_us"), c.storedIntegrationTime);
    // DOUBLE_EQ leaves room for rounding in the computed frequency and delay.
    EXPECT_DOUBLE_EQ(scalar(spectra, "SamplingFrequency"), c.samplingFrequency);
    EXPECT_DOUBLE_EQ(scalar(spectra, "RelativeDelayTime"), c.relativeDelay_s);
}

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    ShotFile, ShotFileParameters,
    ::testing::Values(
        // A unit without a board thermometer.
        ParameterCase{"NoThermometer", NOT_A_NUMBER, 4000, 0, std::nullopt, 4000.0, 250.0, 0.0},
        // A thermometer that could not be read.
        ParameterCase{"UnreadTemperature", -273.15, 4000, 0, -273.15, 4000.0, 250.0, 0.0},
        // Above the signed 32-bit range: read as unsigned.
        ParameterCase{"LongestIntegration", 20.0, 4294967295u, 1'234'567'890'123, 20.0,
                      4294967295.0, 2.3283064370807974e-4, 1234.567890123},
        // Setup never leaves 0; the division's result is stored as it is.
        ParameterCase{"ZeroIntegration", 20.0, 0, -1, 20.0, 0.0, INFINITE, -1e-9}),
    [](const auto& info) { return std::string(info.param.label); });

// Runs the test in a folder of its own, where a rescue copy lands, and goes back after it.
class InWorkingFolder {
  public:
    // The previous folder is saved before the change so the destructor can go back to it; copying
    // is deleted so it is restored only once.
    explicit InWorkingFolder(const std::filesystem::path& folder)
        : previous(std::filesystem::current_path()) {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~InWorkingFolder() { std::filesystem::current_path(previous); }
    InWorkingFolder(const InWorkingFolder&) = delete;
    InWorkingFolder& operator=(const InWorkingFolder&) = delete;

  private:
    std::filesystem::path previous;
};

TEST_F(ShotFile, AFolderThatIsGoneByTheSaveGivesARescueCopyInTheWorkingFolder) {
    const InWorkingFolder working(dir.path() / "work");
    // The subfolder "missing" is never created, so the save fails and the rescue copy takes only
    // the file name, in the working folder.
    SpectrometerRecord record = burst(dir.file("missing/Halpha_1000.h5"));
    const Saved saved = save(record);

    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.out, "Shot file of spectrometer Halpha not saved to " + record.dataFilePath +
                             ": No such file or directory\n"
                             "Rescue copy of spectrometer Halpha saved to Halpha_1000.h5\n");
    const auto status = nlohmann::json::parse(saved.err);
    EXPECT_EQ(status["st"], 100);
    // The status line joins the failure and the rescue path with "; ".
    EXPECT_EQ(status["msg"], "Shot file not saved to " + record.dataFilePath +
                                 ": No such file or directory; rescue copy saved to "
                                 "Halpha_1000.h5");
    EXPECT_EQ(status["device"], "Halpha");
    // The rescue copy holds all 12 counts of the burst.
    EXPECT_EQ(storedSpectra((dir.path() / "work" / "Halpha_1000.h5").string()).size(), 12u);
    EXPECT_THAT(temporaryNames(dir.path() / "work"), IsEmpty());
}

// A record spoiled before saving, and the reason the console and the status line give.
struct FailureCase {
    const char* label;
    std::function<void(SpectrometerRecord&)> spoil;
    std::string reason;
    friend std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
        return out << c.label;
    }
};

class ShotFileFailure : public ShotFile, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ShotFileFailure, IsReportedAndLeavesNoFileNotEvenARescueCopy) {
    const FailureCase& c = GetParam();
    const InWorkingFolder working(dir.path() / "work");
    SpectrometerRecord record = burst(path);
    // The record is spoiled after being built, so every other field stays valid.
    c.spoil(record);
    const Saved saved = save(record);

    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.out,
              "Shot file of spectrometer Halpha not saved to " + path + ": " + c.reason + "\n");
    // One newline means the status line alone, with no other output from the library.
    ASSERT_EQ(std::count(saved.err.begin(), saved.err.end(), '\n'), 1) << saved.err;
    const auto status = nlohmann::json::parse(saved.err);
    EXPECT_EQ(status["st"], 100);
    EXPECT_EQ(status["msg"], "Shot file not saved to " + path + ": " + c.reason);
    EXPECT_EQ(status["device"], "Halpha");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The empty work folder shows that no rescue copy was tried for a bad record.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "work"));
}

INSTANTIATE_TEST_SUITE_P(
    ShotFile, ShotFileFailure,
    ::testing::Values(
        FailureCase{"ShortSpectra", [](SpectrometerRecord& r) { r.spectra.pop_back(); },
                    "the spectra buffer holds 11 values, 3 x 4 needed"},
        FailureCase{"ShortWavelengths", [](SpectrometerRecord& r) { r.wavelengths.resize(3); },
                    "the wavelengths buffer holds 3 values, 4 needed"},
        FailureCase{"NoTimeDifferences", [](SpectrometerRecord& r) { r.timeDifferences.clear(); },
                    "the time differences buffer holds 0 values, 3 needed"},
        FailureCase{"NegativeCount", [](SpectrometerRecord& r) { r.spectrumLength = -4; },
                    "negative buffer size (3 spectra of -4 pixels)"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quillfen
