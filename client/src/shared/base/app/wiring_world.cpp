/*
 * Connects the world model to hues, fonts, bubbles, windows, drawing and the radar, which it
 * reaches only through callbacks. The hue patch handler is set directly; the journal, Unicode
 * speech, object manager and map each get a local table that is filled and then installed by its
 * own setter. Lambdas turn the integer flags of the drawing code into bool and check indexes
 * before tables are read.
 */
#include "app/wiring_world.h"

#include "world/skills.h"
#include "gumps/bark.h"
#include "gumps/drag.h"
#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "net/mobpackets.h"
#include "render/drawmgr.h"
#include "gumps/effects.h"
#include "render/font.h"
#include "render/graphic.h"
#include "render/hue.h"
#include "render/unifont.h"
#include "windows/party.h"
#include "windows/radar.h"
#include "core/app.h"
#include "world/cache.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/unispeech.h"

// Both headers meet here, so the two sets of constants can be compared; changing one alone stops
// the build.
static_assert(CDHDCache::kHueGroupCount == HueManager::kGroupCount, "the cache checks hue groups against the table");
static_assert(CDHDCache::kHueGroupBytes == HueManager::kGroupBytes, "the cache checks hue patches against the table");

void WireWorldModelLinks()
{
    CDHDCache::SetHuePatchHandler(HueManager::PatchGroup);

    JournalLinks journal;
    journal.showBark = [](CObj* speaker, const char* text, uint16_t hue, int font) {
        new CBarkGump(speaker, text, hue, font, nullptr, 0); // links itself
    };
    journal.showCentredBark = [](const char* text, uint16_t hue, int font, int centreX, int centreY) {
        new CBarkGump(text, hue, font, centreX, centreY); // links itself
    };
    journal.showUnicodeBark = [](CObj* speaker, const char16_t* text, uint16_t hue, int font, const char* language,
                                 CGump* over) {
        new CUnicodeBarkGump(speaker, text, hue, font, language, over); // links itself
    };
    journal.hasFont = FontManager::HasFont;
    journal.measureText = [](int font, const char* text, int* width, int* height, int* baseline) {
        FontManager::CalcInfo(font, text, width, height, baseline);
    };
    journal.unicodeFontsLoaded = UnicodeFontsLoaded;
    journal.measureUnicodeText = UnicodeCalcInfo;
    // An index outside 0 to kSkillTableSize - 1 gives 0 instead of reading past the table.
    journal.skillValue = [](int skill) { return skill >= 0 && skill < kSkillTableSize ? skillValues[skill] : uint16_t{0}; };
    journal.skillName = SkillName;
    SetJournalLinks(journal);

    UnicodeSpeechLinks speech;
    speech.deathFading = [] { return DrawManager::deathFadeCounter != 0; };
    SetUnicodeSpeechLinks(speech);

    ObjectManagerLinks objects;
    objects.underTerrain = [] { return DrawManager::underTerrain != 0; };
    // Hands out the table row itself, not a copy, so a write through the pointer changes the
    // shared animation data. An unknown body gives null, which the caller has to expect.
    objects.framesPerCell = [](int body) -> int8_t* {
        return body >= 0 && body < GraphicManager::kAnimInfoBodies ? GraphicManager::animInfo[body] : nullptr;
    };
    objects.inParty = [](uint32_t serial) { return partyList.IsMember(serial); };
    objects.followBubbles = CBarkGump::FollowStack;
    // Calls keep once for each overhead text and passes context through untouched. The text
    // pointer is only good during the call, so keep must copy what it wants to hold.
    objects.eachBubble = [](CObj* speaker, void (*keep)(void*, const char*, uint16_t, int), void* context) {
        for (CBarkGump* b : speaker->OverheadTexts())
            keep(context, b->Text().c_str(), b->Hue(), b->Font());
    };
    // Returns whether a window was found, so the caller can open one when there was none to raise.
    objects.raiseWindowOf = [](CDynamicObj* obj) {
        CGump* open = CGumpManager::FindGumpForObject(obj, 0, 0, CGumpManager::gumpList, 0);
        if (open)
            open->BringToFront(0);
        return open != nullptr;
    };
    // The new window takes the mouse capture, so the drag in progress goes on in it; null comes
    // back when none was opened.
    objects.openAmountWindow = [](CDynamicObj* obj) {
        CGump* stack = CGumpManager::OpenGump(obj, 49, nullptr, 0, 0);
        if (stack)
            MouseManager::SetCapture(stack);
        return stack;
    };
    // After this call old must not be used again, whether or not it was still live.
    objects.replaceDragWindow = [](CGump* old) -> CGump* {
        if (CGumpManager::IsLive(old))
            delete old;
        return new CDragGump(); // links itself on top and takes the capture
    };
    objects.startTargetedCommand = CApp::StartTargetedCommand;
    SetObjectManagerLinks(objects);

    MapLinks map;
    // The level is written even when the result is false.
    map.underTerrain = [](int* level) {
        *level = DrawManager::underTerrainLevel;
        return DrawManager::underTerrain != 0;
    };
    // Stores the state only; a redraw has to be asked for through invalidateScreen.
    map.setUnderTerrain = [](bool under, int level) {
        DrawManager::underTerrain = under ? 1 : 0;
        DrawManager::underTerrainLevel = level;
    };
    map.invalidateScreen = DrawManager::InvalidateScreen;
    // With no radar open there is nothing to mark.
    map.updateRadar = [] {
        if (CRadarGump* radar = CRadarGump::FindOpen())
            radar->MarkImage();
    };
    map.deleteAllEffects = DeleteAllEffects;
    map.clearGameArea = CApp::ClearGameArea;
    MapManager::SetLinks(map);
}
