/*
 * Plays the intro movies before the program goes on. PlayIntro looks for the files, fills the
 * request block with the screen, pixel layout and callbacks, and hands it to the movie player,
 * which calls IntroMessagePump for each frame. The pump reaches the picture through g_screen,
 * which is set only while PlayIntro runs. Cursor, music and the playing flag are changed for that
 * time and put back at the end.
 */
#include "platform/intro.h"

#include "gumps/mouse.h"
#include "media/movie.h"
#include "media/music.h"
#include "os/audio.h"
#include "os/messages.h"
#include "os/window.h"
#include "platform/display.h"
#include "platform/filemgr.h"
#include "platform/language.h"
#include "platform/report.h"
#include "platform/wndproc.h"
#include "render/graphic.h"
#include "render/unifont.h"
#include "world/app.h"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kRestoreCommand = 0xF120;
// Subtracting 2^32 makes the code negative in a 64-bit long (-2147467263), so a test for >= 0 sees
// a failure.
constexpr long kNotImplemented = static_cast<long>(0x80004001u) - 0x100000000L;

int g_pumpCalls = 0;
MovieScreen* g_screen = nullptr;

// The intro's request block.
MovieParams& IntroParams()
{
    static MovieParams params;
    return params;
}

// Prefers the hard disk copy to the CD copy and gives an empty string when neither can be read.
std::string FindMovie(const char* name)
{
    const std::string hd = CApp::get_HDpath(name);
    if (!hd.empty() && access(hd.c_str(), R_OK) == 0)
        return hd;
    const char* cdRoot = FileManager::getCDPath();
    if (!cdRoot || !*cdRoot)
        return ""; // no CD install: the CD path would be fatal
    const std::string cd = CApp::get_CDpath(name);
    if (!cd.empty() && access(cd.c_str(), R_OK) == 0)
        return cd;
    return "";
}

// A window that exists but is hidden or minimised does not count.
bool MainWindowUsable()
{
    SDL_Window* w = os::MainNativeWindow();
    if (!w)
        return false;
    const uint32_t flags = SDL_GetWindowFlags(w);
    return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// Does nothing outside PlayIntro, where there is no screen to fill.
void FillBlack()
{
    if (!g_screen)
        return;
    std::fill(g_screen->pixels.begin(), g_screen->pixels.end(), 0);
    PresentPicture(g_screen->pixels.data(), g_screen->width, g_screen->height);
}

void MeasureSubtitle(const char16_t* text, int* width, int* height, int* third)
{
    UnicodeCalcInfo(text, width, height, third);
}

void DrawSubtitle(uint16_t* pixels, int rowLength, int rows, const char16_t* text, int x, int y, int colour,
                  const MovieClip& clip)
{
    Rect r;
    r.left = clip.left;
    r.top = clip.top;
    r.right = clip.right;
    r.bottom = clip.bottom;
    UnicodeDrawLine(pixels, rowLength, rows, text, x, y, static_cast<uint16_t>(colour), r);
}

} // namespace

// Empty, but complete at this point so that ReleaseIntroStream can delete one.
struct IntroStream {};

int IntroPumpCalls() { return g_pumpCalls; }

int IntroMessagePump()
{
    // The picture is blanked once, on the second call after PlayIntro has reset the counter.
    if (++g_pumpCalls == 2)
        FillBlack();
    os::Message m;
    // At most one message is taken per call; the rest wait for the following frames.
    if (!os::PeekMessage(m))
        return 0;
    switch (m.id) {
    case os::msg::KeyDown:
    case os::msg::SysKeyDown:
    case os::msg::LButtonDown:
    case os::msg::RButtonDown:
        // The input that stops the movie is not dispatched, so the window procedure never sees it.
        return 1;
    case os::msg::Command:
        // The low four bits are masked off before comparing: 0xF122 also counts as 0xF120.
        if ((m.wParam & 0xFFF0) == kRestoreCommand)
            return 1;
        break;
    case os::msg::Paint:
        // Clears the picture before the window handles its paint message; the movie goes on.
        FillBlack();
        os::DispatchMessage(m);
        return 0;
    default:
        break;
    }
    os::TranslateMessage(m);
    os::DispatchMessage(m);
    return 0;
}

long OpenIntroStream(const char* fileName, IntroStream** stream)
{
    // Cleared first, so the caller holds null after the failure.
    if (stream)
        *stream = nullptr;
    (void)fileName;
    std::printf("OpenIntroStream: CreateMultiMediaStream failed with HRESULT(0x%8.8X)\n", 0x80004001u);
    std::fflush(stdout);
    return kNotImplemented;
}

void RenderIntroStream(IntroStream* stream)
{
    if (!stream)
        return;
}

// Null is allowed, as delete ignores it.
void ReleaseIntroStream(IntroStream* stream) { delete stream; }

void PlayIntro()
{
    if (!MainWindowUsable()) {
        KSReport::message("PlayIntro: the main window is not shown; no intro.\n");
        return;
    }
    const std::string movie = FindMovie("music\\intro.wve");
    const std::string mpeg = FindMovie("music\\intro.mpg");
    // One readable movie is enough; each is tested again before it is played.
    if (movie.empty() && mpeg.empty()) {
        KSReport::message("PlayIntro: no intro movie found.\n");
        return;
    }

    MovieScreen screen;
    screen.width = CApp::screenWidth;
    screen.height = CApp::screenHeight;
    screen.pixels.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), 0);
    screen.present = PresentPicture;
    // Points at a local variable, so it must be null again before this function returns.
    g_screen = &screen;

    MovieParams& params = IntroParams();
    params.screen = &screen;
    params.audio = os::CurrentAudio();
    params.perFrame = IntroMessagePump;
    if (CWinApp::fullScreen) {
        params.flags = 0x84006C;
    } else {
        params.flags = 0x840063;
        // Centres the 640 by 480 area: an 800 by 600 screen gives offsets 80 and 60.
        params.xOffset = (screen.width - 640) / 2;
        params.yOffset = (screen.height - 480) / 2;
    }
    // Describes the 16-bit pixels of the screen: 5-6-5 has red at bit 11 and six green bits, 5-5-5
    // has red at bit 10 and five. Green starts at bit 5 in both.
    params.redBits = params.blueBits = 5;
    params.greenBits = GraphicManager::use565 ? 6 : 5;
    params.redShift = GraphicManager::use565 ? 11 : 10;
    params.greenShift = 5;
    params.blueShift = 0;

    CWinApp::introPlaying = 1;
    MouseManager::EnableSoftwareCursor(false);
    g_pumpCalls = 0;
    // Read before the music is switched off, so that the end can restore the user's choice.
    const bool musicWasOn = MusicManager::IsEnabled();
    MusicManager::Enable(false);

    LanguageSection* subtitles = LanguageManager::loadSection("intro", static_cast<const char*>(nullptr), "intro");
    SetMovieSubtitleSection(subtitles);
    SetMovieTextMeasureCallback(MeasureSubtitle);
    SetMovieTextDrawCallback(DrawSubtitle);

    if (!movie.empty()) {
        KSReport::message("PlayIntro: playing '%s'.\n", movie.c_str());
        // The result is not looked at, so stopping this movie still leads on to the next.
        PlayMovie(movie.c_str(), &params);
    }
    if (!mpeg.empty()) {
        IntroStream* stream = nullptr;
        if (OpenIntroStream(mpeg.c_str(), &stream) >= 0) {
            RenderIntroStream(stream);
            ReleaseIntroStream(stream);
        }
    }

    SetMovieSubtitleSection(nullptr);
    // The request block is static and outlives the local screen, so its pointer is dropped here.
    params.screen = nullptr;
    g_screen = nullptr;
    MouseManager::EnableSoftwareCursor(true);
    CWinApp::introPlaying = 0;
    MusicManager::Enable(musicWasOn);
}
