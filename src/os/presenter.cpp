/*
 * Puts 16-bit frames on the main window, either straight into the window's surface or through one
 * streaming texture, and swaps a failing renderer for SDL's software path. A frame goes through a
 * lock, a write into the returned pixels, an unlock and a present. Lock, present and read-back
 * first look the destination up again, because the window, its surface or its size may have
 * changed in between. A changed destination loses its claim to hold the frame until one unlock
 * covers all of it. The first presents of a new texture also compare sampled pixels with what the
 * renderer drew.
 */
#include "os/presenter.h"

#include "os/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace os {

Presenter::~Presenter() { Destroy(); }

bool Presenter::BelongsToLiveWindow() const
{
    // Serial 0 stands for no window, so a presenter that was never created does not match even
    // when no window exists.
    return m_windowSerial != 0 && MainWindowSerial() == m_windowSerial;
}

// Resets what belonged to one window. The requested mode (m_logical, m_565) and m_fallback stay,
// so a renderer given up earlier is not tried again in the next window.
void Presenter::Forget()
{
    m_texture = nullptr;
    m_renderer = nullptr;
    m_surfaceMode = false;
    m_surfaceUsable = -1;
    m_windowSerial = 0;
    m_width = m_height = 0;
    m_target = Target{};
    m_holds = m_clear = m_dirtyAll = false;
    m_dirtyW = 0;
    m_uploaded = 0;
    m_probing = false;
    m_probeKnown = 0;
}

bool Presenter::Fail(const char* what)
{
    // SDL_GetError is read here, so call this before another SDL call can replace the message. The
    // constant false lets callers return the result directly.
    m_error = std::string(what) + ": " + SDL_GetError();
    m_holds = false;
    return false;
}

bool Presenter::MakeRenderer(SDL_Window* window)
{
    if (m_renderer)
        return true;
    // SDL allows one renderer per window, so one that already exists is taken over; creating a
    // second would fail.
    m_renderer = SDL_GetRenderer(window);
    const bool software = m_surfaceUsable == 1 || !m_fallback.empty();
    if (!m_renderer)
        m_renderer = SDL_CreateRenderer(window, -1, software ? SDL_RENDERER_SOFTWARE : 0);
    if (!m_renderer)
        m_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return m_renderer != nullptr || Fail("SDL_CreateRenderer");
}

void Presenter::DropRenderer()
{
    // The texture goes first: destroying a renderer frees its textures too, which would leave
    // m_texture pointing at freed memory.
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    m_texture = nullptr;
    m_renderer = nullptr;
}

bool Presenter::WantsWindowSurface(SDL_Window* window)
{
    // The answer is worked out once and kept. A failure to make or query the renderer leaves it at
    // -1, so the next call asks again.
    if (m_surfaceUsable < 0) {
        // The renderer SDL is asked for, else the one it picks (software
        // where nothing else works).
        const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if (!m_fallback.empty() || (driver && SDL_strcasecmp(driver, "software") == 0)) {
            m_surfaceUsable = 1;
        } else {
            SDL_RendererInfo info;
            if (!MakeRenderer(window) || SDL_GetRendererInfo(m_renderer, &info) != 0)
                return false;
            m_surfaceUsable = (info.flags & SDL_RENDERER_SOFTWARE) != 0 ? 1 : 0;
        }
    }
    // The logical size is tested outside the kept answer, so switching it changes the result
    // without another look at the renderer.
    return m_surfaceUsable == 1 && !m_logical;
}

SDL_Surface* Presenter::CurrentSurface()
{
    SDL_Window* window = MainNativeWindow();
    SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!s || !s->format || !s->pixels) {
        Fail("SDL_GetWindowSurface");
        return nullptr;
    }
    const uint32_t format = s->format->format;
    if (format == SDL_PIXELFORMAT_RGB888) {
        m_format = Format::kXrgb32;
    } else if (format == SDL_PIXELFORMAT_RGB565) {
        m_format = Format::k565;
    } else if (format == SDL_PIXELFORMAT_RGB555 && !m_565) {
        // A 5-5-5 surface is taken only for 5-5-5 frames: the caller's 5-6-5 pixels would show
        // wrong colours in it.
        m_format = Format::k555;
    } else {
        m_error = std::string("the window's surface is ") + SDL_GetPixelFormatName(format);
        m_holds = false;
        return nullptr;
    }
    const Target seen{s, s->pixels, s->w, s->h, s->pitch, format};
    // A change in any one field counts as a new surface. Pointer, size and pitch are compared
    // together because SDL may reuse an address for a surface of another shape.
    if (!(seen == m_target)) {
        m_target = seen;
        m_holds = false;
        m_clear = true;
    }
    return s;
}

bool Presenter::Refresh()
{
    // This comes before the readiness test so that handles of a dead window are cleared and not
    // merely reported as unusable.
    if (!BelongsToLiveWindow())
        Forget();
    if (!IsReady())
        return false;
    if (m_surfaceMode)
        return CurrentSurface() != nullptr;
    // Only the size is filled in for a renderer; the surface fields keep their defaults on both
    // sides of the comparison, so a resize alone makes the targets differ.
    Target seen;
    if (SDL_GetRendererOutputSize(m_renderer, &seen.width, &seen.height) != 0)
        return Fail("SDL_GetRendererOutputSize");
    if (!(seen == m_target)) {
        m_target = seen;
        m_holds = false;
    }
    return true;
}

bool Presenter::MakeTexture(SDL_Window* window)
{
    if (!MakeRenderer(window))
        return false;
    // The texture follows the window's pixel size: four bytes take widened pixels, anything else
    // takes the frame's own 16-bit layout.
    const bool wide = SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window)) == 4;
    m_format = wide ? Format::kXrgb32 : m_565 ? Format::k565 : Format::k555;
    const Uint32 format = wide ? SDL_PIXELFORMAT_RGB888 : m_565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
    m_texture = SDL_CreateTexture(m_renderer, format, SDL_TEXTUREACCESS_STREAMING, m_width, m_height);
    // Fail returns false, so the right side runs as well, and the result is whether the software
    // path could be made instead.
    if (!m_texture)
        return Fail("SDL_CreateTexture") || FallBack(m_error);
    // A logical size of 0 by 0 switches scaling off, which matters for a renderer kept from an
    // earlier mode.
    SDL_RenderSetLogicalSize(m_renderer, m_logical ? m_width : 0, m_logical ? m_height : 0);
    // The software path is the last one: nothing to check it for.
    m_probing = m_fallback.empty();
    m_probesMatched = 0;
    m_probeKnown = 0;
    return true;
}

bool Presenter::FallBack(const std::string& why)
{
    // This also ends the recursion: FallBack calls Create, which can come back here through
    // MakeTexture, and the second visit stops with the error.
    if (!m_fallback.empty()) {
        m_error = why;
        m_holds = false;
        return false;
    }
    const char* name = "the renderer";
    SDL_RendererInfo info;
    if (m_renderer && SDL_GetRendererInfo(m_renderer, &info) == 0 && info.name)
        name = info.name;
    // Set before Create, which reads it to choose software. The text is also built before the
    // renderer goes and before Create can overwrite m_error, which why may refer to.
    m_fallback = std::string("the ") + name + " renderer: " + why;
    DropRenderer();
    m_surfaceUsable = -1;
    const bool made = Create(m_width, m_height, m_565);
    // Create can succeed and still leave an error text here, so the caller learns why the picture
    // has to be written again.
    m_error = m_fallback;
    return made;
}

void Presenter::RecordProbe(const Lock& lock)
{
    const int bytes = lock.format == Format::kXrgb32 ? 4 : 2;
    for (int j = 0; j < kProbeGrid; ++j) {
        // Samples sit in the middle of the grid's cells: with a height of 480 the rows are 30, 90
        // and so on up to 450. Taking off lock.y turns a frame row into a row of the locked
        // rectangle, and rows outside it keep their earlier sample.
        const int y = (2 * j + 1) * m_height / (2 * kProbeGrid) - lock.y;
        if (y < 0 || y >= lock.height)
            continue;
        const auto* row = static_cast<const uint8_t*>(lock.pixels) + static_cast<size_t>(y) * static_cast<size_t>(lock.pitch);
        for (int i = 0; i < kProbeGrid; ++i) {
            const int x = (2 * i + 1) * m_width / (2 * kProbeGrid) - lock.x;
            if (x < 0 || x >= lock.width)
                continue;
            uint32_t wide = 0;
            if (bytes == 4) {
                std::memcpy(&wide, row + static_cast<size_t>(x) * 4, 4);
            } else {
                uint16_t p = 0;
                std::memcpy(&p, row + static_cast<size_t>(x) * 2, 2);
                (lock.format == Format::k565 ? Widen565 : Widen555)(&p, &wide, 1);
            }
            // Samples are kept as 0x00RRGGBB whatever the destination's format, so they can be
            // compared with the read-back. Column 3 of row 2 is entry 19 and sets bit 19.
            m_probe[j * kProbeGrid + i] = wide & 0xFFFFFF;
            m_probeKnown |= uint64_t{1} << (j * kProbeGrid + i);
        }
    }
}

bool Presenter::ProbeShowsFrame(bool* settled)
{
    *settled = false;
    // With no sample written there is nothing to disprove, so the picture passes but stays
    // unsettled.
    if (m_probeKnown == 0)
        return true;
    // Drawn 1:1 into the output, read back and cleared again before the
    // frame is drawn: never shown.
    if (m_logical)
        SDL_RenderSetLogicalSize(m_renderer, 0, 0);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    const SDL_Rect dst{0, 0, m_width, m_height};
    int outW = 0, outH = 0;
    bool read = SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst) == 0 &&
                SDL_GetRendererOutputSize(m_renderer, &outW, &outH) == 0 && outW > 0 && outH > 0;
    const int w = std::min(m_width, outW);
    std::vector<uint32_t> row(read ? static_cast<size_t>(w) : 0);
    bool same = true, varied = false;
    uint32_t seen = 0;
    bool any = false;
    // Each channel may be off by up to 8, which leaves room for low bits lost in a 16-bit output:
    // 0xF8 passes for 0xFF, 0xF0 does not.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8)
                return false;
        return true;
    };
    for (int j = 0; read && same && j < kProbeGrid; ++j) {
        const int y = (2 * j + 1) * m_height / (2 * kProbeGrid);
        // Rows below the output or without a written sample are skipped, which saves a slow
        // read-back for each of them.
        if (y >= outH || (m_probeKnown >> (j * kProbeGrid) & ((uint64_t{1} << kProbeGrid) - 1)) == 0)
            continue;
        const SDL_Rect line{0, y, w, 1};
        if (SDL_RenderReadPixels(m_renderer, &line, SDL_PIXELFORMAT_ARGB8888, row.data(), w * 4) != 0) {
            read = false;
            break;
        }
        for (int i = 0; i < kProbeGrid; ++i) {
            const int k = j * kProbeGrid + i, x = (2 * i + 1) * m_width / (2 * kProbeGrid);
            if (x >= w || !(m_probeKnown >> k & 1))
                continue;
            const uint32_t want = m_probe[k];
            same = same && near(row[static_cast<size_t>(x)] & 0xFFFFFF, want);
            // A match proves more once two colours were seen: a wholly black frame would also
            // match an output that was just cleared and got no texture at all.
            varied = varied || (any && want != seen);
            seen = want;
            any = true;
        }
    }
    // Put back before returning, so that the real draw in Present is scaled again.
    if (m_logical)
        SDL_RenderSetLogicalSize(m_renderer, m_width, m_height);
    // A renderer that cannot read its output back is taken at its word.
    *settled = !read || (same && varied);
    return !read || same;
}

bool Presenter::Create(int width, int height, bool use565)
{
    SDL_Window* window = MainNativeWindow();
    if (!BelongsToLiveWindow())
        Forget(); // SDL freed the renderer and its textures with their window
    // Only the texture is freed here. The renderer stays, since MakeRenderer can use it again for
    // a texture of another size.
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
        m_texture = nullptr;
    }
    m_surfaceMode = false;
    m_target = Target{};
    m_holds = m_clear = m_dirtyAll = false;
    m_dirtyW = 0;
    m_probing = false;
    if (!window || width <= 0 || height <= 0)
        return false;
    // These are set before a destination is chosen: CurrentSurface reads m_565, and MakeTexture
    // and FallBack read the size.
    m_windowSerial = MainWindowSerial();
    m_width = width;
    m_height = height;
    m_565 = use565;
    if (WantsWindowSurface(window)) {
        m_surfaceMode = true;
        // The renderer is dropped only once the surface is known to be usable, because the texture
        // path below still needs it when the format does not fit.
        if (CurrentSurface()) {
            DropRenderer(); // nothing else draws into the surface
            return true;
        }
        m_surfaceMode = false;
        m_surfaceUsable = 0; // its format: through a texture
    }
    return MakeTexture(window);
}

void Presenter::Destroy()
{
    // After the window is gone the pointers are stale, so they are only forgotten and not
    // destroyed.
    if (BelongsToLiveWindow())
        DropRenderer();
    Forget();
}

namespace {

#if defined(__SSE2__)
inline __m128i Bits(__m128i p, int right, int mask)
{
    // The shift is logical, so zeros come in from the left, and the mask then removes bits of the
    // neighbouring channel.
    return _mm_and_si128(_mm_srli_epi16(p, right), _mm_set1_epi16(static_cast<short>(mask)));
}
#endif

// 16-bit pixels (5-6-5, else 5-5-5) as 0x00RRGGBB, eight a step where it can.
template <bool k565>
void Widen(const uint16_t* src, uint32_t* dst, int count)
{
    // For 5-6-5, red starts at bit 11 and green has 6 bits; for 5-5-5, red starts at bit 10 and
    // green has 5. The shifts below follow from these two numbers.
    constexpr int kRed = k565 ? 11 : 10, kGreenBits = k565 ? 6 : 5;
    int i = 0;
#if defined(__SSE2__)
    // Top bits up to the byte's top, then the top bits again below them.
    constexpr int kGreenMask = (0xFF << (8 - kGreenBits)) & 0xFF;
    for (; i + 8 <= count; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Red of 0xF800 in 5-6-5: shifted by 8 and masked it gives 0xF8, shifted by 13 it gives
        // 0x07, together 0xFF.
        const __m128i r = _mm_or_si128(Bits(p, kRed - 3, 0xF8), Bits(p, kRed + 2, 0x07));
        const __m128i g = _mm_or_si128(Bits(p, 5 + kGreenBits - 8, kGreenMask),
                                       Bits(p, 5 + 2 * kGreenBits - 8, ~kGreenMask & 0xFF));
        const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xF8)), Bits(p, 2, 0x07));
        // Green and blue share one 16-bit lane and red has its own; interleaving the two puts red
        // in the upper half of each 32-bit pixel.
        const __m128i gb = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi16(gb, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_unpackhi_epi16(gb, r));
    }
#endif
    // Takes what is left after the steps of eight, such as pixels 8 and 9 of 10, or the whole run
    // without SSE2. A 6-bit green of 32 becomes 128 | 2 = 130, as in the vector path.
    for (; i < count; ++i) {
        const uint32_t p = src[i];
        const uint32_t r = p >> kRed & 31, g = p >> 5 & ((1u << kGreenBits) - 1), b = p & 31;
        dst[i] = (r << 3 | r >> 2) << 16 | (g << (8 - kGreenBits) | g >> (2 * kGreenBits - 8)) << 8 | (b << 3 | b >> 2);
    }
}

} // namespace

bool Presenter::HoldsFrame() { return Refresh() && m_holds; }

bool Presenter::LockRect(int x, int y, int w, int h, Lock* out)
{
    // Cleared first, so that an empty error after a false return can only mean that there was
    // nothing to write.
    m_error.clear();
    if (!out)
        return false;
    if (!Refresh()) {
        if (m_error.empty())
            m_error = "the window is gone";
        return false;
    }
    SDL_Surface* s = m_surfaceMode ? CurrentSurface() : nullptr;
    const int right = s ? std::min(m_width, s->w) : m_width, bottom = s ? std::min(m_height, s->h) : m_height;
    // Clipping keeps the far edge in place: x = -5 with w = 20 opens columns 0 to 14. The caller
    // must therefore use the rectangle in the Lock, not the one it asked for.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, right), y1 = std::min(y + h, bottom);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    if (!s) {
        void* pixels = nullptr;
        int pitch = 0;
        // A streaming texture's lock is for writing only and need not show the old pixels, so the
        // caller has to fill the whole rectangle.
        if (SDL_LockTexture(m_texture, &r, &pixels, &pitch) != 0) {
            Fail("SDL_LockTexture");
            // False is returned even when the software path was made: the new destination is empty
            // and needs a whole frame, not this rectangle.
            FallBack(m_error);
            return false;
        }
        *out = Lock{pixels, pitch, r.x, r.y, r.w, r.h, m_format};
        return true;
    }
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return Fail("SDL_LockSurface");
    if (m_clear) {
        // A new surface holds nothing of the frame, and beyond it nothing at all.
        if (SDL_FillRect(s, nullptr, 0) != 0) {
            if (SDL_MUSTLOCK(s))
                SDL_UnlockSurface(s);
            return Fail("SDL_FillRect");
        }
        // The clear touched pixels outside the caller's rectangle, so the next present has to send
        // the whole surface.
        m_clear = false;
        m_dirtyAll = true;
    }
    auto* pixels = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(r.y) * static_cast<size_t>(s->pitch) +
                   static_cast<size_t>(r.x) * s->format->BytesPerPixel;
    *out = Lock{pixels, s->pitch, r.x, r.y, r.w, r.h, m_format};
    return true;
}

void Presenter::Unlock(const Lock& lock)
{
    if (!IsReady())
        return;
    int right = m_width, bottom = m_height;
    if (!m_surfaceMode) {
        // Sampled before the unlock, after which the locked pixels may no longer be read.
        if (m_probing)
            RecordProbe(lock);
        SDL_UnlockTexture(m_texture);
    } else {
        // Nothing between the lock and here lets SDL drop the surface; were
        // it gone, nothing written shows.
        SDL_Window* window = MainNativeWindow();
        SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
        // The pointer is only compared: a different surface means the written pixels went away
        // with the old one.
        if (!s || s != m_target.surface) {
            m_holds = false;
            return;
        }
        if (SDL_MUSTLOCK(s))
            SDL_UnlockSurface(s);
        right = std::min(right, s->w);
        bottom = std::min(bottom, s->h);
        if (m_dirtyW == 0) {
            m_dirtyX = lock.x;
            m_dirtyY = lock.y;
            m_dirtyW = lock.width;
            m_dirtyH = lock.height;
        } else {
            // The far edges are taken before the origin moves, as they depend on it. A dirty 20 by
            // 20 at (10, 10) joined with a 10 by 10 at (50, 0) becomes 50 by 30 at (10, 0).
            const int x1 = std::max(m_dirtyX + m_dirtyW, lock.x + lock.width);
            const int y1 = std::max(m_dirtyY + m_dirtyH, lock.y + lock.height);
            m_dirtyX = std::min(m_dirtyX, lock.x);
            m_dirtyY = std::min(m_dirtyY, lock.y);
            m_dirtyW = x1 - m_dirtyX;
            m_dirtyH = y1 - m_dirtyY;
        }
    }
    m_uploaded += static_cast<uint64_t>(lock.width) * static_cast<uint64_t>(lock.height);
    // Only one rectangle that covers everything sets the flag. Smaller ones leave it as it was,
    // even when together they cover the frame.
    if (lock.x == 0 && lock.y == 0 && lock.width == right && lock.height == bottom)
        m_holds = true; // a whole frame, as much of it as the destination has
}

void Presenter::Widen555(const uint16_t* src, uint32_t* dst, int count) { Widen<false>(src, dst, count); }
void Presenter::Widen565(const uint16_t* src, uint32_t* dst, int count) { Widen<true>(src, dst, count); }

void Presenter::SetLogicalSize(bool on)
{
    const bool changed = on != m_logical;
    // Stored even without a destination, so that a later Create picks the right mode.
    m_logical = on;
    if (!changed || !Refresh())
        return;
    if (WantsWindowSurface(MainNativeWindow()) != m_surfaceMode)
        Create(m_width, m_height, m_565); // full screen goes through a texture, a window 1:1 not
    else if (m_renderer)
        SDL_RenderSetLogicalSize(m_renderer, on ? m_width : 0, on ? m_height : 0);
}

bool Presenter::Present()
{
    if (!Refresh())
        return false;
    if (!m_surfaceMode) {
        bool settled = false;
        // The check has to run before the real draw, since it clears and overdraws the output that
        // SDL_RenderPresent would show.
        if (m_probing && !ProbeShowsFrame(&settled)) {
            FallBack("its picture is not the frame written into its texture");
            return false;
        }
        // A match in a single colour does not settle the check, but kProbePresents of them do.
        // Presents before the first sample are not counted.
        if (m_probing && !settled && m_probeKnown != 0)
            settled = ++m_probesMatched >= kProbePresents;
        m_probing = m_probing && !settled;
        if (CopyLeavesBorder()) {
            SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
            SDL_RenderClear(m_renderer);
        }
        SDL_Rect dst{0, 0, m_width, m_height};
        // With a logical size the null rectangle fills the scaled area; otherwise the frame keeps
        // its own size at the top left.
        if (SDL_RenderCopy(m_renderer, m_texture, nullptr, m_logical ? nullptr : &dst) != 0) {
            Fail("SDL_RenderCopy");
            FallBack(m_error);
            return false;
        }
        SDL_RenderPresent(m_renderer);
        return true;
    }
    SDL_Surface* s = CurrentSurface();
    if (!s)
        return false;
    // A present with nothing new written sends the whole surface again.
    const SDL_Rect r = m_dirtyAll || m_dirtyW == 0 ? SDL_Rect{0, 0, s->w, s->h}
                                                   : SDL_Rect{m_dirtyX, m_dirtyY, m_dirtyW, m_dirtyH};
    // Reset before the update: should it fail, Fail drops m_holds, and the caller's next whole
    // frame makes the area dirty again.
    m_dirtyAll = false;
    m_dirtyW = 0;
    if (SDL_UpdateWindowSurfaceRects(MainNativeWindow(), &r, 1) != 0)
        return Fail("SDL_UpdateWindowSurfaceRects");
    return true;
}

bool Presenter::ReadPixels(std::vector<uint32_t>& out, int* width, int* height)
{
    if (!Refresh())
        return false;
    if (m_surfaceMode) {
        SDL_Surface* s = CurrentSurface();
        if (!s || s->w <= 0 || s->h <= 0)
            return false;
        // Rows are packed without padding, hence the pitch of width times 4 in both branches. The
        // buffer may be changed on failure, while the sizes are set only on success.
        out.assign(static_cast<size_t>(s->w) * static_cast<size_t>(s->h), 0);
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
            return false;
        const int rc = SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                                         out.data(), s->w * 4);
        if (SDL_MUSTLOCK(s))
            SDL_UnlockSurface(s);
        if (rc != 0)
            return false;
        *width = s->w;
        *height = s->h;
        return true;
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return false;
    out.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4) != 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

} // namespace os
