/*
 * Builds the process-wide model registry from the legacy and framed-binary model tables, mapping
 * each registry name to a creator. createModel and getRegistryName then index that name-sorted map
 * by position.
 */
#include "device/models/DeviceFactory.h"

#include <iterator>

#include "device/models/FBPDevice.h"
#include "device/models/FBPModels.h"
#include "device/models/LegacyDevice.h"
#include "device/models/LegacyModels.h"

namespace spectro {

DeviceFactory& DeviceFactory::getInstance() {
    static DeviceFactory factory;
    return factory;
}

DeviceFactory::DeviceFactory() {
    // Every row of both model tables; the map, not the tables' order, sets the order.
    for (const LegacyModelRow& row : models::legacyModelTable())
        add(row.registryName, [&row] { return std::make_unique<LegacyDevice>(row); });
    for (const FBPModelRow& row : models::fbpModelTable()) {
        // A row with its own DeviceMaker, which only the Ventana has, creates its device through
        // that maker and not through a plain FBPDevice.
        if (row.device != nullptr)
            add(row.registryName, row.device);
        else
            add(row.registryName, [&row] { return std::make_unique<FBPDevice>(row); });
    }
}

void DeviceFactory::add(const std::string& registryName, Creator creator) {
    creators.emplace(registryName, std::move(creator));
}

std::unique_ptr<Device> DeviceFactory::createModel(int position) const {
    if (position < 0 || position >= getNumberOfModels()) return nullptr;
    // std::next walks the map from its start, so the lookup is linear in position. Among the
    // framed-binary names alone, byte order puts STS before Spark, because 'T' sorts before 'p'.
    return std::next(creators.begin(), position)->second();
}

std::string DeviceFactory::getRegistryName(int position) const {
    if (position < 0 || position >= getNumberOfModels()) return {};
    return std::next(creators.begin(), position)->first;
}

}  // namespace spectro
