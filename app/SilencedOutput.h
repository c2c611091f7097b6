#pragma once

namespace quillfen {

// While it lives, standard output (C and C++ streams alike) goes nowhere: the library tells
// a failed open there, which a tool that opens units only to list them says in its own words,
// and which must not land inside the tool's own output (a JSON document). Not thread-safe.
class SilencedOutput {
  public:
    SilencedOutput();
    ~SilencedOutput();
    SilencedOutput(const SilencedOutput&) = delete;
    SilencedOutput& operator=(const SilencedOutput&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace quillfen
