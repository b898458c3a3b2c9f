#pragma once
// An 80 by 25 character debug console kept in memory.
#include <cstdint>
#include <string>

class MonochromeMonitor {
public:
    static constexpr int SCREEN_WIDTH = 80;
    static constexpr int SCREEN_HEIGHT = 25;

    static void init();
    static void setMode(int mode);
    static void putchar(int ch);
    static void puts(const char* text);

    static int cursorRow();
    static int cursorColumn();
    static int mode();
    static char charAt(int row, int column);
    // The screen as 25 lines of text, for the report.
    static std::string dump();
    static void dumpToReport();

    static void resetForTesting();
};
