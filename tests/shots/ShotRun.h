#pragma once

// Whole shots run in a folder of their own: the bench and the configuration are written there,
// the program runs there, and its files land there.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "app/support/TempDir.h"
#include "support/BuildPaths.h"
#include "support/Subprocess.h"

namespace quillfen::shots {

// "st", "msg" and "device" of one status line.
using Status = std::tuple<int, std::string, std::string>;

struct Shot {
    int exitCode = -1;
    int killedBy = 0;  // the signal that ended the program, or 0
    bool timedOut = false;
    std::string out;
    std::vector<std::string> outLines;
    std::vector<nlohmann::json> statusObjects;  // every line of standard error, parsed
    std::vector<Status> statuses;
    std::vector<std::string> dumpLines;  // with -v: the other lines of standard error, in order
};

class ShotFolder {
  public:
    std::string path() const { return dir.path().string(); }
    std::string file(const std::string& name) const { return dir.file(name); }

    // bench.json, read by quillfen-sim and quillfen-usbemu.
    void writeBench(const std::string& jsonText) const;
    // config.json, the program's input configuration, written as it stands.
    void writeConfiguration(const std::string& jsonText) const;
    void makeFolder(const std::string& name) const;

    bool exists(const std::string& name) const;
    // The names of the regular files in `folder` (relative to this folder), sorted.
    std::vector<std::string> files(const std::string& folder = "") const;

  private:
    testing::TempDir dir;
};

// quillfen-sim on the folder's bench, in the folder, with these arguments (and environment
// variables, added to the bench's).
Shot runShot(const ShotFolder& folder, const std::vector<std::string>& arguments,
             const std::vector<testing::Interruption>& interruptions = {},
             const std::map<std::string, std::string>& environment = {});

#ifdef QUILLFEN_HAS_USBEMU
// The production quillfen, reaching the folder's bench through libusb on the emulated bus.
// quillfen-usbemu passes a signal sent to it on to the program.
Shot runShotOnUsb(const ShotFolder& folder, const std::vector<std::string>& arguments,
                  const std::vector<testing::Interruption>& interruptions = {},
                  const std::map<std::string, std::string>& environment = {});

// Another program of the package (quillfen-check, quillfen-units) on the folder's bench
// through libusb on the emulated bus, in the folder.
testing::ProgramRun runToolOnUsb(const ShotFolder& folder, const std::string& program,
                                 const std::vector<std::string>& arguments);

// The same with the program run as the user "nobody" (through setpriv), as on a lab computer
// whose account has no rights on the units; the folder is opened to that user. Needs root:
// see canRunAsNobody.
Shot runShotOnUsbAsNobody(const ShotFolder& folder, const std::vector<std::string>& arguments);
#endif
// True where this process may start a program as another user (it runs as root).
bool canRunAsNobody();

// quillfen-sim, or the production quillfen through libusb on the emulated bus (a test failure
// where the emulated bus was not built), with these environment variables added.
Shot runOn(const ShotFolder& folder, const std::vector<std::string>& arguments, bool throughLibusb,
           const std::vector<testing::Interruption>& interruptions = {},
           const std::map<std::string, std::string>& environment = {});

// How a test parameterised over the back ends names them: "ThroughLibusb" or "OnSimulator".
std::string backendName(bool throughLibusb);

// The statuses with this code.
std::vector<Status> statusesWithCode(const Shot& shot, int code);

}  // namespace quillfen::shots
