/*
 * Starts the built quillfen program through runProgram with the given arguments, working directory
 * and standard input, and returns its result.
 */
#include "app/support/ProgramRunner.h"

#include "support/BuildPaths.h"

namespace quillfen::testing {

ProgramResult runQuillfen(const std::vector<std::string>& arguments,
                          const std::string& workingDirectory, const std::string& input) {
    return runProgram(build_paths::quillfen, arguments, workingDirectory, {}, input);
}

}  // namespace quillfen::testing
