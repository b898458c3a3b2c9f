#pragma once
// The option tables. Windows that change settings go through them by the
// option's name; the tables bind each name to its setting and its default and
// drive SaveConfigOptions, which rewrites the option block of "ks.cfg" and of
// the per-character copy and leaves every other line as it was.
//
// A key matches the first table name it begins (case exact). A check-box key
// ending in "$" addresses the options that take effect at the next start.
#include <cstdint>
#include <string>
#include <string_view>

// Set when an option that takes effect at the next start changed.
extern uint8_t configRestartNeeded;

bool IsCheckboxConfigOption(std::u16string_view key);
uint8_t GetSavedCheckboxConfigOption(std::u16string_view key);
uint8_t GetDefaultCheckboxConfigOption(std::u16string_view key);
void SetSavedCheckboxConfigOption(std::u16string_view key, uint8_t value);

// Colours are 15-bit 5-5-5 values or hue numbers; "%SpeechHue", "%EmoteHue"
// and "%PartyMessageColor" are further keys without a table row.
bool IsColorConfigOption(std::u16string_view key);
int32_t GetSavedColorConfigOption(std::u16string_view key);
int32_t GetDefaultColorConfigOption(std::u16string_view key);
void SetSavedColorConfigOption(std::u16string_view key, int32_t value);

int32_t GetSavedSliderConfigOption(std::u16string_view key);
int32_t GetDefaultSliderConfigOption(std::u16string_view key);
void SetSavedSliderConfigOption(std::u16string_view key, int32_t value);

int32_t GetSavedFontConfigOption(std::u16string_view key);
int32_t GetDefaultFontConfigOption(std::u16string_view key);
void SetSavedFontConfigOption(std::u16string_view key, int32_t value);

std::string GetSavedRadioConfigOption(std::u16string_view key);
std::string GetDefaultRadioConfigOption(std::u16string_view key);
// The value keeps the low byte of each character.
void SetSavedRadioConfigOption(std::u16string_view key, std::u16string_view value);

// Rewrites the option block of "ks.cfg" (SaveConfigOptionsOldWay), saves the
// character data, then rewrites the block of the per-character copy.
void SaveConfigOptions();
void SaveConfigOptionsOldWay();

// The ruler or a line whose first token names an option.
bool IsConfigOptionLine(const char* line);

// Returns the option state and every configuration value to the defaults (tests only).
void ResetOptionsForTesting();
