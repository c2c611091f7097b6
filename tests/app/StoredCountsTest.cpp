#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/StoredCounts.h"

// Spectra become the file's 16-bit counts in our code; the figures must be those the HDF5
// library made when it converted them itself, edge by edge.

namespace quillfen {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Edge {
    double value;
    std::uint16_t count;
};

const std::vector<Edge> edges = {
    {0.0, 0},          {-0.0, 0},         {0.4, 0},
    {0.5, 0},          {0.99999, 0},      {1.0, 1},
    {12.9, 12},        {1000.5, 1000},    {32767.5, 32767},
    {32768.0, 32768},  {65534.99, 65534}, {65535.0, 65535},
    {65535.5, 65535},  {65536.0, 65535},  {1e300, 65535},
    {infinity, 65535}, {-0.5, 0},         {-1.0, 0},
    {-65536.0, 0},     {-1e300, 0},       {-infinity, 0},
    {nan, 0},          {-nan, 0},         {std::numeric_limits<double>::denorm_min(), 0},
};

// The library's own conversion of a double to a native unsigned 16-bit value.
std::vector<std::uint16_t> convertedByTheLibrary(const std::vector<double>& values) {
    std::vector<double> buffer = values;  // converted in place, into its first bytes
    if (H5Tconvert(H5T_NATIVE_DOUBLE, H5T_NATIVE_USHORT, buffer.size(), buffer.data(), nullptr,
                   H5P_DEFAULT) < 0)
        ADD_FAILURE() << "H5Tconvert failed";
    const auto* counts = reinterpret_cast<const std::uint16_t*>(buffer.data());
    return {counts, counts + values.size()};
}

TEST(StoredCounts, EveryEdgeBecomesTheCountTheFileLibraryWouldStore) {
    std::vector<double> values;
    for (const Edge& edge : edges) values.push_back(edge.value);
    const std::vector<std::uint16_t> library = convertedByTheLibrary(values);

    std::vector<std::uint16_t> row(values.size(), 7);
    toStoredCounts(values, row);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        SCOPED_TRACE(edges[i].value);
        EXPECT_EQ(storedCount(edges[i].value), edges[i].count);
        EXPECT_EQ(row[i], edges[i].count);
        EXPECT_EQ(library[i], edges[i].count);
    }
}

TEST(StoredCounts, ARowOfEveryFractionAgreesWithTheFileLibrary) {
    // Steps of 0.25 over the whole range and past both ends, in a row long enough for the
    // vector loop and its remainder.
    std::vector<double> values;
    for (double value = -8.0; value <= 65540.0; value += 0.25) values.push_back(value);
    values.push_back(nan);
    std::vector<std::uint16_t> row(values.size());
    toStoredCounts(values, row);
    EXPECT_EQ(row, convertedByTheLibrary(values));
}

TEST(StoredCounts, LittleEndianCountsGoToAnyByteAddress) {
    // More values than the unaligned path's block, so that it takes several.
    std::vector<double> values;
    for (int i = 0; i < 5000; ++i) values.push_back(i * 13.5 - 100.0);
    for (const std::size_t offset : {0u, 1u}) {
        SCOPED_TRACE(offset);
        std::vector<std::uint8_t> bytes(offset + values.size() * 2 + 1, 0xEE);
        storeLittleEndianCounts(values, bytes.data() + offset);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint16_t count = storedCount(values[i]);
            ASSERT_EQ(bytes[offset + 2 * i], count & 0xFF) << i;
            ASSERT_EQ(bytes[offset + 2 * i + 1], count >> 8) << i;
        }
        EXPECT_EQ(bytes.back(), 0xEE);  // nothing written past the counts
        if (offset == 1) EXPECT_EQ(bytes.front(), 0xEE);
    }
}

}  // namespace
}  // namespace quillfen
