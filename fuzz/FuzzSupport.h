#pragma once

// What the fuzz targets share: an exact-size copy of the input (so that AddressSanitizer sees
// a read one byte past it), a transfer helper and a bus that serve prepared replies, a sink for
// the programs' own output, and a way to call a finding a finding.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "device/common/Bus.h"
#include "device/common/Exceptions.h"
#include "device/common/ProtocolHint.h"
#include "device/common/TransferHelper.h"
#include "device/protocols/GainAdjustmentSource.h"

namespace fuzzing {

using Bytes = std::vector<std::uint8_t>;

// The input in a buffer of its own, exactly `size` bytes long.
inline Bytes exactCopy(const std::uint8_t* data, std::size_t size) {
    return Bytes(data, data + size);
}

// Reports a broken promise of the code under test and stops: libFuzzer keeps the input.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Drops everything written to it; the targets send std::cout and std::cerr here so that the
// progress lines of the code under test do not slow the fuzzer down.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline void silenceStandardStreams() {
    static NullBuffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
}

// Serves one queued reply per receive, each in a buffer of exactly its size; a reply longer
// than the read is cut, a shorter one is a short read. With no reply left a receive fails as a
// bus does. Sends are accepted and counted.
class ReplyHelper : public spectro::TransferHelper {
  public:
    void reply(Bytes bytes) { replies.push_back(std::move(bytes)); }

    std::int32_t receiveInto(std::span<std::uint8_t> buffer) override {
        if (replies.empty()) throw spectro::BusTransferException("No data from the unit.");
        const Bytes next = std::move(replies.front());
        replies.pop_front();
        const std::size_t count = std::min(next.size(), buffer.size());
        std::copy_n(next.begin(), count, buffer.begin());
        return static_cast<std::int32_t>(count);
    }

    std::int32_t send(const std::vector<std::uint8_t>& buffer, std::uint32_t length) override {
        if (length > buffer.size()) finding("a send past the end of its buffer");
        ++sends;
        return static_cast<std::int32_t>(length);
    }

    std::size_t sends = 0;

  private:
    std::deque<Bytes> replies;
};

// A bus whose control and spectrum channels (hint ids 1000 and 1001, legacy and framed alike)
// are one ReplyHelper.
class ReplyBus : public spectro::Bus {
  public:
    ReplyBus() {
        auto shared = std::make_unique<ReplyHelper>();
        replies = shared.get();
        addHelper(spectro::legacyProtocol::ControlHint::ID, std::move(shared));
        addHelper(spectro::legacyProtocol::SpectrumHint::ID, std::make_unique<Forwarder>(*replies));
    }

    ReplyHelper& helper() { return *replies; }

    spectro::BusFamily getBusFamily() const override { return spectro::BusFamilies().USB; }
    void setLocation(const spectro::DeviceLocatorInterface&) override {}
    bool open() override { return true; }
    void close() override {}
    spectro::DeviceLocatorInterface* getLocation() override { return nullptr; }

  private:
    class Forwarder : public spectro::TransferHelper {
      public:
        explicit Forwarder(ReplyHelper& target) : target(target) {}
        std::int32_t receiveInto(std::span<std::uint8_t> buffer) override {
            return target.receiveInto(buffer);
        }
        std::int32_t send(const std::vector<std::uint8_t>& buffer, std::uint32_t length) override {
            return target.send(buffer, length);
        }

      private:
        ReplyHelper& target;
    };

    ReplyHelper* replies = nullptr;
};

// The gain figures a spectrometer feature hands its decoder: a saturation level from 1 to the
// maximum intensity.
class FixedSource : public spectro::GainAdjustmentSource {
  public:
    FixedSource(int maximum, int saturation) : maximum(maximum), saturation(saturation) {}
    int getMaximumIntensity() const override { return maximum; }
    int getSaturationLevel() override { return saturation; }

  private:
    int maximum;
    int saturation;
};

}  // namespace fuzzing
