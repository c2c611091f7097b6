/*
 * The interface derives virtually from Feature so that it can share one Feature base with other
 * feature interfaces in a device's class. IrradCalFeature implements it on top of FeatureImpl,
 * which receives the protocol helper at construction.
 */
#pragma once

// The irradiance calibration and the collection area stored with it.
// Each operation forwards to the protocol implementation as FeatureImpl::forward does.

#include <cstdint>
#include <memory>
#include <vector>

#include "device/common/Feature.h"
#include "device/protocols/ProtocolInterfaces.h"

namespace spectro {

// The virtual base keeps a single Feature subobject when this interface and FeatureImpl are both
// inherited.
class IrradCalFeatureInterface : public virtual Feature {
  public:
    virtual std::vector<float> readIrradianceCalibration(const Protocol& protocol,
                                                         const Bus& bus) = 0;
    // The int result is passed through from the protocol implementation unchanged.
    virtual int writeIrradianceCalibration(const Protocol& protocol, const Bus& bus,
                                           const std::vector<float>& values) = 0;
    virtual bool hasCollectionArea(const Protocol& protocol, const Bus& bus) = 0;
    virtual double readCollectionArea(const Protocol& protocol, const Bus& bus) = 0;
    virtual void writeCollectionArea(const Protocol& protocol, const Bus& bus, double area) = 0;
};

class IrradCalFeature : public IrradCalFeatureInterface, public FeatureImpl {
  public:
    // The helper is moved into FeatureImpl. The pixel count is fixed for the object's lifetime.
    IrradCalFeature(std::unique_ptr<ProtocolHelper> implementation, int numberOfPixels);
    std::vector<float> readIrradianceCalibration(const Protocol& protocol, const Bus& bus) override;
    // Plain.
    int writeIrradianceCalibration(const Protocol& protocol, const Bus& bus,
                                   const std::vector<float>& values) override;
    bool hasCollectionArea(const Protocol& protocol, const Bus& bus) override;
    double readCollectionArea(const Protocol& protocol, const Bus& bus) override;
    void writeCollectionArea(const Protocol& protocol, const Bus& bus, double area) override;
    FeatureFamily getFeatureFamily() override;

    // This returns the constructor's value only and never asks the device.
    int getNumberOfPixels() const { return numberOfPixels; }

  private:
    // The value is kept only for callers; the read and write operations do not use it.
    int numberOfPixels;
};

}  // namespace spectro
