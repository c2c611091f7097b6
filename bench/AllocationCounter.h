#pragma once

#include <cstddef>

namespace spectro::bench {

// Counts the allocations of this thread while an AllocationCount is alive. The benchmark
// program replaces the global operator new for this, so it is part of quillfen-bench only.
class AllocationCount {
  public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t allocations() const;

  private:
    std::size_t before;
};

}  // namespace spectro::bench
