#include "world/placement.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<DeathRow> g_rows;
}

namespace DeathTable {
void Add(uint32_t corpseSerial, uint32_t mobileSerial, uint8_t direction, int fallFlag)
{
    for (DeathRow& r : g_rows)
        if (r.corpseSerial == corpseSerial) {
            r = {corpseSerial, mobileSerial, direction, fallFlag};
            return;
        }
    g_rows.push_back({corpseSerial, mobileSerial, direction, fallFlag});
}

const DeathRow* FindCorpse(uint32_t corpseSerial)
{
    for (const DeathRow& r : g_rows)
        if (r.corpseSerial == corpseSerial)
            return &r;
    return nullptr;
}

void RemoveMobile(uint32_t mobileSerial)
{
    g_rows.erase(std::remove_if(g_rows.begin(), g_rows.end(),
                                [&](const DeathRow& r) { return r.mobileSerial == mobileSerial; }),
                 g_rows.end());
}

void Clear() { g_rows.clear(); }
int Count() { return static_cast<int>(g_rows.size()); }
} // namespace DeathTable
