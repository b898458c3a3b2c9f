#pragma once
// Shows 16-bit frames in the main window. The caller writes a frame's
// changed rectangle into the destination, which keeps the rest:
// - on the software renderer in a window drawn 1:1, the window's own
//   surface (no SDL renderer: only the changed rectangle goes to the screen);
// - otherwise an SDL renderer with one streaming texture of the frame's size,
//   drawn whole at each present.
// A 32-bit destination takes 0x00RRGGBB pixels, widened by the caller (SDL's
// own conversion of a 16-bit texture costs more than the frame's drawing); a
// 16-bit one the frame's 5-6-5 or 5-5-5. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace os {

// A 5-5-5 pixel as 5-6-5: red and green move up one bit, the new low green bit is 0.
inline uint16_t Pixel555To565(uint16_t p) { return static_cast<uint16_t>((p & 0x7FE0) << 1 | (p & 0x001F)); }

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // (Re)makes the destination for frames of the size (565: in 5-6-5 when
    // the destination is a 16-bit texture; a 5-5-5 window surface then takes
    // none). False without a window or when SDL refuses.
    bool Create(int width, int height, bool use565);
    void Destroy();
    bool IsReady() const { return (m_surfaceMode || m_texture != nullptr) && BelongsToLiveWindow(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool is565() const { return m_565; }
    // Whether frames go straight into the window's surface (else a texture).
    bool usesWindowSurface() const { return m_surfaceMode; }

    // The destination's pixels.
    enum class Format { k555, k565, kXrgb32 };

    // A rectangle of the destination open for writing: its rows start pitch
    // bytes apart, in the destination's format. Only its pixels go up.
    struct Lock {
        void* pixels = nullptr;
        int pitch = 0;
        int x = 0, y = 0, width = 0, height = 0;
        Format format = Format::kXrgb32;
    };
    // Opens the rectangle (x, y, w, h), clipped to the frame and to the
    // destination; a window surface that is new is cleared first. False on
    // failure (lastError() says why; the destination then holds no frame)
    // and, with lastError() empty, for a rectangle outside it (nothing to
    // write).
    bool LockRect(int x, int y, int w, int h, Lock* out);
    // Closes the rectangle LockRect opened: its pixels go up at the next
    // Present.
    void Unlock(const Lock& lock);
    // Pixels written since the window was made (tests, diagnostics).
    uint64_t uploadedPixels() const { return m_uploaded; }

    // Whether the window still shows every pixel written since the last
    // whole frame: false before it, once the window's surface was made again
    // or the window's size changed, and after a failed lock or present. The
    // caller then writes the whole frame. May make the window's surface again
    // where SDL dropped it.
    bool HoldsFrame();

    // With a logical size the frame is scaled into the output keeping its
    // shape (a desktop-sized full-screen window; always through a texture);
    // without, drawn 1:1.
    void SetLogicalSize(bool on);
    // Shows what was written: the texture drawn whole, or the window
    // surface's rectangles written since the last present. False when SDL
    // refuses (lastError() says why).
    bool Present();
    const std::string& lastError() const { return m_error; }

    // A renderer whose texture cannot be made or locked, or whose picture is
    // not what was written into it, is given up for the run: frames then go
    // through SDL's software path (the window surface, or its software
    // renderer in full screen), and the destination holds no frame. Empty
    // until then, else what failed.
    const std::string& fallbackReason() const { return m_fallback; }

    // Widens 16-bit pixels to 0x00RRGGBB, each channel's top bits repeated
    // below it (0x1F becomes 0xFF).
    static void Widen555(const uint16_t* src, uint32_t* dst, int count);
    static void Widen565(const uint16_t* src, uint32_t* dst, int count);

    // What the window shows now, as 0xAARRGGBB pixels (tests).
    bool ReadPixels(std::vector<uint32_t>& out, int* width, int* height);

private:
    // What the window's picture lives in: the window surface (SDL frees and
    // makes it again when the window's size changes: it is looked up at each
    // use and only compared with what was seen, never used through these),
    // or the renderer's output size.
    struct Target {
        const void* surface = nullptr;
        const void* pixels = nullptr;
        int width = 0, height = 0, pitch = 0;
        uint32_t format = 0;
        bool operator==(const Target&) const = default;
    };

    // Forgets (without freeing) what SDL freed with a window that is gone.
    bool BelongsToLiveWindow() const;
    void Forget();
    // Whether frames of the mode go into the window surface: the window
    // renders in software and the frame is drawn 1:1.
    bool WantsWindowSurface(SDL_Window* window);
    bool MakeRenderer(SDL_Window* window);
    bool MakeTexture(SDL_Window* window);
    void DropRenderer();
    // Gives the renderer up for SDL's software path (see fallbackReason);
    // false: the software path fails too, or was the one that failed.
    bool FallBack(const std::string& why);
    // The first presents of a new texture check that the renderer shows it:
    // a grid of the frame's pixels as written (RecordProbe, at each unlock)
    // against the texture drawn 1:1 into the output and read back, before
    // the frame itself is drawn there. False when they differ; settled once
    // the grid held two colours that matched, or after kProbePresents
    // presents that matched (a frame of one colour).
    void RecordProbe(const Lock& lock);
    bool ProbeShowsFrame(bool* settled);
    // Whether the texture drawn at a present leaves part of the output
    // uncovered (scaled with its shape kept, or an output larger than the
    // frame): only then is the output cleared first.
    bool CopyLeavesBorder() const { return m_logical || m_target.width > m_width || m_target.height > m_height; }
    // The window surface when it takes frames as they are (null else); a new
    // one is recorded as holding no frame.
    SDL_Surface* CurrentSurface();
    // Looks up the destination: false when it is gone.
    bool Refresh();
    bool Fail(const char* what);

    uint64_t m_windowSerial = 0; // os::MainWindowSerial of the destination's window
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    bool m_surfaceMode = false;
    // Frames can go into the window surface (the window renders in software
    // and its surface takes a format frames are written in): 1, not: 0,
    // unknown: -1.
    int m_surfaceUsable = -1;
    int m_width = 0, m_height = 0;
    bool m_565 = false;
    bool m_logical = false;
    Format m_format = Format::kXrgb32;
    Target m_target;      // what the frame was last written into
    bool m_holds = false; // m_target shows the frame written since the last whole one
    bool m_clear = false; // the window surface is new: cleared at the next lock
    // The window surface's rectangle written since the last present (empty: width 0).
    int m_dirtyX = 0, m_dirtyY = 0, m_dirtyW = 0, m_dirtyH = 0;
    bool m_dirtyAll = false; // the whole window surface
    uint64_t m_uploaded = 0;
    std::string m_error;
    std::string m_fallback; // the renderer failed: software for the run
    static constexpr int kProbeGrid = 8;
    static constexpr int kProbePresents = 8;
    bool m_probing = false;    // a new texture's picture is not yet checked
    int m_probesMatched = 0;   // presents whose probe matched without settling
    uint64_t m_probeKnown = 0; // bit i: m_probe[i] holds a pixel written
    uint32_t m_probe[kProbeGrid * kProbeGrid] = {};
};

} // namespace os
