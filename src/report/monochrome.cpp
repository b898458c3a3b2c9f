/*
 * Keeps a text screen in memory as pairs of bytes, character first, behind a cursor that wraps or
 * scrolls at the bottom. Text enters through puts and putchar, and dump reads it back for
 * dumpToReport to trace. All calls share one unlocked state.
 */
#include "report/monochrome.h"

#include "report/report.h"

#include <cstring>

namespace {

struct Console {
    bool started = false;
    uint8_t screen[MonochromeMonitor::SCREEN_HEIGHT * MonochromeMonitor::SCREEN_WIDTH * 2] = {};
    int row = 0;
    int column = 0;
    bool scroll = false;
    int mode = 0;
};

Console& C()
{
    // Built at first use, so writing works even before init.
    static Console c;
    return c;
}

constexpr int kRowBytes = MonochromeMonitor::SCREEN_WIDTH * 2;

} // namespace

void MonochromeMonitor::init()
{
    Console& c = C();
    if (c.started)
        return;
    c.row = c.column = 0;
    // Filling the last cell moves the cursor on, or scrolls in mode 2, hence the second reset
    // below.
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        putchar(' ');
    c.row = c.column = 0;
    c.started = true;
}

void MonochromeMonitor::setMode(int mode)
{
    Console& c = C();
    switch (mode) {
    // Leaves scroll alone: after mode 2, mode 0 still scrolls.
    case 0: c.mode = 0; break;
    case 1: c.mode = 1; c.scroll = false; break;
    case 2: c.mode = 2; c.scroll = true; break;
    default: break;
    }
}

void MonochromeMonitor::putchar(int ch)
{
    Console& c = C();
    if (ch == '\n') {
        c.column = 0;
        ++c.row;
    } else {
        // Row 2, column 5 gives (2 * 80 + 5) * 2 = 330.
        int offset = (c.row * SCREEN_WIDTH + c.column) * 2;
        if (offset >= static_cast<int>(sizeof c.screen)) {
            KSReport::error("MonochromeMonitor::putchar: offset >= SCREEN_WIDTH * SCREEN_HEIGHT * 2\n");
            c.row = c.column = 0;
            offset = 0;
        }
        c.screen[offset] = static_cast<uint8_t>(ch);
        c.screen[offset + 1] = 7;
        if (++c.column == SCREEN_WIDTH) {
            c.column = 0;
            ++c.row;
        }
    }
    // The row grows by at most one per call, so equality catches every overrun, and the cursor is
    // back on the screen on return.
    if (c.row != SCREEN_HEIGHT)
        return;
    if (c.scroll) {
        std::memmove(c.screen, c.screen + kRowBytes, kRowBytes * (SCREEN_HEIGHT - 1));
        std::memset(c.screen + kRowBytes * (SCREEN_HEIGHT - 1), 0, kRowBytes);
        c.row = SCREEN_HEIGHT - 1;
        c.column = 0;
    } else {
        // Wrapping clears nothing; old text stays until overwritten.
        c.row = c.column = 0;
    }
}

void MonochromeMonitor::puts(const char* text)
{
    for (; text && *text; ++text)
        putchar(static_cast<unsigned char>(*text));
}

int MonochromeMonitor::cursorRow() { return C().row; }
int MonochromeMonitor::cursorColumn() { return C().column; }
int MonochromeMonitor::mode() { return C().mode; }

char MonochromeMonitor::charAt(int row, int column)
{
    if (row < 0 || row >= SCREEN_HEIGHT || column < 0 || column >= SCREEN_WIDTH)
        return 0;
    return static_cast<char>(C().screen[(row * SCREEN_WIDTH + column) * 2]);
}

std::string MonochromeMonitor::dump()
{
    std::string out;
    for (int r = 0; r < SCREEN_HEIGHT; ++r) {
        std::string line;
        for (int col = 0; col < SCREEN_WIDTH; ++col) {
            char ch = charAt(r, col);
            // Cells zeroed by a scroll come out as blanks too.
            line += (ch >= 32 && ch < 127) ? ch : ' ';
        }
        // On a blank row the search gives npos, and npos + 1 is 0, so the whole line goes.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return out;
}

void MonochromeMonitor::dumpToReport()
{
    std::string text = dump();
    size_t pos = 0;
    while (pos < text.size()) {
        // Always found, since dump ends each row with a newline.
        size_t end = text.find('\n', pos);
        KSReport::trace("%s\n", text.substr(pos, end - pos).c_str());
        pos = end + 1;
    }
}

void MonochromeMonitor::resetForTesting() { C() = Console(); }
