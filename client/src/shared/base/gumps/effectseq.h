#pragma once
// Effect sequences: effects, mobile animations and sounds recorded between
// two sequence packets and played one after the other. An effect record
// waits until its effect ends, an animation record until the mobile's
// animation ends; a sound record, or a record whose mobile has gone, moves
// on at once. After the last record the list starts over while the repeat
// count lasts, then the sequence deletes itself.
#include "gumps/gump.h"
#include "core/bounds.h"
#include "world/objects.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct EffectRequest;
class CMissileGump;

class CSequence {
public:
    // Record types.
    static constexpr int kAnimationRecord = 7;
    static constexpr int kSoundRecord = 8;

    // The mobiles a record names are kept as checked references (the data
    // holds none): a record whose mobile went is skipped.
    struct Record {
        int32_t type;
        std::vector<uint8_t> data;
        ObjRef<CMobile> source, target; // an animation record's mobile is its source
    };
    // The data of an animation record.
    struct AnimationRecord {
        int16_t action, frames, delay, repeats, reverse, repeat;
    };

    // Past bounds::kSequences sequences the oldest is deleted first.
    CSequence();
    virtual ~CSequence();
    CSequence(const CSequence&) = delete;
    CSequence& operator=(const CSequence&) = delete;

    // Appends a record holding a copy of length bytes; past kMaxRecords a
    // record is dropped (logged once per sequence).
    static constexpr size_t kMaxRecords = bounds::kSequenceRecords;
    void AddRecord(int type, const void* data, int length);
    // An effect request (ShowEffect, ShowHuedEffect) and a mobile's animation.
    void AddEffectRecord(const EffectRequest& r);
    void AddAnimationRecord(CMobile* mobile, int action, int frames, int delay, int repeats, int reverse,
                            int repeatOn);
    // Performs one record; true when the sequence now waits for an effect or
    // an animation to end.
    bool PlayRecord(const Record& record);
    // Starts with the first record (an empty sequence is deleted at once).
    void Play();
    // Moves to the next record and plays on; after the last one the repeat
    // count drops, and the list starts over or the sequence is deleted.
    void PlayNext();

    const std::vector<Record>& Records() const { return records; }
    size_t CurrentIndex() const { return currentRecord; }
    uint8_t repeatCount = 0;

    // 1 while recording; the sequence being recorded (cleared when it is
    // deleted).
    static int32_t recording;
    static CSequence* current;
    // Ends a recording without playing it (the world or its connection is
    // gone): the sequence being recorded is deleted. A playing one is kept.
    static void EndRecording();
    // The mobile's animation ended or the mobile goes: every sequence waiting
    // for it moves on.
    static void ContinueWaitingOn(CMobile* mobile);
    // True while the sequence exists.
    static bool IsLive(const CSequence* sequence);

private:
    // Plays from record `from`, moving on past records that do not wait.
    void PlayFrom(size_t from);
    // Lets go of what it waits for (its effect's and its mobile's hold on it).
    void StopWaiting();
    Record& Append(int type, const void* data, size_t length);

    std::vector<Record> records;
    size_t currentRecord = 0;
    bool droppedReported = false;
    // What the sequence waits for: the effect its record made, or the mobile
    // whose animation it started (none while it moves on).
    GumpRef<CMissileGump> waitingEffect;
    ObjRef<CMobile> waitingMobile;
};

// The record type of an effect request: kind 2 -> 0, kind 3 -> 1, kind 1 ->
// 2, kind 0 -> 3..6 by its ends; hued requests add 9.
int EffectRecordType(const EffectRequest& r);
