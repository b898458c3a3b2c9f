/*
 * Hands out raw memory with size checks and heap accounting, and keeps a locked set of the
 * addresses of live CValidatedObjects. Objects enter the set on construction and leave it on
 * destruction, and pointer checks are answered from the set alone. The set belongs to R(), as
 * PointerRegistry has no data of its own. Blocks from GetMem are not registered, and allocation
 * does not depend on start or shutdown having run.
 */
#include "core/memory.h"

#include "core/heapcharge.h"

#include "report/report.h"

#include <cstdlib>
#include <memory_resource>
#include <mutex>
#include <unordered_set>

namespace {

struct MemoryState {
    bool started = false;
    int32_t reportCounter = 0;
};

// Built on first use, so it is ready even when called while other static objects are being
// initialized.
MemoryState& M()
{
    static MemoryState m;
    return m;
}

// Objects come and go by the thousand (a view's land tiles with every
// move): the set's nodes come from a pool of its own, so that an object
// made costs no allocation once as many have been live before.
struct Registry {
    mutable std::mutex lock;
    // The pool does no locking of its own, so the set may change only under lock. It must stay
    // declared before live, which takes its address when constructed and returns its nodes to it
    // when destroyed.
    std::pmr::unsynchronized_pool_resource nodes;
    std::pmr::unordered_set<const void*> live;

    Registry() : live(&nodes) {}
};

Registry& R()
{
    static Registry* r = new Registry; // outlives every static object that unregisters
    return *r;
}

} // namespace

void MemoryManager::start()
{
    KSReport::trace("MemoryManager::start\n");
    if (!M().started) {
        M().started = true;
        KSReport::trace("MemoryManager::started\n");
    }
}

void MemoryManager::shutdown()
{
    KSReport::trace("MemoryManager::shutdown: stopping...\n");
    if (M().started) {
        KSReport::trace("MemoryManager::report:\n");
        KSReport::trace(" MemoryManager__OVERLOAD_GLOBAL_NEW_AND_DELETE not defined. nothing to report.\n");
        M().reportCounter = 0;
        M().started = false;
        KSReport::trace("MemoryManager::stopped.\n");
    }
}

namespace {

void* allocate(int32_t size, bool zeroed)
{
    // Tested while still signed: cast to size_t, a negative size would become a huge request.
    if (size <= 0) {
        KSReport::error("MemoryManager::GetMem: size <= 0\n");
        return nullptr;
    }
    void* m = zeroed ? std::calloc(1, static_cast<size_t>(size)) : std::malloc(static_cast<size_t>(size));
    if (!m)
        KSReport::fatal("MemoryManager::GetMem: m == 0\n");
    // Charged only once a block exists; FreeMem gives the matching notice before free, while the
    // pointer is still valid.
    HeapCharge::Allocated(m);
    return m;
}

} // namespace

void* MemoryManager::GetMem(int32_t size, const char* /*label*/) { return allocate(size, false); }

void* MemoryManager::GetZeroedMem(int32_t size, const char* /*label*/) { return allocate(size, true); }

void MemoryManager::FreeMem(void* p, const char* /*label*/)
{
    // Null and the freed pattern are ignored silently, so neither reaches the accounting or free.
    if (!p || reinterpret_cast<uintptr_t>(p) == FREED_MEMORY_PATTERN)
        return;
    HeapCharge::Freeing(p);
    std::free(p);
}

bool MemoryManager::validateRawPointer(const void* p, const char* file, int line)
{
    if (!p) {
        KSReport::warning("MemoryManager::validateRawPointer: p == 0, from file '%s', line '%d'\n", file, line);
        return false;
    }
    if (reinterpret_cast<uintptr_t>(p) == FREED_MEMORY_PATTERN) {
        KSReport::warning("MemoryManager::validateRawPointer: p == 0xdddddddd, from file '%s', line '%d'\n", file, line);
        return false;
    }
    // Whatever the message says, the test is membership in the set; no validation code is read
    // from the object.
    if (!PointerRegistry::instance().IsValid(p)) {
        KSReport::warning("MemoryManager::validateRawPointer: validation_code != MemoryManager::VALID_OBJECT_BIT_PATTERN, "
                          "from file '%s', line '%d'\n", file, line);
        return false;
    }
    return true;
}

PointerRegistry& PointerRegistry::instance()
{
    static PointerRegistry r;
    return r;
}

void PointerRegistry::Add(const void* p)
{
    std::lock_guard<std::mutex> g(R().lock);
    // An address is held once however often it is added, so a single Remove takes it out.
    R().live.insert(p);
}

void PointerRegistry::Remove(const void* p)
{
    std::lock_guard<std::mutex> g(R().lock);
    R().live.erase(p);
}

bool PointerRegistry::IsValid(const void* p) const
{
    if (!p || reinterpret_cast<uintptr_t>(p) == MemoryManager::FREED_MEMORY_PATTERN)
        return false;
    std::lock_guard<std::mutex> g(R().lock);
    return R().live.count(p) != 0;
}

size_t PointerRegistry::Count() const
{
    std::lock_guard<std::mutex> g(R().lock);
    return R().live.size();
}

void PointerRegistry::Clear()
{
    std::lock_guard<std::mutex> g(R().lock);
    // The objects themselves are untouched, but those still alive fail IsValid from here on. Their
    // later Remove finds nothing and does no harm.
    R().live.clear();
}

CValidatedObject::CValidatedObject() { PointerRegistry::instance().Add(this); }

// Delegating registers the copy under its own address and gives it a fresh magic word, taking
// nothing from the source.
CValidatedObject::CValidatedObject(const CValidatedObject&) : CValidatedObject() {}

CValidatedObject::~CValidatedObject()
{
    // Derived destructors have already run, so the object counted as valid during them. The entry
    // must go before the memory is released, or a stale address would still pass.
    PointerRegistry::instance().Remove(this);
    m_magic = 0;
}
