#include "app/StoredCounts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfen {

// No branch per value: the two comparisons become a max and a min (NaN fails the first and
// becomes 0).
std::uint16_t storedCount(double value) {
    const double floorClamped = value > 0.0 ? value : 0.0;
    const double clamped = floorClamped < 65535.0 ? floorClamped : 65535.0;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(clamped));
}

void toStoredCounts(std::span<const double> values, std::span<std::uint16_t> counts) {
    const std::size_t size = values.size();
    const double* in = values.data();
    std::uint16_t* out = counts.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight values at a time. The compiler's own vector loop narrows 32-bit integers to 16
    // bits with shuffles; here they are moved down by 32768, so that the signed saturating pack
    // keeps them exactly, and moved back by flipping the top bit.
    const __m128d zero = _mm_setzero_pd();
    const __m128d top = _mm_set1_pd(65535.0);
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i topBit = _mm_set1_epi16(static_cast<short>(0x8000));
    // The maximum takes its second operand, 0, when the value is NaN.
    const auto four = [&](const double* from) {
        const __m128d low = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(from), zero), top);
        const __m128d high = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(from + 2), zero), top);
        const __m128i whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
        return _mm_sub_epi32(whole, half);
    };
    for (; i + 8 <= size; i += 8) {
        const __m128i packed = _mm_packs_epi32(four(in + i), four(in + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(packed, topBit));
    }
#endif
    for (; i < size; ++i) out[i] = storedCount(in[i]);
}

void storeLittleEndianCounts(std::span<const double> values, std::uint8_t* bytes) {
    const auto toLittleEndian = [](std::span<std::uint16_t> counts) {
        if constexpr (std::endian::native == std::endian::big)
            for (std::uint16_t& count : counts)
                count = static_cast<std::uint16_t>((count >> 8) | (count << 8));
    };
    if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::uint16_t) == 0) {
        const std::span<std::uint16_t> counts(reinterpret_cast<std::uint16_t*>(bytes),
                                              values.size());
        toStoredCounts(values, counts);
        toLittleEndian(counts);
        return;
    }
    // Not on a 16-bit boundary: through a small aligned block.
    std::array<std::uint16_t, 4096> block;
    for (std::size_t first = 0; first < values.size(); first += block.size()) {
        const std::size_t count = std::min(block.size(), values.size() - first);
        const std::span<std::uint16_t> counts(block.data(), count);
        toStoredCounts(values.subspan(first, count), counts);
        toLittleEndian(counts);
        std::memcpy(bytes + first * sizeof(std::uint16_t), block.data(),
                    count * sizeof(std::uint16_t));
    }
}

}  // namespace quillfen
