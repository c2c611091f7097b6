/*
 * Checks the pixel-word decoders against plain byte arithmetic done in the test itself. Each
 * decoder reads little-endian 16-bit or 32-bit words, or 12-bit pixels packed in 128-byte blocks,
 * and writes as many values as its output span holds. The tests size that span and compare every
 * element. The gain test runs all 65536 words through the run decoder and through a GainScaleA
 * object, and requires the same bits as gainAdjustedA for each word. The last test pins how many
 * 12-bit pixels a partial frame yields.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "device/protocols/GainAdjustmentSource.h"
#include "device/protocols/PixelWords.h"

namespace spectro::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares doubles by their bit patterns, so a result that differs only in the last bit, or a
// negative zero against a positive one, counts as a mismatch.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// Bytes that differ from word to word in both halves and in every lane of a vector.
Bytes variedBytes(std::size_t count) {
    Bytes bytes(count);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        // A linear congruential step. The byte kept is bits 16 to 23 of the state, because the
        // lowest bits of such a generator cycle with short periods. The fixed seed gives the same
        // bytes on every run.
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

// Every 16-bit word once, little-endian.
Bytes everyWord() {
    Bytes bytes;
    for (std::uint32_t w = 0; w < 65536; ++w) {
        // Low byte first, so word w sits at bytes 2w and 2w+1, and the gain test's output index
        // equals w before any XOR.
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

TEST(PixelWords, GainAdjustmentAOfARunIsTheDivisionBitForBit) {
    // The run forms M / S once; every word must still come out as (w x M) / S clamped to M.
    struct Case {
        double maximum, saturation;
    };
    const Case cases[] = {
        {1, 1},
        {65535, 50000},
        {64000, 61234},
        {16383, 15360},
        {65535, 65535},
        {200000, 3},
        {2147483647, 1},
        {1, 2147483647},
        {2147483647, 65521},
        {12345, 99991},
        {65535, 7},
        // Outside the split's range: each word is divided.
        {0, 7},
        {100, -7},
        {65535.5, 3},
    };
    const Bytes words = everyWord();
    std::vector<double> values(65536);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << " / " << c.saturation);
        const GainScaleA gain(c.maximum, c.saturation);
        // The decoder XORs each word with this mask before scaling. The expected value is
        // therefore computed for w ^ wordXor while the output stays indexed by w; with 0x8000 the
        // top bit of every word is flipped.
        for (std::uint16_t wordXor : {0x0000, 0x8000}) {
            decodeWordsGainA(words, wordXor, gain, values);
            std::size_t wrong = 0;
            for (std::uint32_t w = 0; w < 65536; ++w) {
                const auto word = static_cast<std::uint16_t>(w ^ wordXor);
                const double expected = gainAdjustedA(word, c.maximum, c.saturation);
                // Both the run decoder and a single call of the gain object must match the
                // reference. wrong counts the words where either differs, so a failure reports one
                // total rather than 65536 lines.
                if (bitsOf(values[w]) != bitsOf(expected) || bitsOf(gain(word)) != bitsOf(expected))
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0u) << "XOR " << wordXor;
        }
    }
}

TEST(PixelWords, RunsOfEveryLengthDecodeEachWordAsItsBytesSay) {
    // Lengths around the vector widths and one long run, so that every lane and every tail
    // is compared with the byte arithmetic.
    const Bytes bytes = variedBytes(4 * 300 + 200);
    const auto word = [&](std::size_t i) {
        return static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    };
    const auto longWord = [&](std::size_t i) {
        return static_cast<std::uint32_t>(bytes[4 * i]) | std::uint32_t{bytes[4 * i + 1]} << 8 |
               std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
    };
    const auto twelveBits = [&](std::size_t i) {
        // Pixels come in blocks of 64 spread over 128 bytes: the 64 low bytes first, then 64 bytes
        // whose low nibble holds the top four bits. Pixel 65 has its low byte at 129 and its high
        // nibble in byte 193.
        const std::size_t low = 128 * (i / 64) + i % 64;
        return static_cast<std::uint16_t>((bytes[low + 64] & 0x0F) << 8 | bytes[low]);
    };
    const double M = 16383, factor = 16383.0 / 15000.0;
    // Counts 0 to 72 one by one, then 129, 186, 243 and 300.
    for (std::size_t count = 0; count <= 300; count += count < 72 ? 1 : 57) {
        SCOPED_TRACE(count);
        std::vector<std::uint16_t> words(count);
        std::vector<std::uint32_t> longs(count);
        std::vector<double> plain(count), gainB(count), fromLongs(count), twelve(count);
        std::vector<std::uint16_t> twelveWords(count);
        // The size of the output span, not the byte count, sets how many values each call writes.
        decodeWords(bytes, 0x2000, std::span(words));
        decodeWords(bytes, 0x8000, std::span(plain));
        // decodeWordsGainB applies no XOR; each value must equal gainAdjustedB of the raw word bit
        // for bit.
        decodeWordsGainB(bytes, M, factor, gainB);
        decodeLongs(bytes, std::span(longs));
        decodeLongs(bytes, std::span(fromLongs));
        decodeTwelveBitBlocks(bytes, std::span(twelveWords));
        decodeTwelveBitBlocks(bytes, std::span(twelve));
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(words[i], word(i) ^ 0x2000) << i;
            ASSERT_EQ(plain[i], word(i) ^ 0x8000) << i;
            ASSERT_EQ(bitsOf(gainB[i]), bitsOf(gainAdjustedB(word(i), M, factor))) << i;
            ASSERT_EQ(longs[i], longWord(i)) << i;
            ASSERT_EQ(fromLongs[i], static_cast<double>(longWord(i))) << i;
            ASSERT_EQ(twelveWords[i], twelveBits(i)) << i;
            ASSERT_EQ(twelve[i], twelveBits(i)) << i;
        }
    }
    // The top bit of a 32-bit word is a value, not a sign.
    const Bytes top = {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
                       0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0x7F};
    std::vector<double> values(4);
    decodeLongs(top, std::span(values));
    // 0x80000000 gives 2147483648 rather than a negative number, and 0xFFFFFFFF gives 4294967295.
    EXPECT_EQ(values, (std::vector<double>{2147483648.0, 4294967295.0, 1.0, 2147483646.0}));
}

TEST(PixelWords, TwelveBitBlocksCountOnlyPixelsWhoseHighByteArrived) {
    // A pixel's high nibble lies 64 bytes after its low byte, so a pixel counts only once that
    // byte is in. 65 bytes complete pixel 0. 129 bytes still give 64, because the second block's
    // high bytes start at byte 192. 4097 bytes give 32 full blocks of 64.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 0}, {64, 0}, {65, 1}, {127, 63}, {128, 64}, {129, 64}, {193, 65}, {4097, 2048},
    };
    for (const auto& [frameBytes, pixels] : cases)
        EXPECT_EQ(twelveBitBlockPixels(frameBytes), pixels) << frameBytes << " bytes";
}

}  // namespace
}  // namespace spectro::test
