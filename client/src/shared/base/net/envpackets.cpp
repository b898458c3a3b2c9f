/*
 * Applies the server's light, clock, sound, music, weather, effect and browser packets to the
 * managers that show or play them. Handlers read their fields into locals in wire order and,
 * except for the web address, return without a log entry of their own if the packet proved bad, so
 * partial values do not reach the game. The three effect packets resolve their serials through
 * EffectMobile and fall back on map locations where no mobile is found. The sequence and sound
 * handlers share CSequence::recording and CSequence::current: while a recording is open,
 * positioned sounds are stored in it instead of being played.
 */
#include "net/envpackets.h"

#include "core/bounds.h"
#include "gumps/gump.h"
#include "gumps/gumpmgr.h"
#include "gumps/serverwindows.h"
#include "media/music.h"
#include "media/sound.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "core/browser.h"
#include "core/mainwindow.h"
#include "render/drawmgr.h"
#include "core/huenumber.h"
#include "gumps/effects.h"
#include "gumps/effectseq.h"
#include "render/lights.h"
#include "windows/radar.h"
#include "core/app.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "gumps/weather.h"

#include <cstring>
#include <string>

namespace {

// The highest id played at a position; ambient sounds are not held to it.
constexpr int kMaxPositionedSound = 654;
// Tags a sound among the records of a CSequence.
constexpr int kSoundRecordType = 8;

// A serial counts as an end of an effect only when it names a mobile.
CMobile* EffectMobile(uint32_t serial)
{
    // Serial 0 means no object and is not looked up.
    CObj* o = serial ? CObjectManager::FindObject(serial) : nullptr;
    // The type is tested before the cast, so an item's serial gives null and the caller uses the
    // packet's location for that end.
    return o && o->IsMobile() ? static_cast<CMobile*>(o) : nullptr;
}

// A box for each packet, while few are open.
void ShowSequenceBox(const char* text) { ServerWindows::ShowMessage(text, bounds::kMessageBoxes, 1); }

// Carries the shared effect fields from ReadEffectFields to the two handlers. The hue and render
// mode of 0xC0 stay outside it, as 0x70 does not have them.
struct EffectFields {
    uint8_t kind;
    uint32_t source, target;
    uint16_t art;
    EffectLocation from, to;
    EffectParams params;
};

// The fields 0x70 and 0xC0 share (offsets 1 to 27).
void ReadEffectFields(ReceivedPacket& packet, int* offset, EffectFields* f)
{
    // Consumes 27 bytes and leaves *offset just behind them, where 0xC0 goes on with its hue. It
    // does not test for a bad packet; the callers do so before using the fields.
    uint16_t sx = 0, sy = 0, tx = 0, ty = 0;
    uint8_t sz = 0, tz = 0;
    PacketGetByte(packet, offset, &f->kind);
    PacketGetLong(packet, offset, &f->source);
    PacketGetLong(packet, offset, &f->target);
    PacketGetShort(packet, offset, &f->art);
    PacketGetShort(packet, offset, &sx);
    PacketGetShort(packet, offset, &sy);
    PacketGetByte(packet, offset, &sz);
    PacketGetShort(packet, offset, &tx);
    PacketGetShort(packet, offset, &ty);
    PacketGetByte(packet, offset, &tz);
    PacketGetByte(packet, offset, &f->params.speed);
    PacketGetByte(packet, offset, &f->params.duration);
    PacketGetByte(packet, offset, &f->params.reverse);
    PacketGetByte(packet, offset, &f->params.bounce);
    PacketGetByte(packet, offset, &f->params.fixedDirection);
    PacketGetByte(packet, offset, &f->params.explode);
    // Height is a signed byte on the wire: 0xF6 is -10, not 246.
    f->from = {sx, sy, static_cast<int8_t>(sz)};
    f->to = {tx, ty, static_cast<int8_t>(tz)};
}

} // namespace

// 0x4F: level.
void HandleGlobalLightPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t level = 0;
    PacketGetByte(packet, &offset, &level);
    // The bad test has to come first, since a failed read would otherwise pass for level 0. An
    // unchanged level returns early and saves a full redraw.
    if (PacketIsBad(packet) || level == lightLevelGlobal)
        return;
    // Stored before the radar and the screen are marked, so that their next drawing uses the new
    // level.
    lightLevelGlobal = level;
    if (CRadarGump* radar = CRadarGump::FindOpen())
        radar->MarkImage();
    DrawManager::InvalidateScreen();
}

// 0x4E: serial, level.
void HandlePersonalLightPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint8_t level = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetByte(packet, &offset, &level);
    if (PacketIsBad(packet))
        return;
    // A level for an object the client does not know is ignored.
    if (CObj* o = CObjectManager::FindObject(serial))
        o->SetPersonalLight(level);
}

// 0x5B: hour, minute, second.
void HandleGameTimePacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t hour = 0, minute = 0, second = 0;
    PacketGetByte(packet, &offset, &hour);
    PacketGetByte(packet, &offset, &minute);
    PacketGetByte(packet, &offset, &second);
    // The three parts are stored together or not at all, so the clock never mixes an old hour with
    // a new minute.
    if (PacketIsBad(packet))
        return;
    CApp::gameClockHour = hour;
    CApp::gameClockMinute = minute;
    CApp::gameClockSecond = second;
}

// 0x54: mode, sound id, unused, x, y, z.
void HandlePlaySoundPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t mode = 0;
    uint16_t id = 0, unused = 0, x = 0, y = 0, z = 0;
    PacketGetByte(packet, &offset, &mode);
    PacketGetShort(packet, &offset, &id);
    PacketGetShort(packet, &offset, &unused);
    PacketGetShort(packet, &offset, &x);
    PacketGetShort(packet, &offset, &y);
    PacketGetShort(packet, &offset, &z);
    if (PacketIsBad(packet))
        return;
    // Mode 0 changes the ambient sound and ignores the position. It is handled before the id limit
    // and before the recording test, so an ambient change takes effect at once even during a
    // recording.
    if (mode == 0) {
        SoundManager::SetAmbient(id);
        return;
    }
    if (id > kMaxPositionedSound)
        return;
    // While a sequence is being recorded the sound becomes a record of four 16-bit values, 8 bytes
    // in all, and is not heard now. The order id, x, y, z has to match what the sequence reads
    // back when it plays.
    if (CSequence::recording && CSequence::current) {
        const uint16_t record[4] = {id, x, y, z};
        CSequence::current->AddRecord(kSoundRecordType, record, sizeof record);
        return;
    }
    // The height was read unsigned and gets its sign here: 0xFFF6 becomes -10.
    SoundManager::PlaySoundAt(id, SoundManager::Position{x, y, static_cast<int16_t>(z)}, 1.0f, false, 0, false);
}

// 0x6D: song number.
void HandlePlayMusicPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint16_t song = 0;
    PacketGetShort(packet, &offset, &song);
    if (PacketIsBad(packet))
        return;
    MusicManager::PlaySong(song, 1, 0);
}

// 0x65: type, count, signed value.
void HandleWeatherPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t type = 0, count = 0, value = 0;
    PacketGetByte(packet, &offset, &type);
    PacketGetByte(packet, &offset, &count);
    PacketGetByte(packet, &offset, &value);
    if (PacketIsBad(packet))
        return;
    // The last byte is signed, so 0xEC is passed on as -20.
    WeatherManager::OnWeather(type, count, static_cast<int8_t>(value));
}

// 0x70: kind, source, target, art, source x y z, target x y z, six parameters.
void HandleEffectPacket(ReceivedPacket& packet)
{
    int offset = 0;
    EffectFields f{};
    ReadEffectFields(packet, &offset, &f);
    if (PacketIsBad(packet))
        return;
    // Either mobile may be null, so both locations are always passed as well.
    ShowEffect(f.kind, EffectMobile(f.source), EffectMobile(f.target), f.art, f.from, f.to, f.params);
}

// 0xC0: the fields of 0x70, then hue and render mode.
void HandleHuedEffectPacket(ReceivedPacket& packet)
{
    int offset = 0;
    EffectFields f{};
    uint32_t hue = 0, renderMode = 0;
    ReadEffectFields(packet, &offset, &f);
    PacketGetLong(packet, &offset, &hue);
    PacketGetLong(packet, &offset, &renderMode);
    // Tested after the two extra fields, so a packet that ends behind the shared part shows no
    // effect at all rather than one without its hue.
    if (PacketIsBad(packet))
        return;
    ShowHuedEffect(f.kind, EffectMobile(f.source), EffectMobile(f.target), f.art, f.from, f.to, f.params,
                   hues::FromPacket(hue), static_cast<int32_t>(renderMode));
}

// 0x23: art, art offset, two unused values, source serial, x, y, z, target
// serial, x, y, z.
void HandleItemMoveEffectPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint16_t art = 0, unused1 = 0, unused2 = 0, sx = 0, sy = 0, tx = 0, ty = 0;
    uint8_t artOffset = 0, sz = 0, tz = 0;
    uint32_t source = 0, target = 0;
    PacketGetShort(packet, &offset, &art);
    PacketGetByte(packet, &offset, &artOffset);
    PacketGetShort(packet, &offset, &unused1);
    PacketGetShort(packet, &offset, &unused2);
    PacketGetLong(packet, &offset, &source);
    PacketGetShort(packet, &offset, &sx);
    PacketGetShort(packet, &offset, &sy);
    PacketGetByte(packet, &offset, &sz);
    PacketGetLong(packet, &offset, &target);
    PacketGetShort(packet, &offset, &tx);
    PacketGetShort(packet, &offset, &ty);
    PacketGetByte(packet, &offset, &tz);
    if (PacketIsBad(packet))
        return;
    // Added as int, so a high art number with an offset cannot wrap around 16 bits: 0x0EED with
    // offset 2 gives 0x0EEF, and 0xFFFF with 255 gives 65790.
    const int graphic = art + artOffset;
    const EffectLocation from{sx, sy, static_cast<int8_t>(sz)}, to{tx, ty, static_cast<int8_t>(tz)};
    CMobile* src = EffectMobile(source);
    CMobile* dst = EffectMobile(target);
    // This packet carries no speed or flags of its own, so every item move uses these values.
    constexpr int kSpeed = 5, kFixedDirection = 1, kExplode = 0;
    // Each end is a mobile if its serial names one, otherwise the packet's location. An item
    // picked up from the ground by a player has only a target mobile and flies from the location
    // to that mobile; one moved between two containers on the ground flies from location to
    // location.
    if (src && dst)
        ShowMovingEffectObjToObj(graphic, src, dst, kSpeed, kFixedDirection, kExplode);
    else if (src)
        ShowMovingEffectObjToLoc(graphic, src, to, kSpeed, kFixedDirection, kExplode);
    else if (dst)
        ShowMovingEffectLocToObj(graphic, from, dst, kSpeed, kFixedDirection, kExplode);
    else
        ShowMovingEffectLocToLoc(graphic, from, to, kSpeed, kFixedDirection, kExplode);
}

// 0x7B: 0 starts recording; a repeat count ends it and plays.
void HandleSequencePacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t value = 0;
    PacketGetByte(packet, &offset, &value);
    if (PacketIsBad(packet))
        return;
    if (value == 0) {
        // A second start is refused and the open recording keeps its records.
        if (CSequence::recording) {
            ShowSequenceBox("already sequencing!");
            return;
        }
        CSequence::recording = 1;
        // Allocated with new because it outlives this call: later packets add to it until a repeat
        // count arrives.
        CSequence::current = new CSequence();
        return;
    }
    // Both have to be set. The flag is cleared here too, so that a recording without a sequence
    // does not block the next start.
    if (!CSequence::recording || !CSequence::current) {
        CSequence::recording = 0;
        ShowSequenceBox("not sequencing!");
        return;
    }
    // Switched off before Play, so that a sound packet arriving during the playback is played
    // instead of being added to the running sequence.
    CSequence::recording = 0;
    CSequence* sequence = CSequence::current;
    sequence->repeatCount = value;
    // Do not use the pointer after this call, as the sequence frees itself.
    sequence->Play(); // plays the first record; the sequence deletes itself after the last
}

// 0xA5: the rest of the packet is a web address to open in the browser.
void HandleOpenUrlPacket(ReceivedPacket& packet)
{
    int offset = 0;
    const uint8_t* text = nullptr;
    const int n = PacketGetPointer(packet, &offset, &text, PacketRemaining(packet, 0));
    std::string address(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
    // Cuts the address at its first zero byte, so a terminator and any bytes behind it are not
    // part of the string.
    address.resize(std::strlen(address.c_str()));
    // Full screen is left first, so that the browser does not open behind the game.
    LeaveFullScreen();
    OpenWebBrowser(address.c_str());
}

// Ties each packet number to its handler; call it before such packets are dispatched.
void RegisterEnvironmentPacketHandlers()
{
    RegisterPacketHandler(0x4F, HandleGlobalLightPacket);
    RegisterPacketHandler(0x4E, HandlePersonalLightPacket);
    RegisterPacketHandler(0x5B, HandleGameTimePacket);
    RegisterPacketHandler(0x54, HandlePlaySoundPacket);
    RegisterPacketHandler(0x6D, HandlePlayMusicPacket);
    RegisterPacketHandler(0x65, HandleWeatherPacket);
    RegisterPacketHandler(0x70, HandleEffectPacket);
    RegisterPacketHandler(0xC0, HandleHuedEffectPacket);
    RegisterPacketHandler(0x23, HandleItemMoveEffectPacket);
    RegisterPacketHandler(0x7B, HandleSequencePacket);
    RegisterPacketHandler(0xA5, HandleOpenUrlPacket);
}
