#pragma once

// The hot loops of the spectrum decoders: a run of pixel words turned into values in one pass,
// one load per word and nothing per pixel but arithmetic. Where the target has SSE2 the words
// are taken eight (or four) at a time; the plain loop that finishes a run, and that other
// targets run throughout, gives the same bits.
//
// Every function decodes as many values as its output holds: the caller makes sure the bytes
// hold that many words.
//
// Pure functions of their arguments, and GainScaleA a plain value: any thread may use them, so
// the bursts of several units decode side by side.

#include <cstddef>
#include <cstdint>
#include <span>

namespace spectro {

// Gain adjustment (A), min(M, (w x M) / S), for a run of 16-bit words with the scale formed
// once instead of a division per word. M / S is split into H + L, H cut to 37 significant bits
// so that w x H is exact for every 16-bit w, L the rest to 53 more bits; w x H + w x L then
// lies within 2^-87 of the quotient, relatively. A quotient of integers below 2^47 by an
// integer S is never a tie, nor nearer to one than 2^-55 / S of itself, so the sum rounds to
// the double the division gives, bit for bit. M and S that are not whole numbers from 1 to
// 2^31 - 1 take the division itself.
class GainScaleA {
  public:
    GainScaleA(double maximum, double saturation);

    double maximum() const { return maximum_; }
    // False: each word is divided as gainAdjustedA does.
    bool split() const { return split_; }
    double high() const { return high_; }
    double low() const { return low_; }
    double saturation() const { return saturation_; }
    // One word, as the runs below adjust it.
    double operator()(std::uint16_t word) const;

  private:
    double maximum_, saturation_;
    double high_ = 0, low_ = 0;
    bool split_ = false;
};

// Little-endian 16-bit words, each XOR `wordXor`.
void decodeWords(std::span<const std::uint8_t> bytes, std::uint16_t wordXor,
                 std::span<std::uint16_t> words);
void decodeWords(std::span<const std::uint8_t> bytes, std::uint16_t wordXor,
                 std::span<double> values);
// The same words with gain adjustment (A).
void decodeWordsGainA(std::span<const std::uint8_t> bytes, std::uint16_t wordXor,
                      const GainScaleA& gain, std::span<double> values);
// Plain words with gain adjustment (B): min(M, w x factor), the factor M / S formed by the
// caller.
void decodeWordsGainB(std::span<const std::uint8_t> bytes, double maximum, double factor,
                      std::span<double> values);

// Little-endian 32-bit words.
void decodeLongs(std::span<const std::uint8_t> bytes, std::span<std::uint32_t> longs);
void decodeLongs(std::span<const std::uint8_t> bytes, std::span<double> values);

// 128-byte blocks of 64 pixels, their low bytes then their high bytes, of which only the low
// nibble counts: pixel i is (high & 0x0F) << 8 | low, low at byte 128 (i / 64) + i % 64 and
// high 64 bytes further.
void decodeTwelveBitBlocks(std::span<const std::uint8_t> frame, std::span<std::uint16_t> words);
void decodeTwelveBitBlocks(std::span<const std::uint8_t> frame, std::span<double> values);
// The pixels a frame of `frameBytes` holds whole in that layout.
std::size_t twelveBitBlockPixels(std::size_t frameBytes);

}  // namespace spectro
