#include "gumps/effectseq.h"

#include "core/bounds.h"
#include "gumps/gumpmgr.h"
#include "media/sound.h"
#include "report/report.h"
#include "gumps/effects.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <algorithm>
#include <cstring>

int32_t CSequence::recording = 0;
CSequence* CSequence::current = nullptr;

namespace {

// The sequences that exist, oldest first (at most bounds::kSequences).
std::vector<CSequence*> g_live;
BoundTally g_sequenceTally("CSequence::CSequence", "effect sequences", BoundTally::Past::OldestGone);

// A recorded mobile is acted on only while its serial still names it and it
// is in the list of mobiles (a mobile that goes leaves the list before its
// sequences move on): after another mobile, or the list's head.
CMobile* Listed(const ObjRef<CMobile>& ref)
{
    CMobile* m = ref.Get();
    if (!m || CObjectManager::FindObject(ref.serial()) != m)
        return nullptr;
    return m->mobPrev || MobileListHead() == m ? m : nullptr;
}

} // namespace

int EffectRecordType(const EffectRequest& r)
{
    int type = r.kind == 2 ? 0 : r.kind == 3 ? 1 : r.kind == 1 ? 2 : r.source ? (r.target ? 6 : 5) : (r.target ? 4 : 3);
    if (r.variant == 1)
        type += 9;
    return type;
}

CSequence::CSequence()
{
    KSReport::message("CSequence::CSequence(): begin.\n");
    if (g_live.size() >= static_cast<size_t>(bounds::kSequences)) {
        g_sequenceTally.Crossed(bounds::kSequences);
        delete g_live.front();
    } else {
        g_sequenceTally.Held();
    }
    g_live.push_back(this);
}

CSequence::~CSequence()
{
    g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
    if (current == this)
        current = nullptr;
    // Nothing that waits for this sequence may continue it after this.
    StopWaiting();
}

void CSequence::StopWaiting()
{
    if (CMissileGump* e = waitingEffect.Get(); e && e->sequence == this)
        e->sequence = nullptr;
    if (CMobile* m = waitingMobile.Get())
        m->sequences.erase(std::remove(m->sequences.begin(), m->sequences.end(), this), m->sequences.end());
    waitingEffect.Reset();
    waitingMobile.Reset();
}

bool CSequence::IsLive(const CSequence* sequence)
{
    return sequence && std::find(g_live.begin(), g_live.end(), sequence) != g_live.end();
}

void CSequence::ContinueWaitingOn(CMobile* mobile)
{
    if (!mobile)
        return;
    std::vector<CSequence*> waiting;
    waiting.swap(mobile->sequences);
    // One moving on may end another (an effect it makes may end one that
    // another waits for): each is checked before it goes on.
    for (CSequence* s : waiting)
        if (IsLive(s))
            s->PlayNext();
}

void CSequence::EndRecording()
{
    if (recording && current)
        delete current; // clears current
    recording = 0;
}

CSequence::Record& CSequence::Append(int type, const void* data, size_t length)
{
    static Record dropped;
    if (records.size() >= kMaxRecords) {
        if (!droppedReported)
            KSReport::error("CSequence::AddRecord: the sequence holds %zu records; later ones are dropped.\n",
                            records.size());
        droppedReported = true;
        dropped = Record{};
        return dropped;
    }
    Record r{type, {}, {}, {}};
    if (data && length > 0)
        r.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    records.push_back(std::move(r));
    return records.back();
}

void CSequence::AddRecord(int type, const void* data, int length)
{
    Append(type, data, length > 0 ? static_cast<size_t>(length) : 0);
}

void CSequence::AddEffectRecord(const EffectRequest& request)
{
    EffectRequest r = request;
    r.source = r.target = nullptr; // kept as references beside the data
    Record& record = Append(EffectRecordType(request), &r, sizeof r);
    record.source = request.source;
    record.target = request.target;
}

void CSequence::AddAnimationRecord(CMobile* mobile, int action, int frames, int delay, int repeats, int reverse,
                                   int repeatOn)
{
    const AnimationRecord a{static_cast<int16_t>(action),  static_cast<int16_t>(frames),
                            static_cast<int16_t>(delay),   static_cast<int16_t>(repeats),
                            static_cast<int16_t>(reverse), static_cast<int16_t>(repeatOn)};
    Append(kAnimationRecord, &a, sizeof a).source = mobile;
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
        CMobile* mobile = Listed(record.source);
        if (!mobile)
            return false;
        // The recorded repeat count and direction flags are not replayed.
        mobile->StartAnimation(a.action, a.frames, a.delay, 1, 0, 0);
        // A sequence already waiting on this mobile waits on for the new end.
        if (std::find(mobile->sequences.begin(), mobile->sequences.end(), this) == mobile->sequences.end())
            mobile->sequences.push_back(this);
        waitingMobile = mobile;
        return true;
    }
    if (record.data.size() != sizeof(EffectRequest))
        return false;
    EffectRequest r;
    std::memcpy(&r, record.data.data(), sizeof r);
    r.source = Listed(record.source);
    r.target = Listed(record.target);
    if ((record.source.IsSet() && !r.source) || (record.target.IsSet() && !r.target))
        return false;
    if ((r.kind == 1 || r.kind == 3) && !r.source)
        return false;
    CMissileGump* effect = ShowEffectRequest(r);
    if (!effect)
        return false;
    effect->sequence = this;
    waitingEffect = effect;
    return true;
}

void CSequence::PlayFrom(size_t from)
{
    // Iterative, so a long list of sounds repeated many times plays without
    // nesting one call per record.
    StopWaiting();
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
