#pragma once
// Effect sequences: effects, animations and sounds recorded between two
// sequence packets and played one after the other. Stand-in until effects
// are drawn: an effect ends as soon as it is shown, so playing runs every
// record in order, once per repetition, then the sequence deletes itself.
#include <cstdint>
#include <vector>

class CSequence {
public:
    struct Record {
        int32_t type;
        std::vector<uint8_t> data;
    };

    CSequence();
    virtual ~CSequence();
    CSequence(const CSequence&) = delete;
    CSequence& operator=(const CSequence&) = delete;

    // Appends a record holding a copy of length bytes.
    void AddRecord(int type, const void* data, int length);
    // Performs one record.
    void PlayRecord(const Record& record);
    // Plays the list repeatCount times (at least once), then deletes the
    // sequence; an empty sequence is deleted at once.
    void Play();

    const std::vector<Record>& Records() const { return records; }
    uint8_t repeatCount = 0;

    // 1 while recording; the sequence being recorded (cleared when it is
    // deleted).
    static int32_t recording;
    static CSequence* current;

private:
    std::vector<Record> records;
};
