#pragma once
// The speech and command line. Stand-in until the input line lands: it
// accepts keys and characters and answers prompts with nothing.
#include <cstdint>

class CInputWindow {
public:
    CInputWindow();
    virtual ~CInputWindow();

    // Navigation and editing keys; non-zero when the key was used.
    virtual int OnKeyDown(uint32_t virtualKey, uint32_t keyFlags);
    virtual void OnChar(int ch);
    // Answers, or with type 0 and an empty text cancels, the server's prompt.
    virtual void SendPromptReply(int type, const char* text);

    // The one instance WinMain makes; none before and after.
    static CInputWindow* instance;
};

// Sends the help request packet.
void SendHelpRequest();
