#pragma once
// The bytes the process holds on its heap now: the allocator's own count
// (AddressSanitizer's under the sanitizers, else the C library's).
#include <cstddef>

namespace kstest {

size_t HeapInUse();

} // namespace kstest
