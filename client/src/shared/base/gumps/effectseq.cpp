#include "gumps/effectseq.h"

#include "gumps/gumpmgr.h"
#include "media/sound.h"
#include "report/report.h"
#include "gumps/effects.h"
#include "world/objects.h"

#include <cstring>

int32_t CSequence::recording = 0;
CSequence* CSequence::current = nullptr;

namespace {

// A recorded mobile is acted on only while it is still listed.
bool Listed(const CMobile* m)
{
    if (!m)
        return false;
    for (const CMobile* l = MobileListHead(); l; l = l->mobNext)
        if (l == m)
            return true;
    return false;
}

} // namespace

int EffectRecordType(const EffectRequest& r)
{
    int type = r.kind == 2 ? 0 : r.kind == 3 ? 1 : r.kind == 1 ? 2 : r.source ? (r.target ? 6 : 5) : (r.target ? 4 : 3);
    if (r.variant == 1)
        type += 9;
    return type;
}

CSequence::CSequence() { KSReport::message("CSequence::CSequence(): begin.\n"); }

CSequence::~CSequence()
{
    if (current == this)
        current = nullptr;
    // Nothing that waits for this sequence may continue it after this.
    for (CGump* g = CGumpManager::gumpList; g; g = g->next)
        if (g->IsMissileGump() && static_cast<CMissileGump*>(g)->sequence == this)
            static_cast<CMissileGump*>(g)->sequence = nullptr;
    for (CMobile* m = MobileListHead(); m; m = m->mobNext)
        if (m->sequence == this)
            m->sequence = nullptr;
}

void CSequence::EndRecording()
{
    if (recording && current)
        delete current; // clears current
    recording = 0;
}

void CSequence::AddRecord(int type, const void* data, int length)
{
    if (records.size() >= kMaxRecords) {
        if (!droppedReported)
            KSReport::error("CSequence::AddRecord: the sequence holds %zu records; later ones are dropped.\n",
                            records.size());
        droppedReported = true;
        return;
    }
    Record r{type, {}};
    if (data && length > 0)
        r.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    records.push_back(std::move(r));
}

bool CSequence::PlayRecord(const Record& record)
{
    if (record.type == kSoundRecord) {
        if (record.data.size() < 8)
            return false;
        uint16_t v[4];
        std::memcpy(v, record.data.data(), sizeof v);
        SoundManager::PlaySoundAt(v[0], SoundManager::Position{v[1], v[2], static_cast<int16_t>(v[3])}, 1.0f, false,
                                  0, false);
        return false;
    }
    if (record.type == kAnimationRecord) {
        if (record.data.size() != sizeof(AnimationRecord))
            return false;
        AnimationRecord a;
        std::memcpy(&a, record.data.data(), sizeof a);
        if (!Listed(a.mobile))
            return false;
        // The recorded repeat count and direction flags are not replayed.
        a.mobile->StartAnimation(a.action, a.frames, a.delay, 1, 0, 0);
        a.mobile->sequence = this;
        return true;
    }
    if (record.data.size() != sizeof(EffectRequest))
        return false;
    EffectRequest r;
    std::memcpy(&r, record.data.data(), sizeof r);
    if ((r.source && !Listed(r.source)) || (r.target && !Listed(r.target)))
        return false;
    if ((r.kind == 1 || r.kind == 3) && !r.source)
        return false;
    CMissileGump* effect = ShowEffectRequest(r);
    if (!effect)
        return false;
    effect->sequence = this;
    return true;
}

void CSequence::PlayFrom(size_t from)
{
    // Iterative, so a long list of sounds repeated many times plays without
    // nesting one call per record.
    size_t i = from;
    for (;;) {
        if (i >= records.size()) {
            --repeatCount;
            if (repeatCount == 0 || records.empty()) {
                delete this;
                return;
            }
            i = 0;
        }
        currentRecord = i;
        if (PlayRecord(records[i]))
            return;
        ++i;
    }
}

void CSequence::Play()
{
    if (records.empty()) {
        delete this;
        return;
    }
    PlayFrom(0);
}

void CSequence::PlayNext() { PlayFrom(currentRecord + 1); }
