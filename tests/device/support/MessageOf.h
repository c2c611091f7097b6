#pragma once

#include <exception>
#include <functional>
#include <string>
#include <typeinfo>

namespace spectro::test {

// The text of whatever the action throws, so that a test can pin an exact message in one
// comparison; "(nothing thrown)" when it returns normally, so that a missing throw fails the
// comparison instead of passing silently.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// The text of an exception of exactly the kind `Kind`, not a subclass of it; any other outcome
// gives a text that no test expects, so that a throw of the wrong kind fails the comparison.
template <class Kind>
std::string messageOfKind(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        if (typeid(e) == typeid(Kind)) return e.what();
        return std::string("(another kind: ") + typeid(e).name() + ") " + e.what();
    }
    return "(nothing thrown)";
}

}  // namespace spectro::test
