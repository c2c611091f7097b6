/*
 * Declares the buffer operations as a pure interface, plus a base class that implements them over
 * FeatureImpl. Every operation except the buffer count takes the protocol and bus per call and
 * selects the buffer by an 8-bit index. The base holds only the number of buffers. It answers that
 * locally and hands everything else to the protocol layer.
 */
#pragma once

// The unit's spectrum buffers.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does.

#include <cstdint>
#include <memory>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

// Inherits Feature virtually, so a class that also reaches Feature through another base shares one
// Feature subobject.
class DataBufferFeatureInterface : public virtual Feature {
  public:
    // Index values for the other calls are meant to lie below this count, though nothing in this
    // interface enforces it.
    virtual std::uint32_t getNumberOfBuffers() = 0;
    virtual void clearBuffer(const Protocol& protocol, const Bus& bus, std::uint8_t index) = 0;
    virtual std::uint32_t getBufferCapacity(const Protocol& protocol, const Bus& bus,
                                            std::uint8_t index) = 0;
    virtual std::uint32_t getBufferCapacityMaximum(const Protocol& protocol, const Bus& bus,
                                                   std::uint8_t index) = 0;
    virtual std::uint32_t getBufferCapacityMinimum(const Protocol& protocol, const Bus& bus,
                                                   std::uint8_t index) = 0;
    virtual std::uint32_t getNumberOfElements(const Protocol& protocol, const Bus& bus,
                                              std::uint8_t index) = 0;
    virtual void setBufferCapacity(const Protocol& protocol, const Bus& bus, std::uint8_t index,
                                   std::uint32_t capacity) = 0;
};

// The concrete side. Its public FeatureImpl base supplies the forward used by every buffer
// operation in the matching source file.
class DataBufferFeatureBase : public DataBufferFeatureInterface, public FeatureImpl {
  public:
    DataBufferFeatureBase(std::unique_ptr<ProtocolHelper> implementation,
                          std::uint32_t numberOfBuffers);
    // Answered from the stored field without any protocol call or I/O.
    std::uint32_t getNumberOfBuffers() override { return numberOfBuffers; }
    void clearBuffer(const Protocol& protocol, const Bus& bus, std::uint8_t index) override;
    std::uint32_t getBufferCapacity(const Protocol& protocol, const Bus& bus,
                                    std::uint8_t index) override;
    std::uint32_t getBufferCapacityMaximum(const Protocol& protocol, const Bus& bus,
                                           std::uint8_t index) override;
    std::uint32_t getBufferCapacityMinimum(const Protocol& protocol, const Bus& bus,
                                           std::uint8_t index) override;
    std::uint32_t getNumberOfElements(const Protocol& protocol, const Bus& bus,
                                      std::uint8_t index) override;
    // A capacity outside the range given by the minimum and maximum getters is not rejected at
    // this level.
    void setBufferCapacity(const Protocol& protocol, const Bus& bus, std::uint8_t index,
                           std::uint32_t capacity) override;
    FeatureFamily getFeatureFamily() override;

  protected:
    // Protected so subclasses can read or adjust the count fixed at construction.
    std::uint32_t numberOfBuffers;
};

}  // namespace spectro
