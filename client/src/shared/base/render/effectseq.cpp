/*
 * Stores effect, animation and sound records as raw bytes and plays them back in order. Effects
 * arrive from Dispatch as whole EffectRequest copies, and PlayRecord sends them back through
 * ShowEffect or ShowHuedEffect. Play consumes the sequence: it ends by deleting the object.
 */
#include "render/effectseq.h"

#include "media/sound.h"
#include "platform/report.h"
#include "render/effects.h"
#include "world/objects.h"

#include <cstring>

int32_t CSequence::recording = 0;
CSequence* CSequence::current = nullptr;

namespace {

// A recorded mobile is acted on only while it is still listed.
bool Listed(const CMobile* m)
{
    // Compares addresses without dereferencing m, so a pointer to a mobile deleted since recording
    // can be tested.
    for (const CMobile* l = MobileListHead(); l; l = l->mobNext)
        if (l == m)
            return true;
    return false;
}

} // namespace

CSequence::CSequence() { KSReport::message("CSequence::CSequence(): begin.\n"); }

CSequence::~CSequence()
{
    if (current == this)
        current = nullptr;
}

void CSequence::AddRecord(int type, const void* data, int length)
{
    Record r{type, {}};
    if (data && length > 0)
        r.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    records.push_back(std::move(r));
}

void CSequence::PlayRecord(const Record& record)
{
    // Sound data is four 16-bit values in host byte order: the sound, then the position. The last
    // is signed, so 0xFFFB becomes -5. Bytes beyond the first eight are ignored.
    if (record.type == 8) {
        if (record.data.size() < 8)
            return;
        uint16_t v[4];
        std::memcpy(v, record.data.data(), sizeof v);
        SoundManager::PlaySoundAt(v[0], SoundManager::Position{v[1], v[2], static_cast<int16_t>(v[3])}, 1.0f, false,
                                  0, false);
        return;
    }
    if (record.type == 7 || record.data.size() != sizeof(EffectRequest))
        return; // animations wait for the mobile drawing
    EffectRequest r;
    std::memcpy(&r, record.data.data(), sizeof r);
    if ((r.source && !Listed(r.source)) || (r.target && !Listed(r.target)))
        return;
    if (r.variant == 1)
        ShowHuedEffect(r.kind, r.source, r.target, r.graphic, r.from, r.to, r.params, r.hue, r.renderMode);
    else
        ShowEffect(r.kind, r.source, r.target, r.graphic, r.from, r.to, r.params);
}

void CSequence::Play()
{
    // A repeatCount of 0 plays once, and 3 plays three times in all.
    const int repeats = repeatCount ? repeatCount : 1;
    for (int pass = 0; pass < repeats && !records.empty(); ++pass)
        for (const Record& r : records)
            PlayRecord(r);
    delete this;
}
