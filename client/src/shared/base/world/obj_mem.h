#pragma once
// Fixed-size object pools. A pool hands out slots of blocks that are never
// freed; a released slot goes on a LIFO free list, so the next allocation
// returns the most recently released object and steady use allocates nothing.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KS_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_POOL_POISONING 1
#endif
#endif
#ifdef KS_POOL_POISONING
#include <sanitizer/asan_interface.h>
#endif

class CObj;
class CDynamicObj;

template <class T, int PerBlock>
class ObjectPool {
public:
    static constexpr int kPerBlock = PerBlock;

    // Raw storage for one T (construct it with placement new).
    void* Take()
    {
        if (!m_free) {
            auto* block = static_cast<Slot*>(::operator new(sizeof(Slot) * PerBlock, std::align_val_t(alignof(Slot))));
            m_blocks.push_back(block);
            // Every slot but the first goes on the free list, the first is handed out.
            for (int i = PerBlock - 1; i >= 1; --i) {
                block[i].next = m_free;
                m_free = &block[i];
                Poison(&block[i]);
            }
            ++m_inUse;
            return &block[0];
        }
        Slot* s = m_free;
        Unpoison(s);
        m_free = s->next;
        ++m_inUse;
        return s;
    }
    // Storage of a destroyed T back on the free list. Under the address
    // sanitizer a free slot is poisoned, so that a use of a released object
    // is caught as it would be for freed memory.
    void Give(void* p)
    {
        auto* s = static_cast<Slot*>(p);
        s->next = m_free;
        m_free = s;
        Poison(s);
        --m_inUse;
    }
    int InUse() const { return m_inUse; }
    int Allocated() const { return static_cast<int>(m_blocks.size()) * PerBlock; }
    int Blocks() const { return static_cast<int>(m_blocks.size()); }

private:
    union Slot;
#ifdef KS_POOL_POISONING
    // The free-list link stays readable (the leak checker follows it).
    static void Poison(Slot* s)
    {
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(s) + sizeof(Slot*), sizeof(Slot) - sizeof(Slot*));
    }
    static void Unpoison(Slot* s) { ASAN_UNPOISON_MEMORY_REGION(s, sizeof(Slot)); }
#else
    static void Poison(Slot*) {}
    static void Unpoison(Slot*) {}
#endif
    union Slot {
        Slot* next;
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    Slot* m_free = nullptr;
    std::vector<Slot*> m_blocks;
    int m_inUse = 0;
};

// Pool counters for tests and the debug console.
struct PoolStats {
    int inUse;
    int allocated;
};
PoolStats StaticPoolStats();
PoolStats DynamicPoolStats();
PoolStats MapTilePoolStats();
PoolStats StretchedMapTilePoolStats();

// A map static or multi component of art (passed through the season remap
// of statics; ids of 0x4000 and above become 1).
CObj* NewStaticObj(int art);
// A server item, linked at the head of the dynamic-object list.
CDynamicObj* NewDynamicObj(uint32_t serial, int art, int artOffset);

// Used by Release of the pooled classes. Land tiles come from NewMapTile and
// NewStretchedMapTile (render/land.h).
void ReturnStaticObj(CObj* o);
void ReturnDynamicObj(CDynamicObj* o);
