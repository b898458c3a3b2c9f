/*
 * Keeps two matching lists over the same set of links between modules: one reports which are
 * empty, the other puts them back to their unwired state. Plain structs of function pointers are
 * checked slot by slot without naming their fields, while hooks held as std::function, single
 * handlers and static members are named one at a time. Both lists run in the same order, so they
 * can be compared line by line. A new link struct or static hook has to be added to both by hand.
 */
#include "app/linkregistry.h"

#include "gumps/choice.h"
#include "gumps/drag.h"
#include "gumps/gmchat.h"
#include "gumps/mapgump.h"
#include "gumps/inputwin.h"
#include "gumps/msgbox.h"
#include "gumps/mouse.h"
#include "gumps/windowlinks.h"
#include "frontend/frontendlinks.h"
#include "net/charlist.h"
#include "wire/clientsock.h"
#include "net/extended.h"
#include "net/objpackets.h"
#include "wire/serverping.h"
#include "net/speechpackets.h"
#include "core/browser.h"
#include "core/config.h"
#include "core/serverwork.h"
#include "core/mainwindow.h"
#include "render/drawitem.h"
#include "services/gmslinks.h"
#include "render/graphic.h"
#include "render/itemdraw.h"
#include "render/mobdraw.h"
#include "render/preview.h"
#include "services/gms.h"
#include "world/cache.h"
#include "world/journal.h"
#include "world/map.h"
#include "world/objectlinks.h"
#include "world/objmgr.h"
#include "world/placement.h"
#include "session/macros.h"
#include "windows/servicelinks.h"
#include "app/update.h"
#include "os/popup_menu.h"
#include "files/save.h"
#include "world/unispeech.h"
#include "world/stepanim.h"
#include "world/walk.h"

#include <cstring>
#include <functional>
#include <type_traits>

namespace {

using Slot = void (*)();

// A struct made only of function pointers, walked slot by slot, so a field
// added later is covered without touching this list.
template <typename S> void CheckSlots(const char* name, const S& links, std::vector<std::string>& unset)
{
    // A std::function member stops the build here, because it is not trivially copyable, and so
    // does a struct whose size is not a whole number of pointers. Other data of pointer size would
    // still pass, and a zero in it would be reported as an empty slot, so a struct handed to this
    // template must hold function pointers and nothing else.
    static_assert(std::is_trivially_copyable_v<S> && sizeof(S) % sizeof(Slot) == 0,
                  "a plain link struct holds function pointers only");
    // The number of fields comes from the size: with 8-byte pointers, a struct of 24 bytes has 3
    // slots.
    constexpr size_t count = sizeof(S) / sizeof(Slot);
    Slot slots[count];
    // The bytes are copied into real Slot objects, so the struct is not read through a pointer to
    // an unrelated type. The copied pointers are only compared with null and never called, which
    // matters because their true signatures differ from Slot.
    std::memcpy(slots, &links, sizeof links);
    // The position is the field's place in its declaration, counted from 0. If the second of three
    // fields in MouseLinks is null, the text added is "MouseLinks 1". Reordering the fields of a
    // struct therefore changes which field a number means.
    for (size_t i = 0; i < count; ++i)
        if (!slots[i])
            unset.push_back(std::string(name) + " " + std::to_string(i));
}

// For a link that has no slot to walk: the caller works out whether it is set, and the name goes
// into the list as given, with no number after it.
void Check(const char* name, bool set, std::vector<std::string>& unset)
{
    if (!set)
        unset.push_back(name);
}

} // namespace

// Reads the links as they stand at the moment of the call and changes none of them, so it gives a
// useful answer only after the wiring has been done. The texts come out in the order of the checks
// below, and an empty result means that every link listed here is set.
std::vector<std::string> UnsetLinks()
{
    std::vector<std::string> unset;
    CheckSlots("InputWindowLinks", CurrentInputWindowLinks(), unset);
    CheckSlots("MouseLinks", MouseManager::Links(), unset);
    CheckSlots("ObjectPacketHooks", objectPacketHooks(), unset);
    CheckSlots("SpeechPacketLinks", CurrentSpeechPacketLinks(), unset);
    CheckSlots("WindowLinks", windowLinks, unset);
    CheckSlots("ExtendedCommandLinks", extendedCommandLinks(), unset);
    CheckSlots("FrameHooks", CurrentFrameHooks(), unset);
    CheckSlots("MacroLinks", CurrentMacroLinks(), unset);
    CheckSlots("FrameSteps", CurrentFrameSteps(), unset);
    CheckSlots("ShardListLinks", CurrentShardListLinks(), unset);
    CheckSlots("CharacterScreenLinks", characterScreenLinks(), unset);
    CheckSlots("ConnectionLossLinks", connectionLossLinks(), unset);
    CheckSlots("ConnectionLinks", connectionLinks(), unset);
    CheckSlots("PingLinks", pingLinks(), unset);
    CheckSlots("StepViewLinks", stepViewLinks(), unset);
    CheckSlots("GmsPageLinks", gmsPageLinks(), unset);
    CheckSlots("GmsLinks", CurrentGmsLinks(), unset);
    CheckSlots("JournalLinks", CurrentJournalLinks(), unset);
    CheckSlots("UnicodeSpeechLinks", CurrentUnicodeSpeechLinks(), unset);
    CheckSlots("ObjectManagerLinks", CurrentObjectManagerLinks(), unset);
    CheckSlots("WorldObjectLinks", CurrentWorldObjectLinks(), unset);
    CheckSlots("PlacementLinks", CurrentPlacementLinks(), unset);
    CheckSlots("MapLinks", MapManager::CurrentLinks(), unset);
    CheckSlots("BrowserLinks", browserLinks(), unset);
    CheckSlots("ServerWorkLinks", serverWorkLinks(), unset);
    CheckSlots("GumpWindowLinks", gumpWindowLinks(), unset);
    CheckSlots("GMChatLinks", gmChatLinks(), unset);
    CheckSlots("PreviewLinks", previewLinks(), unset);
    CheckSlots("MapGumpLinks", mapGumpLinks(), unset);
    CheckSlots("DragLinks", dragLinks(), unset);
    CheckSlots("WindowServiceLinks", windowServiceLinks(), unset);
    CheckSlots("FrontEndLinks", frontEndLinks(), unset);
    CheckSlots("MacroCommandLinks", macroCommandLinks(), unset);
    CheckSlots("WorldEntryLinks", worldEntryLinks(), unset);
    // These are single handlers rather than structs, so each is tested through its own getter. The
    // popup menu chooser's getter already answers with a bool, so it needs no comparison with
    // null.
    Check("WaitingBoxCancel", CurrentWaitingBoxCancel() != nullptr, unset);
    Check("IncomingTranslator", CurrentIncomingTranslator() != nullptr, unset);
    Check("PopupMenuChooser", os::PopupMenuChooserInstalled(), unset);
    Check("SaveFailureTeller", files::CurrentSaveFailureTeller() != nullptr, unset);

    // Hooks held as std::function: named one by one; the size check stops a
    // new one from being left out of this list.
    const ConfigHooks& c = configHooks();
    // The count of 10 has to match the Check lines that follow. An eleventh std::function in
    // ConfigHooks makes the struct larger and stops the build here until its line is added and the
    // number raised. The size can only show that a field was added or removed: swapping one hook
    // for another keeps it at 10, but the old name below then no longer compiles.
    static_assert(sizeof(ConfigHooks) == 10 * sizeof(std::function<void()>), "list every ConfigHooks field below");
    Check("ConfigHooks setCircleRadius", bool(c.setCircleRadius), unset);
    Check("ConfigHooks setCirclePosition", bool(c.setCirclePosition), unset);
    Check("ConfigHooks setGamePlayWindowSize", bool(c.setGamePlayWindowSize), unset);
    Check("ConfigHooks enableTranslationServer", bool(c.enableTranslationServer), unset);
    Check("ConfigHooks setFullScreen", bool(c.setFullScreen), unset);
    Check("ConfigHooks isFullScreen", bool(c.isFullScreen), unset);
    Check("ConfigHooks enableSound", bool(c.enableSound), unset);
    Check("ConfigHooks enableMusic", bool(c.enableMusic), unset);
    Check("ConfigHooks setSoundVolume", bool(c.setSoundVolume), unset);
    Check("ConfigHooks setMusicVolume", bool(c.setMusicVolume), unset);

    // Seams kept as static members, named one by one.
    Check("DrawSeams highlighted", DrawSeams::highlighted != nullptr, unset);
    Check("DrawSeams circleCovers", DrawSeams::circleCovers != nullptr, unset);
    Check("DrawSeams circleBlit", DrawSeams::circleBlit != nullptr, unset);
    // No size check can cover static members, since they do not count towards the size of their
    // class. A new one goes unnoticed by the wiring test until it is given a line here.
    Check("MobileSeams targetCursorUp", MobileSeams::targetCursorUp != nullptr, unset);
    Check("MobileSeams combatant", MobileSeams::combatant != nullptr, unset);
    Check("MobileSeams inHighlightSet", MobileSeams::inHighlightSet != nullptr, unset);
    Check("MobileSeams helpQueueCustomer", MobileSeams::helpQueueCustomer != nullptr, unset);
    Check("MobileSeams markLightDirty", MobileSeams::markLightDirty != nullptr, unset);
    Check("MobileSeams markCircleDirty", MobileSeams::markCircleDirty != nullptr, unset);
    Check("Walker popWalkKey", Walker::popWalkKey != nullptr, unset);
    Check("Walker thirdStatFull", Walker::thirdStatFull != nullptr, unset);
    Check("Walker updateRoofCut", Walker::updateRoofCut != nullptr, unset);
    Check("Walker markLightsDirty", Walker::markLightsDirty != nullptr, unset);
    Check("Walker updateBarkPositions", Walker::updateBarkPositions != nullptr, unset);
    Check("Walker closeOutOfReachWindows", Walker::closeOutOfReachWindows != nullptr, unset);
    Check("Walker cursorInWalkEllipse", Walker::cursorInWalkEllipse != nullptr, unset);
    Check("Walker redrawView", Walker::redrawView != nullptr, unset);
    Check("Walker ctrlKeyHeld", Walker::ctrlKeyHeld != nullptr, unset);
    Check("DrawMapThingie isPartyMember", DrawMapThingie::isPartyMember != nullptr, unset);
    Check("CDHDCache huePatch", CDHDCache::HuePatchHandler() != nullptr, unset);
    return unset;
}

// Drops whatever was wired before, so that pointers set by one test are not called in the next. A
// link missing from this list would keep its old target.
void ResetLinks()
{
    // Each struct is replaced whole by a freshly made one instead of being cleared field by field,
    // so a field added later is reset without a change here.
    SetInputWindowLinks(InputWindowLinks());
    MouseManager::SetLinks(MouseLinks());
    objectPacketHooks() = ObjectPacketHooks();
    SetSpeechPacketLinks(SpeechPacketLinks());
    windowLinks = WindowLinks();
    extendedCommandLinks() = ExtendedCommandLinks();
    SetFrameHooks(FrameHooks());
    SetMacroLinks(MacroLinks());
    // The exception among the structs: it goes back to its default steps, not to an empty struct.
    // After a reset, UnsetLinks reports for FrameSteps only the slots that those defaults leave
    // null.
    SetFrameSteps(DefaultFrameSteps());
    SetShardListLinks(ShardListLinks());
    ResetCharacterScreenLinks();
    connectionLossLinks() = ConnectionLossLinks();
    connectionLinks() = ConnectionLinks();
    pingLinks() = PingLinks();
    stepViewLinks() = StepViewLinks();
    gmsPageLinks() = GmsPageLinks();
    SetGmsLinks(GmsLinks());
    SetJournalLinks(JournalLinks());
    SetUnicodeSpeechLinks(UnicodeSpeechLinks());
    SetObjectManagerLinks(ObjectManagerLinks());
    SetWorldObjectLinks(WorldObjectLinks());
    SetPlacementLinks(PlacementLinks());
    MapManager::SetLinks(MapLinks());
    browserLinks() = BrowserLinks();
    serverWorkLinks() = ServerWorkLinks();
    gumpWindowLinks() = GumpWindowLinks();
    gmChatLinks() = GMChatLinks();
    previewLinks() = PreviewLinks();
    mapGumpLinks() = MapGumpLinks();
    dragLinks() = DragLinks();
    windowServiceLinks() = WindowServiceLinks();
    frontEndLinks() = FrontEndLinks();
    macroCommandLinks() = MacroCommandLinks();
    worldEntryLinks() = WorldEntryLinks();
    SetWaitingBoxCancel(nullptr);
    SetIncomingTranslator(nullptr);
    os::SetPopupMenuChooser(nullptr);
    files::SetSaveFailureTeller(nullptr);
    // A default-made std::function holds no target and tests false, which is what the bool checks
    // in UnsetLinks look for.
    configHooks() = ConfigHooks();
    DrawSeams::reset();
    MobileSeams::reset();
    // Walker's hooks are cleared one by one, so a new hook needs its own line here as well as its
    // check in UnsetLinks.
    Walker::popWalkKey = nullptr;
    Walker::thirdStatFull = nullptr;
    Walker::updateRoofCut = nullptr;
    Walker::markLightsDirty = nullptr;
    Walker::updateBarkPositions = nullptr;
    Walker::closeOutOfReachWindows = nullptr;
    Walker::cursorInWalkEllipse = nullptr;
    Walker::redrawView = nullptr;
    Walker::ctrlKeyHeld = nullptr;
    DrawMapThingie::isPartyMember = nullptr;
    CDHDCache::SetHuePatchHandler(nullptr);
}
