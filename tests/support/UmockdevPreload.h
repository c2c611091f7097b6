#pragma once

#include <cstdlib>
#include <cstring>

namespace spectro::test {

// True when this process runs with umockdev's preload library, which the emulated USB bus needs.
inline bool underUmockdevPreload() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

}  // namespace spectro::test
