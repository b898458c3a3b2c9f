/*
 * Plays up to two movies in the main window, one after the other, taking window messages itself
 * meanwhile so that a key or a click can end them. PlayIntro finds the files, fills the request
 * block and runs PlayMovie with IntroMessagePump as the per-frame callback; the MPEG movie then
 * goes through OpenIntroStream, RenderIntroStream and ReleaseIntroStream, in that order. Both
 * paths judge their messages with StopsTheIntro, whose g_quitSeen keeps the second movie from
 * starting after a quit. The counters and the screen pointer are file-level state without locks,
 * set up afresh by PlayIntro.
 */
#include "frontend/intro.h"

#include "gumps/mouse.h"
#include "media/movie.h"
#include "media/mpegmovie.h"
#include "media/music.h"
#include "os/audio.h"
#include "os/clock.h"
#include "os/messages.h"
#include "os/window.h"
#include "core/display.h"
#include "files/filemgr.h"
#include "core/language.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "render/graphic.h"
#include "render/unifont.h"
#include "core/app.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kRestoreCommand = 0xF120;
constexpr uint32_t kWaitStepMs = 10;
constexpr uint32_t kSoundTailMarginMs = 500;
constexpr int kSoundAheadMs = 1000;

int g_pumpCalls = 0;
MovieScreen* g_screen = nullptr;
bool g_quitSeen = false; // a quit came while the intro played
int g_streamPictures = 0;
IntroPictureHook g_pictureHook = nullptr;

// The intro's request block.
MovieParams& IntroParams()
{
    static MovieParams params;
    return params;
}

// Looks on the hard disk first and then on the CD, and gives the first path that can be read. An
// empty string means the movie is in neither place, and PlayIntro skips it.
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

bool MainWindowUsable()
{
    SDL_Window* w = os::MainNativeWindow();
    if (!w)
        return false;
    const uint32_t flags = SDL_GetWindowFlags(w);
    return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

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

// Whether the message stops a movie: a key, a left or right button (the
// MPEG movie also takes the middle one), the restore command, or a quit,
// which stays queued for the main loop.
bool StopsTheIntro(const os::Message& m, bool middleButton)
{
    switch (m.id) {
    case os::msg::KeyDown:
    case os::msg::SysKeyDown:
    case os::msg::LButtonDown:
    case os::msg::RButtonDown:
        return true;
    case os::msg::MButtonDown:
        return middleButton;
    case os::msg::Command:
        // The low four bits of the command are masked off before the comparison, so 0xF122 counts
        // as 0xF120 and stops the movie too.
        return (m.wParam & 0xFFF0) == kRestoreCommand;
    case os::msg::Quit:
        g_quitSeen = true;
        // The quit was taken off the queue to be looked at, so it is posted again with its exit
        // code; otherwise the main loop would not learn of it. The callers stop reading at once,
        // so they do not meet the same quit again.
        os::PostQuitMessage(static_cast<int>(m.wParam));
        return true;
    default:
        return false;
    }
}

// Takes the waiting messages while the MPEG movie plays: a key, a mouse
// button or the restore command stops it (1); the rest is translated and
// dispatched, and an exposed window is shown the picture again.
int TakeStreamMessages(const MovieScreen& screen)
{
    os::Message m;
    while (os::PeekMessage(m)) {
        if (StopsTheIntro(m, true))
            return 1;
        os::TranslateMessage(m);
        os::DispatchMessage(m);
        if (m.id == os::msg::Paint)
            PresentPicture(screen.pixels.data(), screen.width, screen.height);
    }
    return 0;
}

// Waits until `ms` have passed since `from`, taking messages and keeping
// the sound a second ahead; 1 when a message stopped the movie.
int WaitTaking(uint32_t from, uint32_t ms, const MovieScreen& screen, MpegMovie& movie)
{
    for (;;) {
        if (TakeStreamMessages(screen))
            return 1;
        movie.ReadAhead(kSoundAheadMs);
        // The unsigned subtraction stays right when the tick counter wraps past zero. Messages and
        // sound are served before this test, so they get a turn even when the time is already
        // over.
        const uint32_t passed = os::GetTickCount() - from;
        if (passed >= ms)
            return 0;
        // Sleeps at most 10 ms at a time, and less for the rest: with 4 ms left it sleeps 4, so
        // the picture is not held past its time by a full step.
        os::SleepMs(std::min(kWaitStepMs, ms - passed));
    }
}

// Copies the picture into the 640 by 480 area at (areaX, areaY) of the
// screen: a larger picture shows its middle, a smaller one sits at the
// area's top-left corner.
void PlacePicture(const MpegPicture& pic, MovieScreen& screen, int areaX, int areaY)
{
    const int w = std::min(pic.width, 640), h = std::min(pic.height, 480);
    // Half of the surplus is cut from each side: a picture 720 wide gives w = 640 and srcX = 40,
    // so columns 40 to 679 are shown. A smaller picture gives 0.
    const int srcX = (pic.width - w) / 2, srcY = (pic.height - h) / 2;
    for (int y = 0; y < h; ++y) {
        const int sy = areaY + y;
        if (sy < 0 || sy >= screen.height)
            continue;
        // Clips the row to the screen: on a screen 320 wide with areaX = 0, x1 becomes 320 and the
        // rest of the 640 is dropped. Without this the copy would run into the next row, or past
        // the buffer on the last one.
        const int x0 = std::max(0, -areaX), x1 = std::min(w, screen.width - areaX);
        if (x1 <= x0)
            continue;
        const uint16_t* src = pic.pixels.data() + static_cast<size_t>(srcY + y) * pic.width + srcX;
        std::copy(src + x0, src + x1, screen.pixels.begin() + static_cast<ptrdiff_t>(sy) * screen.width + areaX + x0);
    }
}

} // namespace

// Owns the open movie, so deleting the stream closes it as well. Callers of the header see only
// the declared name and must go through ReleaseIntroStream.
struct IntroStream {
    std::unique_ptr<MpegMovie> movie;
};

int IntroStreamPictures() { return g_streamPictures; }
void SetIntroPictureHook(IntroPictureHook hook) { g_pictureHook = hook; }

int IntroPumpCalls() { return g_pumpCalls; }

int IntroMessagePump()
{
    // Only the second call since PlayIntro reset the counter blackens the screen here; later calls
    // do so just for a paint message.
    if (++g_pumpCalls == 2)
        FillBlack();
    os::Message m;
    if (!os::PeekMessage(m))
        return 0;
    if (StopsTheIntro(m, false))
        return 1;
    if (m.id == os::msg::Paint) {
        FillBlack();
        os::DispatchMessage(m);
        return 0;
    }
    os::TranslateMessage(m);
    os::DispatchMessage(m);
    return 0;
}

long OpenIntroStream(const char* fileName, IntroStream** stream)
{
    // The caller's pointer is cleared before anything can fail, so after an error it holds null
    // and can still be passed to ReleaseIntroStream.
    if (stream)
        *stream = nullptr;
    if (!stream)
        return -1;
    int result = 0;
    std::unique_ptr<MpegMovie> movie = MpegMovie::Open(fileName, GraphicManager::use565, os::CurrentAudio(), &result);
    // A failure must come back negative, because PlayIntro tests for >= 0; a result that was left
    // at 0 is turned into -1.
    if (!movie)
        return result < 0 ? result : -1;
    *stream = new IntroStream{std::move(movie)};
    return 0;
}

void RenderIntroStream(IntroStream* stream)
{
    if (!stream || !stream->movie)
        return;
    MpegMovie& movie = *stream->movie;
    MovieScreen screen;
    // A width or height of zero is raised to 1, so that the buffer has at least one pixel.
    screen.width = std::max(CApp::screenWidth, 1);
    screen.height = std::max(CApp::screenHeight, 1);
    screen.pixels.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), 0);
    const int areaX = std::max(0, (screen.width - 640) / 2), areaY = std::max(0, (screen.height - 480) / 2);

    // Each picture is shown at its time stamp, counted from the first one;
    // a stamp that goes back or jumps ahead is taken as a new count.
    MpegPicture pic;
    uint32_t start = 0;
    double first = 0, lastDue = 0;
    bool stopped = false;
    g_streamPictures = 0;
    while (!stopped) {
        const MpegMovie::Next next = movie.NextPicture(pic);
        if (next != MpegMovie::Next::Picture) {
            stopped = next == MpegMovie::Next::Failed;
            break;
        }
        if (g_streamPictures == 0)
            first = pic.seconds;
        double due = (pic.seconds - first) * 1000.0;
        const double latest = lastDue + MpegMovie::kMaxSecondsWithoutPicture * 1000.0;
        // Moving `first` makes the later stamps count on from here. With stamps 5.00, 5.04 and
        // then 0.00, due is 0, 40 and -5000; the last is clamped to 40 and first becomes -0.04, so
        // a following 0.04 is due at 80 ms.
        if (due < lastDue || due > latest) {
            due = std::clamp(due, lastDue, latest);
            first = pic.seconds - due / 1000.0;
        }
        lastDue = due;
        // The first picture is not waited for, since `start` is set only after it has been
        // presented.
        if (g_streamPictures > 0 && WaitTaking(start, static_cast<uint32_t>(std::lround(due)), screen, movie)) {
            stopped = true;
            break;
        }
        PlacePicture(pic, screen, areaX, areaY);
        PresentPicture(screen.pixels.data(), screen.width, screen.height);
        // The clock and the sound start once the first picture is up.
        if (g_streamPictures == 0) {
            start = os::GetTickCount();
            movie.StartSound(pic.seconds);
        }
        ++g_streamPictures;
        if (g_pictureHook)
            g_pictureHook(g_streamPictures);
        // Messages are taken after each picture as well, so the first one, which has no wait, can
        // also be interrupted.
        stopped = TakeStreamMessages(screen) != 0;
    }
    // A movie that played to its end lets its sound finish.
    if (!stopped && g_streamPictures > 0) {
        // The limit is fixed once, so the loop ends even if the queue does not drain: 800 ms of
        // queued sound gives at most about 1300 ms of waiting. A stopped or failed movie skips
        // this part.
        const uint32_t from = os::GetTickCount();
        const uint32_t limit = static_cast<uint32_t>(movie.SoundQueuedMs()) + kSoundTailMarginMs;
        while (movie.SoundQueuedMs() > 0 && os::GetTickCount() - from < limit)
            if (WaitTaking(os::GetTickCount(), kWaitStepMs, screen, movie))
                break;
    }
}

void ReleaseIntroStream(IntroStream* stream) { delete stream; }

void PlayIntro()
{
    // The early returns come before any shared state is changed, so they have nothing to restore.
    if (!MainWindowUsable()) {
        KSReport::message("PlayIntro: the main window is not shown; no intro.\n");
        return;
    }
    const std::string movie = FindMovie("music\\intro.wve");
    const std::string mpeg = FindMovie("music\\intro.mpg");
    if (movie.empty() && mpeg.empty()) {
        KSReport::message("PlayIntro: no intro movie found.\n");
        return;
    }

    MovieScreen screen;
    screen.width = CApp::screenWidth;
    screen.height = CApp::screenHeight;
    screen.pixels.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), 0);
    screen.present = PresentPicture;
    // The buffer lives on this function's stack, while g_screen and the static request block
    // outlive it. Both pointers are therefore cleared at the end.
    g_screen = &screen;

    MovieParams& params = IntroParams();
    params.screen = &screen;
    params.audio = os::CurrentAudio();
    params.perFrame = IntroMessagePump;
    if (CWinApp::fullScreen) {
        params.flags = 0x84006C;
    } else {
        params.flags = 0x840063;
        params.xOffset = (screen.width - 640) / 2;
        params.yOffset = (screen.height - 480) / 2;
    }
    params.redBits = params.blueBits = 5;
    // The masks follow the surface format: 565 has red at bit 11 and six bits of green, 555 has
    // red at bit 10 and five. Green starts at bit 5 and blue at bit 0 in both.
    params.greenBits = GraphicManager::use565 ? 6 : 5;
    params.redShift = GraphicManager::use565 ? 11 : 10;
    params.greenShift = 5;
    params.blueShift = 0;

    CWinApp::introPlaying = 1;
    MouseManager::EnableSoftwareCursor(false);
    g_pumpCalls = 0;
    g_quitSeen = false;
    g_streamPictures = 0;
    // The earlier setting is kept so that music the player had switched off is not switched on
    // after the movies.
    const bool musicWasOn = MusicManager::IsEnabled();
    MusicManager::Enable(false);

    LanguageSection* subtitles = LanguageManager::loadSection("intro", static_cast<const char*>(nullptr), "intro");
    SetMovieSubtitleSection(subtitles);
    SetMovieTextMeasureCallback(MeasureSubtitle);
    SetMovieTextDrawCallback(DrawSubtitle);

    if (!movie.empty()) {
        KSReport::message("PlayIntro: playing '%s'.\n", movie.c_str());
        PlayMovie(movie.c_str(), &params);
    }
    // A key or click during the first movie ends only that one and this movie still plays; a quit
    // skips it.
    if (!mpeg.empty() && !g_quitSeen) {
        IntroStream* stream = nullptr;
        if (OpenIntroStream(mpeg.c_str(), &stream) >= 0) {
            KSReport::message("PlayIntro: playing '%s'.\n", mpeg.c_str());
            RenderIntroStream(stream);
            ReleaseIntroStream(stream);
        }
    }

    SetMovieSubtitleSection(nullptr);
    params.screen = nullptr;
    g_screen = nullptr;
    MouseManager::EnableSoftwareCursor(true);
    CWinApp::introPlaying = 0;
    MusicManager::Enable(musicWasOn);
}
