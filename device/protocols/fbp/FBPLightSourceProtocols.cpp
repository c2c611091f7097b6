/*
 * Light source control over the framed protocol. Every method first validates the module and
 * source. It then either sends one query or command built for that pair or, in the single-source
 * class, answers from constants without touching the bus. The base check calls the virtual
 * getModuleCount and getLightSourceCount, so the valid range is whatever the concrete class
 * reports.
 */
#include "device/protocols/fbp/FBPLightSourceProtocols.h"

#include "device/protocols/fbp/FBPCatalogue.h"
#include "device/protocols/fbp/FBPProtocolSupport.h"

namespace spectro::framedBinaryProtocol {

namespace {

using namespace support;

// Both reads report a missing reply with the same words.
const char* const NO_LIGHT_SOURCE_DATA = "Got back no data when trying to get enable status";

const char* const BAD_MODULE = "Invalid module index";
const char* const BAD_SOURCE = "Invalid light source index";

}  // namespace

FBPLightSourceProtocol::FBPLightSourceProtocol()
    : ProtocolHelper(std::make_unique<FramedBinaryProtocol>()) {}

// The module is checked before the source, so a pair with both out of range reports the module.
// The source bound depends on the module passed in.
void FBPLightSourceProtocol::checkIndices(int module, int source) {
    if (module < 0 || module >= getModuleCount()) throw ProtocolException(BAD_MODULE);
    if (source < 0 || source >= getLightSourceCount(module)) throw ProtocolException(BAD_SOURCE);
}

bool FBPLightSourceProtocol::isLightSourceEnabled(const Bus& bus, int module, int source) {
    checkIndices(module, source);
    FBPLightSourceEnabledQuery query;
    query.setLightSource(module, source);
    // Any nonzero first byte reads as enabled.
    return askAtLeast(bus, query, 1, NO_LIGHT_SOURCE_DATA)[0] != 0;
}

void FBPLightSourceProtocol::setLightSourceEnable(const Bus& bus, int module, int source,
                                                  bool enable) {
    checkIndices(module, source);
    FBPLightSourceEnableCommand command;
    command.setLightSourceEnable(module, source, enable);
    tellOrThrow(bus, command, "Device refused the light source enable command.");
}

double FBPLightSourceProtocol_NormalizedIntensity::getLightSourceIntensity(const Bus& bus,
                                                                           int module, int source) {
    checkIndices(module, source);
    FBPLightSourceIntensityQuery query;
    query.setLightSource(module, source);
    // The intensity is a little-endian f32 in the first four reply bytes, widened to double. It
    // shares its missing-reply message with the enable read.
    return readF32(askAtLeast(bus, query, 4, NO_LIGHT_SOURCE_DATA).data());
}

void FBPLightSourceProtocol_NormalizedIntensity::setLightSourceIntensity(const Bus& bus, int module,
                                                                         int source,
                                                                         double intensity) {
    checkIndices(module, source);
    FBPLightSourceIntensityCommand command;
    command.setLightSourceIntensity(module, source, intensity);
    tellOrThrow(bus, command, "Device refused the light source intensity command.");
}

// Only module 0, source 0 passes. The module is checked first, so both (1, 0) and (1, 1) throw the
// module message.
void FBPLightSourceProtocol_Ventana::checkOnlySource(int module, int source) {
    if (module != 0) throw ProtocolException(BAD_MODULE);
    if (source != 0) throw ProtocolException(BAD_SOURCE);
}

bool FBPLightSourceProtocol_Ventana::hasLightSourceEnable(const Bus&, int module, int source) {
    checkOnlySource(module, source);
    return true;
}

bool FBPLightSourceProtocol_Ventana::hasVariableIntensity(const Bus&, int module, int source) {
    checkOnlySource(module, source);
    return true;
}

int FBPLightSourceProtocol_Ventana::getModuleCount() { return 1; }

// Any module other than 0 has no sources, so checkIndices rejects every source there.
int FBPLightSourceProtocol_Ventana::getLightSourceCount(int module) { return module == 0 ? 1 : 0; }

// The intensity range is fixed at 0.0 to 1.0, the normalised scale of the parent class, and no
// exchange is sent.
double FBPLightSourceProtocol_Ventana::getLightSourceIntensityMinimum(const Bus&, int module,
                                                                      int source) {
    checkOnlySource(module, source);
    return 0.0;
}

double FBPLightSourceProtocol_Ventana::getLightSourceIntensityMaximum(const Bus&, int module,
                                                                      int source) {
    checkOnlySource(module, source);
    return 1.0;
}

}  // namespace spectro::framedBinaryProtocol
