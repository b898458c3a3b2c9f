#pragma once
// Freed memory taken again, as a heap without the address sanitizer gives
// it: such a heap hands a freed block to the next allocation of its size,
// while the sanitizer holds freed blocks back, so that a pointer kept to a
// deleted window never meets a new window in its memory. While a
// FreedMemoryReuse lives, a block of its size that is deleted while none is
// held back (the first, until a new takes it; later ones are freed) goes to
// the next new of that size (this test program's operator new and sized
// operator delete; every other allocation goes on as before).
#include <cstddef>

namespace kstest {

class FreedMemoryReuse {
public:
    explicit FreedMemoryReuse(std::size_t size);
    ~FreedMemoryReuse();
    FreedMemoryReuse(const FreedMemoryReuse&) = delete;
    FreedMemoryReuse& operator=(const FreedMemoryReuse&) = delete;
};

} // namespace kstest
