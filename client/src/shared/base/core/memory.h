#pragma once
// Labelled raw memory, the registry of live objects and the pointer checks
// made before a pointer kept across frames is used.
#include <cstddef>
#include <cstdint>

class MemoryManager {
public:
    static constexpr uint32_t VALID_OBJECT_BIT_PATTERN = 0xfeedbeef;
    static constexpr uintptr_t FREED_MEMORY_PATTERN = 0xdddddddd;

    static void start();
    static void shutdown();

    // Refuses (error, NULL) a size of 0 or below; an exhausted heap is fatal.
    static void* GetMem(int32_t size, const char* label);
    // The same, zero-filled. Pages the heap maps fresh for a large block are
    // zero already and stay untouched until they are used.
    static void* GetZeroedMem(int32_t size, const char* label);
    static void FreeMem(void* p, const char* label);

    // True when p names a live registered object. Never reads through p.
    static bool validateRawPointer(const void* p, const char* file, int line);
};

#define KS_VALID_POINTER(p) MemoryManager::validateRawPointer((p), __FILE__, __LINE__)

// Registry of live drawables and gumps. Every object carrying the magic word
// joins it in its constructor and leaves in its destructor, so a deleted
// object is refused without being read.
class PointerRegistry {
public:
    static PointerRegistry& instance();

    void Add(const void* p);
    void Remove(const void* p);
    bool IsValid(const void* p) const;
    size_t Count() const;
    void Clear();
};

// Base of every object that takes part in pointer checks. Polymorphic, so in
// a single-inheritance chain its address is the object's address.
class CValidatedObject {
public:
    CValidatedObject();
    CValidatedObject(const CValidatedObject&);
    CValidatedObject& operator=(const CValidatedObject&) { return *this; }
    virtual ~CValidatedObject();

    uint32_t magic() const { return m_magic; }

private:
    uint32_t m_magic = MemoryManager::VALID_OBJECT_BIT_PATTERN;
};

// A registered object checked at each use: the object while it lives and is
// still the one taken, else null. A new object in its memory is refused by
// its class (a T) and by its spawn number (T::spawn, never read through an
// object that went).
template <class T> class SpawnRef {
public:
    SpawnRef() = default;
    explicit SpawnRef(const T* o) : base(o), spawnNo(o ? o->spawn : 0) {}
    T* Get() const
    {
        if (!base || !PointerRegistry::instance().IsValid(base))
            return nullptr;
        auto* o = dynamic_cast<T*>(const_cast<CValidatedObject*>(base));
        return o && o->spawn == spawnNo ? o : nullptr;
    }
    bool IsSet() const { return base != nullptr; }

private:
    const CValidatedObject* base = nullptr;
    uint32_t spawnNo = 0;
};
