#pragma once
// The small windows that answer server questions: the picker menu (0x7C) of
// item pictures or text choices, answered with 0x7D, and the text query
// (0xAB), answered with 0xAC. Each answers once and closes.
#include <cstdint>
#include <string>
#include <vector>

struct PickerMenuEntry {
    uint16_t graphic = 0;
    uint16_t hue = 0;
    std::string name;
};

struct PickerMenu {
    uint32_t serial = 0;
    uint16_t menuId = 0;
    std::string title;
    std::vector<PickerMenuEntry> entries;
};

struct StringQuery {
    uint32_t serial = 0;
    uint16_t queryId = 0;
    std::string text;
    uint8_t cancelFlags = 0; // bit 0: the query may be cancelled
    uint8_t style = 0;       // 1 text, 2 number, other: no field
    uint32_t maximum = 0;
    std::string fieldText;
};

// Opens the object picker when the first entry has a graphic, else the
// modal text menu.
void OpenPickerMenu(const PickerMenu& menu);
// Opens the modal text query.
void OpenStringQuery(const StringQuery& query);

// The answers, sent on the current connection.
void SendPickerChoice(uint32_t serial, int menuId, int index, int graphic, int hue);
void SendStringQueryReply(uint32_t serial, int queryId, int ok, const char* text);
