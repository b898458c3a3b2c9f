#pragma once
// Calls the world objects make into the windows, effects and sound above
// them; the program wires them at start-up. Unset, each reports once that it
// is not available: no window counts as open (so none is closed or deleted),
// no sequence records an animation, no step sound plays and the criminal
// warning stays as it is.
#include <cstdint>

class CGump;
class CMobile;
class CObj;

struct WorldObjectLinks {
    // True while the window is open (not yet deleted).
    bool (*windowOpen)(const CGump* window) = nullptr;
    // The object an open window belongs to, and forgetting it.
    CObj* (*windowOwner)(const CGump* window) = nullptr;
    void (*clearWindowOwner)(CGump* window) = nullptr;
    // Deletes an open window.
    void (*deleteWindow)(CGump* window) = nullptr;
    // Clears the owner of every open window the object owns.
    void (*forgetWindowsOwnedBy)(const CObj* owner) = nullptr;
    // True when the open window is a trade window; *container is then the
    // serial of its own side's container.
    bool (*tradeContainer)(CGump* window, uint32_t* container) = nullptr;
    // Unhooks the effects and the sequence that wait on a mobile that goes.
    void (*forgetMobileEffects)(CMobile* mobile) = nullptr;
    // Ends the mobile's running animation: its waiting sequences move on and
    // a death fall resolves its death row (which releases the mobile).
    void (*endAnimation)(CMobile* mobile) = nullptr;
    // Adds the animation to the sequence being recorded; false when none is.
    bool (*recordAnimation)(CMobile* mobile, int action, int frames, int delay, int repeats, int reverse,
                            int repeatOn) = nullptr;
    // The step sounds: the player's own unplaced, another mobile's at its cell.
    void (*playSound)(int sound, int pan, int level, bool loop, int pitchJitter, bool allowDuplicates) = nullptr;
    void (*playSoundAt)(int sound, int x, int y, int z, float levelFactor, bool loop, int pitchJitter,
                        bool allowDuplicates) = nullptr;
    // A notoriety read of 100 or more turns the criminal warning off.
    void (*clearCriminalWarning)() = nullptr;
};
void SetWorldObjectLinks(const WorldObjectLinks& links);
const WorldObjectLinks& CurrentWorldObjectLinks();
