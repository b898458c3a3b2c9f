/*
 * Translates land ids and static art ids into the ones drawn in the current season. The swap lists
 * are turned into tables while compiling: the land swaps into a full table indexed by id, the
 * static swaps into arrays sorted by source art for a binary search. Both remap methods read
 * Season::current at each call and keep nothing, so a new season affects only the calls made after
 * it.
 */
#include "world/season.h"

#include <algorithm>
#include <array>
#include <cstddef>

int32_t Season::current = 1;
bool Season::reloadDue = false;

namespace {

constexpr int kLandIds = 16384;

struct Swap {
    uint16_t from;
    uint16_t to;
};

// Land swaps of season 3 (seasons 0 to 2 keep every land tile).
constexpr Swap kSeason3Land[] = {
    {196, 282},  {248, 282},  {1521, 282}, {1529, 282},                                      //
    {197, 283},  {249, 283},  {1522, 283}, {1530, 283}, {1533, 283}, {1536, 283},             //
    {198, 284},  {250, 284},  {1523, 284}, {1531, 284}, {1534, 284}, {1537, 284}, {1539, 284}, //
    {199, 285},  {251, 285},  {1524, 285}, {1532, 285}, {1535, 285}, {1538, 285}, {1540, 285}, //
    {206, 1472},                                                                             //
    {804, 913},  {805, 914},  {806, 915},  {807, 916},  {808, 917},  {809, 918},
};

// Starts with each id mapped to itself and then overwrites the swapped ones, so a lookup needs no
// test for a missing entry: 195 stays 195 while 196 gives 282.
constexpr std::array<uint16_t, kLandIds> buildSeason3Land()
{
    std::array<uint16_t, kLandIds> t{};
    for (int i = 0; i < kLandIds; ++i)
        t[i] = static_cast<uint16_t>(i);
    for (const Swap& s : kSeason3Land)
        t[s.from] = s.to;
    return t;
}

constexpr std::array<uint16_t, kLandIds> kSeason3LandTable = buildSeason3Land();

// Static art swaps of each season, {art, art drawn in its place}, grouped by
// the art drawn; looked up by the first art once sorted.
constexpr Swap kSeason0List[] = {
    {3346, 3128}, {3244, 3142}, {3245, 3144}, {3246, 3146}, {3253, 3146}, {3248, 3149}, {3247, 3150},
    {3239, 3204}, {3345, 3207}, {3342, 3262}, {3343, 3263}, {3344, 3264}, {3340, 3369}, {3254, 3371},
    {3341, 3371}, {3348, 3371}, {3347, 3375},
};

constexpr Swap kSeason2List[] = {
    {3239, 3144}, {3271, 3150}, {3211, 3270}, {3212, 3270}, {3213, 3270}, {3214, 3270}, {3278, 3279},
    {3281, 3282}, {3284, 3285}, {3291, 3292}, {3294, 3295}, {3297, 3298}, {3300, 3301}, {3303, 3304},
    {3247, 3341}, {3253, 3344}, {3254, 3371}, {3230, 3391}, {3305, 3391}, {3306, 3392}, {3477, 3479},
    {3481, 3483}, {3244, 6943}, {3245, 6944}, {3246, 6945}, {3204, 6946}, {3248, 6946},
};

constexpr Swap kSeason4List[] = {
    {3306, 3391}, {3305, 3799}, {3230, 4482}, {3345, 4651}, {3348, 4651}, {3351, 4651}, {3245, 6881},
    {3271, 6925}, {3371, 6933}, {3148, 6934}, {3343, 6940}, {3204, 7044}, {3211, 7044},
    // 7053
    {3214, 7053}, {3225, 7053}, {3244, 7053}, {3257, 7053}, {3258, 7053}, {3259, 7053}, {3260, 7053},
    {3261, 7053}, {3262, 7053}, {3350, 7053},
    // 7068
    {3141, 7068}, {3144, 7068}, {3150, 7068}, {3205, 7068}, {3239, 7068}, {3246, 7068}, {3247, 7068},
    {3253, 7068}, {3349, 7068}, {3369, 7068},
    // 7069
    {3142, 7069}, {3145, 7069}, {3254, 7069},
    // 7086
    {3127, 7086}, {3128, 7086}, {3143, 7086}, {3146, 7086}, {3147, 7086}, {3149, 7086}, {3212, 7086},
    {3213, 7086}, {3219, 7086}, {3220, 7086}, {3224, 7086}, {3231, 7086}, {3232, 7086}, {3233, 7086},
    {3234, 7086}, {3235, 7086}, {3236, 7086}, {3248, 7086}, {3249, 7086}, {3250, 7086}, {3251, 7086},
    {3252, 7086}, {3255, 7086}, {3269, 7086}, {3340, 7086}, {3341, 7086}, {3342, 7086}, {3344, 7086},
    {3346, 7086}, {3347, 7086}, {3352, 7086}, {3353, 7086}, {3373, 7086}, {3375, 7086},
    //
    {3256, 7402}, {7038, 7732},
};

template <size_t N>
constexpr std::array<Swap, N> sortedByFrom(const Swap (&list)[N])
{
    std::array<Swap, N> a{};
    for (size_t i = 0; i < N; ++i)
        a[i] = list[i];
    std::sort(a.begin(), a.end(), [](const Swap& x, const Swap& y) { return x.from < y.from; });
    return a;
}

// Compares neighbours only, which finds duplicates just because the array is sorted by then; on an
// unsorted list two equal arts could lie apart unnoticed.
template <size_t N>
constexpr bool uniqueFrom(const std::array<Swap, N>& a)
{
    for (size_t i = 1; i < N; ++i)
        if (a[i - 1].from == a[i].from)
            return false;
    return true;
}

constexpr auto kSeason0 = sortedByFrom(kSeason0List);
constexpr auto kSeason2 = sortedByFrom(kSeason2List);
constexpr auto kSeason4 = sortedByFrom(kSeason4List);
// The search in lookup returns a single entry, so a second swap for the same art would be ignored
// without a word.
static_assert(uniqueFrom(kSeason0) && uniqueFrom(kSeason2) && uniqueFrom(kSeason4),
              "an art may be swapped only once per season");

template <size_t N>
unsigned lookup(const std::array<Swap, N>& a, unsigned artId)
{
    // The search stops at the first source art not below artId, which may be a larger one or the
    // end, hence the equality test. In season 0, 3244 gives 3142, while 3240 also stops at 3244,
    // differs from it and comes back unchanged.
    auto it = std::lower_bound(a.begin(), a.end(), artId, [](const Swap& s, unsigned id) { return s.from < id; });
    return (it != a.end() && it->from == artId) ? it->to : artId;
}

} // namespace

int Season::RemapArt(int landId)
{
    // The range is tested before the table is indexed; a negative id cast to size_t would land far
    // outside it.
    if (landId < 0 || landId >= kLandIds || current != 3)
        return landId;
    return kSeason3LandTable[static_cast<size_t>(landId)];
}

unsigned Season::RemapStatic(unsigned artId)
{
    // Seasons 1 and 3 have no static list and, like values outside 0 to 4, keep the art as it is.
    switch (current) {
    case 0: return lookup(kSeason0, artId);
    case 2: return lookup(kSeason2, artId);
    case 4: return lookup(kSeason4, artId);
    default: return artId;
    }
}
