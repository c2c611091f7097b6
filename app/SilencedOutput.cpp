/*
 * Points descriptor 1 at /dev/null while the object lives, restoring a saved duplicate when it
 * dies.
 */
#include "app/SilencedOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace quillfen {

SilencedOutput::SilencedOutput() {
    std::cout.flush();
    std::fflush(stdout);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
}

SilencedOutput::~SilencedOutput() {
    // saved_ stays -1 when either open failed, in which case output was never redirected.
    if (saved_ < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

}  // namespace quillfen
