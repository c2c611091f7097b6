/*
 * Turns raw frame bytes into pixel values: little-endian 16-bit words, optionally XORed and gain
 * adjusted, 32-bit words, and the 12-bit layout of 128-byte blocks, each into integers or doubles.
 * Under SSE2, every run has a vector part that takes eight words, four 32-bit words or one whole
 * 64-pixel block per step, and a scalar loop then finishes what remains. GainScaleA is built once
 * for a maximum and saturation pair and then read by decodeWordsGainA, which replaces the per-word
 * division with two multiplications when split() holds.
 */
#include "device/protocols/PixelWords.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "device/common/LittleEndianWords.h"
#include "device/protocols/GainAdjustmentSource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spectro {

namespace {

// A double with only its top `bits` significant bits kept.
double cutTo(double value, int bits) {
    // A normal double has 53 significant bits, 52 of them stored, so keeping the top `bits` means
    // clearing the low 53 - bits of the pattern. For bits = 37 that clears 16 bits, which
    // truncates the magnitude toward zero.
    const std::uint64_t dropped = (std::uint64_t{1} << (53 - bits)) - 1;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) & ~dropped);
}

// 2147483648.0 is 2^31, so this accepts whole numbers from 1 to 2^31 - 1. NaN fails every
// comparison and gives false.
bool wholeFrom1To31Bits(double value) {
    return value >= 1 && value < 2147483648.0 && value == std::floor(value);
}

// The four bytes of long i, least significant first, assembled by shifts so the host's byte order
// does not matter.
std::uint32_t littleEndianLong(const std::uint8_t* bytes, std::size_t i) {
    const std::uint8_t* at = bytes + 4 * i;
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// For example, i = 70 lies in block 1 at offset 6, so low = 128 + 6 = 134 and its high nibble is
// read from byte 198.
std::uint16_t twelveBitPixel(const std::uint8_t* frame, std::size_t i) {
    const std::size_t low = 128 * (i / 64) + i % 64;
    return static_cast<std::uint16_t>((frame[low + 64] & 0x0F) << 8 | frame[low]);
}

#if defined(__SSE2__)

// 32-bit integers become doubles without a conversion instruction (SSE2 has none for unsigned
// ones): placed in the low bits of 2^52's bit pattern they are that double's fraction, and
// subtracting 2^52 leaves them exactly.
__m128i twoTo52High() { return _mm_set1_epi32(0x43300000); }
// 2^52: any 32-bit integer placed in the low fraction bits of this value's pattern is represented
// exactly.
__m128d twoTo52() { return _mm_set1_pd(4503599627370496.0); }

// This interleaves longs 0 and 1 with the high half 0x43300000, giving the doubles 2^52 + n.
// Subtracting 2^52 leaves n exactly, because n < 2^32 fits in the fraction.
__m128d lowLongsToDoubles(__m128i longs) {
    return _mm_sub_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(longs, twoTo52High())), twoTo52());
}

// Same as above, for longs 2 and 3.
__m128d highLongsToDoubles(__m128i longs) {
    return _mm_sub_pd(_mm_castsi128_pd(_mm_unpackhi_epi32(longs, twoTo52High())), twoTo52());
}

// Eight 16-bit words as doubles, in order, handed to `store` two at a time.
template <class Store>
void eightWordsToDoubles(__m128i words, Store&& store) {
    const __m128i zero = _mm_setzero_si128();
    // Unpacking with zero widens each word to a 32-bit long: `low` holds words 0 to 3 and `high`
    // holds words 4 to 7. The store offsets 0, 2, 4 and 6 keep them in order.
    const __m128i low = _mm_unpacklo_epi16(words, zero);
    const __m128i high = _mm_unpackhi_epi16(words, zero);
    store(0, lowLongsToDoubles(low));
    store(2, highLongsToDoubles(low));
    store(4, lowLongsToDoubles(high));
    store(6, highLongsToDoubles(high));
}

__m128i loadWords(const std::uint8_t* bytes, std::size_t i, __m128i wordXor) {
    // An unaligned 16-byte load of words i to i + 7. SSE2 targets are little-endian, so the lanes
    // are already the wire's words.
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i)), wordXor);
}

// The sixteen words of pixels j .. j + 15 of a 64-pixel block: low bytes and high nibbles
// interleaved.
void sixteenTwelveBitWords(const std::uint8_t* block, std::size_t j, __m128i& first,
                           __m128i& second) {
    const __m128i lows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + j));
    const __m128i highs = _mm_and_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 64 + j)), _mm_set1_epi8(0x0F));
    // Interleaving each low byte with its masked high byte forms little-endian 16-bit words:
    // `first` is pixels j to j + 7 and `second` is pixels j + 8 to j + 15.
    first = _mm_unpacklo_epi8(lows, highs);
    second = _mm_unpackhi_epi8(lows, highs);
}

#endif

// The words of a run as doubles, each through `adjust` (a double to a double); `vector` does
// the same to two doubles at a time where the target has SSE2.
template <class Adjust, class VectorAdjust>
void wordsThrough(std::span<const std::uint8_t> bytes, std::uint16_t wordXor,
                  std::span<double> values, Adjust adjust, [[maybe_unused]] VectorAdjust vector) {
    const std::uint8_t* in = bytes.data();
    double* out = values.data();
    const std::size_t count = values.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i xorMask = _mm_set1_epi16(static_cast<short>(wordXor));
    // The vector loop runs while eight words remain. For count = 20 it does words 0 to 15, and the
    // scalar loop below does 16 to 19.
    for (; i + 8 <= count; i += 8)
        eightWordsToDoubles(loadWords(in, i, xorMask), [&](std::size_t at, __m128d two) {
            _mm_storeu_pd(out + i + at, vector(two));
        });
#endif
    for (; i < count; ++i)
        out[i] = adjust(
            static_cast<double>(static_cast<std::uint16_t>(littleEndianWord(in, i) ^ wordXor)));
}

}  // namespace

GainScaleA::GainScaleA(double maximum, double saturation)
    : maximum_(maximum), saturation_(saturation) {
    // When this is false, high_ and low_ stay 0 and every word is divided, so ill-formed or huge M
    // and S lose nothing but speed.
    split_ = wholeFrom1To31Bits(maximum) && wholeFrom1To31Bits(saturation);
    if (!split_) return;
    // Example: M = S = 65535 gives H = 1 exactly, highTop = 1, remainder 0 and L = 0, so each word
    // maps to itself.
    high_ = cutTo(maximum / saturation, 37);
    // M - H x S is exact in two steps: H as a 22-bit and a 15-bit part makes both products
    // exact for S below 2^31, and each difference is a multiple of H's last place that fits.
    const double highTop = cutTo(high_, 22);
    const double remainder = (maximum - highTop * saturation) - (high_ - highTop) * saturation;
    // L carries the part of M / S that H's 37 bits could not hold.
    low_ = remainder / saturation;
}

double GainScaleA::operator()(std::uint16_t word) const {
    if (!split_) return gainAdjustedA(word, maximum_, saturation_);
    const double w = word;
    // This is the same expression and order as the run loops use, so one word gives the same bits
    // as a run would.
    const double value = w * high_ + w * low_;
    return value < maximum_ ? value : maximum_;
}

void decodeWords(std::span<const std::uint8_t> bytes, std::uint16_t wordXor,
                 std::span<std::uint16_t> words) {
    const std::uint8_t* in = bytes.data();
    std::uint16_t* out = words.data();
    const std::size_t count = words.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i xorMask = _mm_set1_epi16(static_cast<short>(wordXor));
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), loadWords(in, i, xorMask));
#endif
    for (; i < count; ++i) out[i] = static_cast<std::uint16_t>(littleEndianWord(in, i) ^ wordXor);
}

void decodeWords(std::span<const std::uint8_t> bytes, std::uint16_t wordXor,
                 std::span<double> values) {
    wordsThrough(
        bytes, wordXor, values, [](double w) { return w; }, [](auto two) { return two; });
}

void decodeWordsGainA(std::span<const std::uint8_t> bytes, std::uint16_t wordXor,
                      const GainScaleA& gain, std::span<double> values) {
    // The unsplit scale has no vector form, so each word takes the division one at a time.
    if (!gain.split()) {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = gainAdjustedA(
                static_cast<std::uint16_t>(littleEndianWord(bytes.data(), i) ^ wordXor),
                gain.maximum(), gain.saturation());
        return;
    }
    const double high = gain.high(), low = gain.low(), maximum = gain.maximum();
#if defined(__SSE2__)
    const __m128d highs = _mm_set1_pd(high), lows = _mm_set1_pd(low);
    const __m128d maximums = _mm_set1_pd(maximum);
    // min_pd(a, b) is a < b ? a : b, the clamp of the scalar loop.
    const auto vector = [&](__m128d w) {
        // Multiply by H, multiply by L, add, then clamp: this is the scalar order at the lambda
        // below, keeping both paths bit-identical.
        return _mm_min_pd(_mm_add_pd(_mm_mul_pd(w, highs), _mm_mul_pd(w, lows)), maximums);
    };
#else
    // Without SSE2, wordsThrough never calls `vector`, so an identity lambda only fills the
    // parameter.
    const auto vector = [](auto w) { return w; };
#endif
    wordsThrough(
        bytes, wordXor, values,
        [&](double w) {
            const double value = w * high + w * low;
            return value < maximum ? value : maximum;
        },
        vector);
}

void decodeWordsGainB(std::span<const std::uint8_t> bytes, double maximum, double factor,
                      std::span<double> values) {
#if defined(__SSE2__)
    const __m128d factors = _mm_set1_pd(factor), maximums = _mm_set1_pd(maximum);
    const auto vector = [&](__m128d w) { return _mm_min_pd(_mm_mul_pd(w, factors), maximums); };
#else
    const auto vector = [](auto w) { return w; };
#endif
    wordsThrough(
        bytes, 0, values,
        [&](double w) {
            const double value = w * factor;
            return value < maximum ? value : maximum;
        },
        vector);
}

void decodeLongs(std::span<const std::uint8_t> bytes, std::span<std::uint32_t> longs) {
    if constexpr (std::endian::native == std::endian::little) {
        // On a little-endian host the wire bytes already are the longs. The emptiness check keeps
        // memcpy from receiving possibly null pointers for a zero-length copy.
        if (!longs.empty()) std::memcpy(longs.data(), bytes.data(), longs.size_bytes());
    } else {
        for (std::size_t i = 0; i < longs.size(); ++i) longs[i] = littleEndianLong(bytes.data(), i);
    }
}

void decodeLongs(std::span<const std::uint8_t> bytes, std::span<double> values) {
    const std::uint8_t* in = bytes.data();
    double* out = values.data();
    const std::size_t count = values.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        // One 16-byte load holds four longs. They go through the 2^52 conversion because SSE2 has
        // no unsigned-to-double instruction.
        const __m128i longs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        _mm_storeu_pd(out + i, lowLongsToDoubles(longs));
        _mm_storeu_pd(out + i + 2, highLongsToDoubles(longs));
    }
#endif
    for (; i < count; ++i) out[i] = littleEndianLong(in, i);
}

std::size_t twelveBitBlockPixels(std::size_t frameBytes) {
    // A block cut short still holds the pixels whose high byte arrived.
    const std::size_t partial = frameBytes % 128;
    // Example: 330 bytes make 2 full blocks (128 pixels) plus 74 bytes. The 10 bytes past the 64
    // low bytes complete 10 more pixels, giving 138. A remainder of 64 bytes or fewer adds none.
    return 64 * (frameBytes / 128) + (partial > 64 ? partial - 64 : 0);
}

void decodeTwelveBitBlocks(std::span<const std::uint8_t> frame, std::span<std::uint16_t> words) {
    const std::size_t count = words.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= count; i += 64) {
        // Each 64-pixel block spans 128 bytes, so pixel i's block starts at byte 2i.
        const std::uint8_t* block = frame.data() + 2 * i;
        for (std::size_t j = 0; j < 64; j += 16) {
            __m128i first, second;
            sixteenTwelveBitWords(block, j, first, second);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words.data() + i + j), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words.data() + i + j + 8), second);
        }
    }
#endif
    // This finishes a partial block, or handles everything when fewer than 64 pixels are asked for
    // or SSE2 is absent.
    for (; i < count; ++i) words[i] = twelveBitPixel(frame.data(), i);
}

void decodeTwelveBitBlocks(std::span<const std::uint8_t> frame, std::span<double> values) {
    const std::size_t count = values.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= count; i += 64) {
        const std::uint8_t* block = frame.data() + 2 * i;
        double* out = values.data() + i;
        for (std::size_t j = 0; j < 64; j += 16) {
            __m128i first, second;
            sixteenTwelveBitWords(block, j, first, second);
            const auto store = [&](std::size_t at, __m128d two) { _mm_storeu_pd(out + at, two); };
            // The offsets j + at and j + 8 + at place the sixteen pixels of this step at their
            // positions within the block's output.
            eightWordsToDoubles(first, [&](std::size_t at, __m128d two) { store(j + at, two); });
            eightWordsToDoubles(second,
                                [&](std::size_t at, __m128d two) { store(j + 8 + at, two); });
        }
    }
#endif
    for (; i < count; ++i) values[i] = twelveBitPixel(frame.data(), i);
}

}  // namespace spectro
