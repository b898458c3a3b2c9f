/*
 * Reads the credits into measured lines and a song list, then scrolls them in a loop of its own.
 * Run calls Parse and repeats Frame until done is set by input or by the last line leaving the
 * screen. Each Frame waits or catches up by the timer's balance, handles messages, moves on to the
 * next song if needed, scrolls, draws and settles the time used.
 */
#include "frontend/credits.h"

#include "gumps/gumpmgr.h"
#include "media/music.h"
#include "os/clock.h"
#include "os/exit_list.h"
#include "os/messages.h"
#include "core/config.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "report/report.h"
#include "render/graphic.h"
#include "render/gumpart.h"
#include "render/hue.h"
#include "render/rle.h"
#include "render/unifont.h"
#include "core/app.h"

#include <algorithm>
#include <cstring>

int creditsDefaultColour = 0x7777;
int creditsDefaultFont = 0;

// Wraps to the start after the last song: with three songs, index 2 is followed by 0. A single
// song is returned again each time.
int SongList::Next()
{
    if (count <= 0)
        return -1;
    current = current + 1 >= count ? 0 : current + 1;
    return songs[current];
}

// Songs past kMax are dropped silently.
void SongList::Push(int song)
{
    if (count < kMax)
        songs[count++] = song;
}

void FrameTimer::StartFrame() { frameStart = os::GetTickCount(); }
void FrameTimer::EndFrame() { frameEnd = os::GetTickCount(); }

// At a balance of -70 and an interval of 33 this returns 2 and leaves -4, so small delays add up
// until they are worth a whole step.
int FrameTimer::TakeLateFrames()
{
    if (balance >= 0 || interval <= 0)
        return 0;
    const int late = -balance / interval;
    balance += late * interval;
    return late;
}

int FrameTimer::TakeSpareTime()
{
    const int spare = balance;
    balance = 0;
    return spare;
}

namespace {

constexpr char kSeparators[] = " \t\n\r\f";

} // namespace

// "color" and "font" hold for the next text line only, after which the defaults return.
// "defaultcolor" and "defaultfont" write the globals, so they also last into later runs.
bool CreditsScreen::Parse()
{
    lines.clear();
    FILE* f = FileManager::open("credits.dat", "rt");
    if (!f)
        return false;
    int colour = creditsDefaultColour, font = creditsDefaultFont;
    for (;;) {
        const char* line = ReadLine(f);
        // An empty line ends the reading only at the end of the file; elsewhere it is kept as a
        // blank credit line.
        if (!line || (!line[0] && std::feof(f)))
            break;
        std::string text(line);
        const size_t first = text.find_first_not_of(" \t\n\r\f=");
        const size_t firstEnd = first == std::string::npos ? first : text.find_first_of(" \t\n\r\f=", first);
        // The "!" must stand alone as the first word. A line beginning "!song 3" is shown as text.
        if (first != std::string::npos && text.substr(first, firstEnd - first) == "!") {
            // A directive line: keywords with their values.
            std::vector<std::string> tokens;
            // Here '=' does not separate words: "font 1" sets the font, but "font=1" is a single
            // unknown word and is skipped.
            for (size_t p = firstEnd; p != std::string::npos && p < text.size();) {
                const size_t s = text.find_first_not_of(kSeparators, p);
                if (s == std::string::npos)
                    break;
                const size_t e = text.find_first_of(kSeparators, s);
                tokens.push_back(text.substr(s, e == std::string::npos ? std::string::npos : e - s));
                p = e;
            }
            for (size_t i = 0; i < tokens.size(); ++i) {
                const std::string& k = tokens[i];
                const bool known = k == "color" || k == "defaultcolor" || k == "font" || k == "defaultfont" || k == "song";
                if (!known)
                    continue;
                if (i + 1 >= tokens.size())
                    break;
                // The next word is taken as the value even if it is itself a keyword. A keyword at
                // the end of the line has no value and is dropped by the check above.
                const std::string& v = tokens[++i];
                if (k == "color") {
                    colour = ParseColorString(v.c_str());
                } else if (k == "defaultcolor") {
                    colour = creditsDefaultColour = ParseColorString(v.c_str());
                } else if (k == "font") {
                    font = std::atoi(v.c_str());
                } else if (k == "defaultfont") {
                    font = creditsDefaultFont = std::atoi(v.c_str());
                } else {
                    songs.Push(std::atoi(v.c_str()));
                }
            }
            continue;
        }
        if (static_cast<int>(lines.size()) >= kMaxLines) {
            KSReport::warning("CreditsScreen::Parse: \"credits.dat\" holds more than %d lines; the rest is not shown.\n",
                              kMaxLines);
            break;
        }
        CreditLine l;
        // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
        // U+00E9.
        for (unsigned char c : text)
            l.text.push_back(c);
        l.colour = colour;
        l.font = std::clamp(font, 0, 2);
        lines.push_back(l);
        colour = creditsDefaultColour;
        font = creditsDefaultFont;
    }
    FileManager::close(f);
    // Measuring depends on the global font, so each line's own font is set first and the caller's
    // is put back afterwards. The measured height is replaced by a fixed 18.
    const int saved = UnicodeGetFont();
    for (CreditLine& l : lines) {
        UnicodeSetFont(l.font);
        UnicodeCalcInfo(l.text.c_str(), &l.width, &l.height, &l.third);
        l.height = 18;
    }
    UnicodeSetFont(saved);
    return !lines.empty();
}

bool CreditsScreen::Run()
{
    // A failed parse returns before the music or the screen has been touched.
    if (!Parse())
        return false;
    MusicManager::Stop();
    if (songs.count > 0) {
        lastSong = songs.Current();
        MusicManager::PlaySong(lastSong, 1, 1);
    }
    timer.StartFrame();
    timer.frameEnd = timer.frameStart;
    while (!done)
        Frame();
    MusicManager::Stop();
    CApp::ClearGameArea();
    const Surface back = CGumpManager::BackBufferSurface();
    if (back.valid())
        DrawGumpClipped(SpanCopy, 5500, Rect{0, 0, 640, 480}, 0, 0, back);
    return true;
}

// Window closing ends the whole program, while a key or mouse button only ends the credits. Other
// messages are left to the default handling.
void CreditsScreen::Handle(uint32_t id)
{
    switch (id) {
    case os::msg::Destroy:
    case os::msg::Close:
    case os::msg::Quit:
        done = 1;
        os::Exit(1);
    case os::msg::KeyDown:
    case os::msg::LButtonDown:
    case os::msg::LButtonUp:
    case os::msg::RButtonDown:
    case os::msg::RButtonUp:
        done = 1;
        break;
    default:
        break;
    }
}

void CreditsScreen::Frame()
{
    int steps = 1;
    int wait = 0;
    // A balance of -70 gives three scroll steps and no wait. A frame that took 10 of its 33 ms
    // leaves 23 ms to wait.
    if (timer.IsBehind())
        steps = 1 + timer.TakeLateFrames();
    else
        wait = timer.TakeSpareTime();
    os::Message m;
    // Sleeping in naps of at most 20 ms, with a message check after each, lets a key press cut the
    // wait short. 23 ms becomes naps of 20 and 3.
    while (wait > 0 && !done) {
        const int nap = std::min(wait, 20);
        os::SleepMs(static_cast<uint32_t>(nap));
        wait -= nap;
        if (os::PeekMessage(m)) {
            Handle(m.id);
            if (!done)
                os::DefWindowProc(m);
        }
    }
    // This check runs without any waiting too, so frames that are behind still react to input.
    if (!done && os::PeekMessage(m)) {
        Handle(m.id);
        if (!done)
            os::DefWindowProc(m);
    }
    // The song ended: the next one of the list.
    if (!done && songs.count > 0 && lastSong >= 0 && !MusicManager::SongPlaying() && !MusicManager::SongPending()) {
        lastSong = songs.Next();
        MusicManager::PlaySong(lastSong, 1, 1);
    }
    if (done)
        return;
    // The clock starts after the waiting, so Settle charges only the scrolling, drawing and
    // presenting to the frame.
    timer.StartFrame();
    for (int s = 0; s < steps && !done; ++s) {
        ++offset;
        // The first line is gone once offset reaches its height plus 480. With heights of 18 that
        // is 498; the offset then becomes 480 for the next line, whose top is at 0, so the text
        // does not jump.
        if (firstLine < static_cast<int>(lines.size()) && offset >= lines[static_cast<size_t>(firstLine)].height + 480) {
            const int oldHeight = lines[static_cast<size_t>(firstLine)].height;
            ++firstLine;
            if (firstLine < static_cast<int>(lines.size()))
                offset = oldHeight - lines[static_cast<size_t>(firstLine)].height + 480;
            else
                done = 1;
        }
    }
    Draw();
    PresentFrame();
    timer.EndFrame();
    timer.Settle();
}

void CreditsScreen::Draw()
{
    const Surface back = CGumpManager::BackBufferSurface();
    if (!back.valid())
        return;
    const Rect screen{0, 0, 640, 480};
    DrawGumpClipped(SpanCopy, 1280, screen, 0, 0, back);
    const int saved = UnicodeGetFont();
    // The first line's top is at 480 - offset. From the starting offset of -30 it takes 31 steps
    // until it reaches row 479 and is drawn.
    int y = 480 - offset;
    for (size_t i = static_cast<size_t>(std::max(firstLine, 0)); i < lines.size() && y <= 479; ++i) {
        const CreditLine& l = lines[i];
        UnicodeSetFont(l.font);
        const uint16_t colour =
            GraphicManager::use565 ? To565(static_cast<uint16_t>(l.colour)) : static_cast<uint16_t>(l.colour);
        // Lines are centred by their measured width: one 200 pixels wide starts at x 220.
        UnicodeDrawLine(back, l.text.c_str(), (640 - l.width) / 2, y, colour, screen);
        y += l.height;
    }
    UnicodeSetFont(saved);
}
