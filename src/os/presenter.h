#pragma once
// Shows 16-bit frames in the main window: an SDL renderer with one streaming
// texture of the frame's size, into which the caller writes a frame's changed
// rectangle (the texture keeps the rest). On a 32-bit window the texture is
// 32-bit and the caller widens the pixels into it (SDL's own conversion of a
// 16-bit texture costs more than the frame's drawing); on others it is the
// frame's 5-6-5 or 5-5-5. Main thread only.
#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace os {

// A 5-5-5 pixel as 5-6-5: red and green move up one bit, the new low green bit is 0.
inline uint16_t Pixel555To565(uint16_t p) { return static_cast<uint16_t>((p & 0x7FE0) << 1 | (p & 0x001F)); }

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // (Re)makes the texture at the size (and the renderer when needed) for
    // the main window. False without a window or when SDL refuses.
    bool Create(int width, int height, bool use565);
    void Destroy();
    bool IsReady() const { return m_texture != nullptr && BelongsToLiveWindow(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool is565() const { return m_565; }

    // Whether the texture's pixels are 32-bit 0x00RRGGBB (else the 16-bit
    // format it was made with).
    bool isWide() const { return m_wide; }

    // A rectangle of the texture open for writing: its rows start pitch
    // bytes apart, in the texture's pixels. Only its pixels are uploaded.
    struct Lock {
        void* pixels = nullptr;
        int pitch = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Opens the rectangle (x, y, w, h), clipped to the texture. False on
    // failure and for a rectangle outside it (nothing to write).
    bool LockRect(int x, int y, int w, int h, Lock* out);
    // Closes the rectangle LockRect opened: its pixels go up.
    void Unlock(const Lock& lock);
    // Pixels uploaded since the texture was made (tests, diagnostics).
    uint64_t uploadedPixels() const { return m_uploaded; }

    // With a logical size the frame is scaled into the output keeping its
    // shape (a desktop-sized full-screen window); without, drawn 1:1.
    void SetLogicalSize(bool on);
    // Draws the texture and shows the result.
    void Present();

    // Widens 16-bit pixels to 0x00RRGGBB, each channel's top bits repeated
    // below it (0x1F becomes 0xFF).
    static void Widen555(const uint16_t* src, uint32_t* dst, int count);
    static void Widen565(const uint16_t* src, uint32_t* dst, int count);

    // What the renderer holds now, as 0xAARRGGBB pixels (tests).
    bool ReadPixels(std::vector<uint32_t>& out, int* width, int* height);

private:
    // Forgets (without freeing) what SDL freed with a window that is gone.
    bool BelongsToLiveWindow() const;
    void Forget();

    uint64_t m_windowSerial = 0; // os::MainWindowSerial of the renderer's window
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_width = 0, m_height = 0;
    bool m_565 = false;
    bool m_logical = false;
    bool m_wide = false; // the texture is 32-bit: frames are widened into it
    uint64_t m_uploaded = 0;
};

} // namespace os
