#pragma once

// Counts heap allocations made by the calling thread: malloc, calloc, realloc and the aligned
// variants, and so also operator new and everything built on them (JUCE's HeapBlock calls malloc
// directly). In the plain build the counter wraps glibc's allocator; under the sanitizers it
// installs the sanitizer runtime's allocation hook.
namespace testsupport
{
long long threadAllocationCount();

// The allocations of this thread since construction.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() : start(threadAllocationCount()) {}
    long long allocations() const { return threadAllocationCount() - start; }

private:
    long long start;
};
} // namespace testsupport
