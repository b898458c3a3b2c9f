/*
 * Fills a table of callbacks through which world objects reach windows, effects, animation
 * recording and sound. Lambdas adapt member calls and fixed arguments to the table's plain
 * signatures. The table is a local, so nothing takes effect until the closing SetWorldObjectLinks
 * call.
 */
#include "app/wiring_objects.h"

#include "gumps/effects.h"
#include "gumps/effectseq.h"
#include "gumps/gumpindex.h"
#include "gumps/gumpmgr.h"
#include "gumps/mapgump.h"
#include "media/sound.h"
#include "render/mobdraw.h"
#include "windows/trade.h"
#include "world/objectlinks.h"
#include "world/objects.h"

void WireWorldObjectLinks()
{
    WorldObjectLinks links;
    links.windowOpen = CGumpManager::IsLive;
    links.windowOwner = [](const CGump* window) { return window->owner; };
    links.clearWindowOwner = [](CGump* window) { window->SetOwner(nullptr); };
    links.deleteWindow = [](CGump* window) { delete window; };
    links.forgetWindowsOwnedBy = [](const CObj* owner) {
        // Every window filed under the object, linked or not.
        const std::vector<CGump*> windows = GumpIndex::Of(owner);
        // The vector is a local copy, so the loop does not depend on the index staying unchanged
        // while SetOwner runs.
        for (CGump* g : windows)
            g->SetOwner(nullptr);
    };
    // Writes the serial only for a trade window; on false, *container keeps the caller's value.
    // The type test has to precede the cast, which checks nothing itself.
    links.tradeContainer = [](CGump* window, uint32_t* container) {
        if (!window->IsTradeGump())
            return false;
        *container = static_cast<CTradeGump*>(window)->myContainerSerial;
        return true;
    };
    links.forgetMobileEffects = ForgetEffectMobile;
    links.endAnimation = [](CMobile* mobile) { RemoveAnimatingMobile(mobile, false); };
    links.recordAnimation = [](CMobile* mobile, int action, int frames, int delay, int repeats, int reverse,
                               int repeatOn) {
        // Needs both the recording flag and a current sequence; false means nothing was recorded.
        if (!CSequence::recording || !CSequence::current)
            return false;
        CSequence::current->AddAnimationRecord(mobile, action, frames, delay, repeats, reverse, repeatOn);
        return true;
    };
    links.playSound = [](int sound, int pan, int level, bool loop, int pitchJitter, bool allowDuplicates) {
        SoundManager::PlaySound(sound, pan, level, loop, pitchJitter, allowDuplicates);
    };
    links.playSoundAt = [](int sound, int x, int y, int z, float levelFactor, bool loop, int pitchJitter,
                           bool allowDuplicates) {
        SoundManager::PlaySoundAt(sound, {x, y, z}, levelFactor, loop, pitchJitter, allowDuplicates);
    };
    links.clearCriminalWarning = [] { CMapGump::criminalWarning = 0; };
    SetWorldObjectLinks(links);
}
