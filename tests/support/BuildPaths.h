#pragma once

// Where this build put the programs the tests run and the udev rules it made, and the source
// tree. They come from one source the build generates, not from the tests' compile lines,
// where absolute paths would keep the compiler cache from reusing a test object that a clone
// in another folder built. A program this build does not make is an empty string.
namespace build_paths {

extern const char* const sourceDir;
extern const char* const quillfen;
extern const char* const quillfenSim;
extern const char* const quillfenCheck;
extern const char* const quillfenUnits;
extern const char* const quillfenUsbemu;  // with the emulated bus only
extern const char* const simUsbProbe;     // with the emulated bus only
extern const char* const simBlockedExit;
extern const char* const threadStartFailure;  // a library to preload
extern const char* const udevTagRules;
extern const char* const udevUaccessRules;
extern const char* const udevGroupRules;

}  // namespace build_paths
