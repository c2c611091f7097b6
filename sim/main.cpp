// quillfen-sim: the acquisition program on a bench of simulated spectrometers. A unit that the
// program left open when it ended is named on standard error.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/Abort.h"
#include "app/Run.h"
#include "device/buses/usb/platform/USBDeviceTable.h"
#include "sim/BenchConfig.h"
#include "sim/SimBench.h"
#include "sim/SimClock.h"
#include "sim/transports/SimUsbPlatform.h"

int main(int argc, char** argv) {
    using namespace spectro::sim;
    const char* benchPath = std::getenv("QUILLFEN_SIM_BENCH");
    BenchConfig bench;
    try {
        bench = benchPath != nullptr && *benchPath != '\0' ? readBenchFile(benchPath) : demoBench();
    } catch (const BenchError& error) {
        // Nothing else has happened yet: no status line, no probe.
        std::cerr << "quillfen-sim: cannot use the bench " << benchPath << ": " << error.what()
                  << std::endl;
        return 2;
    }
    const auto simBench = std::make_shared<SimBench>(bench);
    spectro::installUsbPlatform(std::make_unique<SimUsbPlatform>(simBench));
    // On a fast bench the units settle on the bench's clock, in no wall time.
    quillfen::SettleWait settle;
    if (bench.timing == Timing::Fast)
        settle = [simBench](std::chrono::milliseconds wait) {
            SimClock& clock = simBench->clock();
            clock.reached(clock.now() + std::chrono::duration_cast<SimTime>(wait));
            return !quillfen::abortRequested();
        };
    const int exitCode = quillfen::run(argc, argv, settle);
    // The program closes every unit it opened before it ends; one it did not is named.
    for (std::size_t place = 0; place < simBench->units().size(); ++place) {
        const auto& unit = simBench->units()[place];
        if (unit->isOpen())
            std::cerr << "quillfen-sim: the program ended with the " << unit->modelName()
                      << " at place " << place + 1 << " of the bench still open" << std::endl;
    }
    return exitCode;
}
