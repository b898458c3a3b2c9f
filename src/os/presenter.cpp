#include "os/presenter.h"

#include "os/window.h"

#include <SDL.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace os {

Presenter::~Presenter() { Destroy(); }

bool Presenter::BelongsToLiveWindow() const
{
    return m_windowSerial != 0 && MainWindowSerial() == m_windowSerial;
}

void Presenter::Forget()
{
    m_texture = nullptr;
    m_renderer = nullptr;
    m_windowSerial = 0;
    m_width = m_height = 0;
    m_wide = false;
    m_uploaded = 0;
}

bool Presenter::Create(int width, int height, bool use565)
{
    SDL_Window* window = MainNativeWindow();
    if (!BelongsToLiveWindow())
        Forget(); // SDL freed the renderer and its textures with their window
    if (!window || width <= 0 || height <= 0)
        return false;
    if (m_texture) {
        SDL_DestroyTexture(m_texture);
        m_texture = nullptr;
    }
    if (!m_renderer) {
        m_renderer = SDL_GetRenderer(window);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(window, -1, 0);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer)
            return false;
        m_windowSerial = MainWindowSerial();
    }
    m_565 = use565;
    m_wide = SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(window)) == 4;
    const Uint32 format = m_wide ? SDL_PIXELFORMAT_RGB888 : use565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;
    m_texture = SDL_CreateTexture(m_renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!m_texture)
        return false;
    m_uploaded = 0;
    m_width = width;
    m_height = height;
    SetLogicalSize(m_logical);
    return true;
}

void Presenter::Destroy()
{
    if (BelongsToLiveWindow()) {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        SDL_DestroyRenderer(m_renderer);
    }
    Forget();
}

namespace {

#if defined(__SSE2__)
inline __m128i Bits(__m128i p, int right, int mask)
{
    return _mm_and_si128(_mm_srli_epi16(p, right), _mm_set1_epi16(static_cast<short>(mask)));
}
#endif

// 16-bit pixels (5-6-5, else 5-5-5) as 0x00RRGGBB, eight a step where it can.
template <bool k565>
void Widen(const uint16_t* src, uint32_t* dst, int count)
{
    constexpr int kRed = k565 ? 11 : 10, kGreenBits = k565 ? 6 : 5;
    int i = 0;
#if defined(__SSE2__)
    // Top bits up to the byte's top, then the top bits again below them.
    constexpr int kGreenMask = (0xFF << (8 - kGreenBits)) & 0xFF;
    for (; i + 8 <= count; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i r = _mm_or_si128(Bits(p, kRed - 3, 0xF8), Bits(p, kRed + 2, 0x07));
        const __m128i g = _mm_or_si128(Bits(p, 5 + kGreenBits - 8, kGreenMask),
                                       Bits(p, 5 + 2 * kGreenBits - 8, ~kGreenMask & 0xFF));
        const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0xF8)), Bits(p, 2, 0x07));
        const __m128i gb = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi16(gb, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_unpackhi_epi16(gb, r));
    }
#endif
    for (; i < count; ++i) {
        const uint32_t p = src[i];
        const uint32_t r = p >> kRed & 31, g = p >> 5 & ((1u << kGreenBits) - 1), b = p & 31;
        dst[i] = (r << 3 | r >> 2) << 16 | (g << (8 - kGreenBits) | g >> (2 * kGreenBits - 8)) << 8 | (b << 3 | b >> 2);
    }
}

} // namespace

bool Presenter::LockRect(int x, int y, int w, int h, Lock* out)
{
    if (!BelongsToLiveWindow())
        Forget();
    if (!m_texture || !out)
        return false;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, m_width), y1 = std::min(y + h, m_height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(m_texture, &r, &pixels, &pitch) != 0)
        return false;
    *out = Lock{pixels, pitch, r.x, r.y, r.w, r.h};
    return true;
}

void Presenter::Unlock(const Lock& lock)
{
    if (!m_texture || !BelongsToLiveWindow())
        return;
    SDL_UnlockTexture(m_texture);
    m_uploaded += static_cast<uint64_t>(lock.width) * static_cast<uint64_t>(lock.height);
}

void Presenter::Widen555(const uint16_t* src, uint32_t* dst, int count) { Widen<false>(src, dst, count); }
void Presenter::Widen565(const uint16_t* src, uint32_t* dst, int count) { Widen<true>(src, dst, count); }

void Presenter::SetLogicalSize(bool on)
{
    m_logical = on;
    if (m_renderer && BelongsToLiveWindow())
        SDL_RenderSetLogicalSize(m_renderer, on ? m_width : 0, on ? m_height : 0);
}

void Presenter::Present()
{
    if (!m_renderer || !m_texture || !BelongsToLiveWindow())
        return;
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_Rect dst{0, 0, m_width, m_height};
    SDL_RenderCopy(m_renderer, m_texture, nullptr, m_logical ? nullptr : &dst);
    SDL_RenderPresent(m_renderer);
}

bool Presenter::ReadPixels(std::vector<uint32_t>& out, int* width, int* height)
{
    if (!m_renderer || !BelongsToLiveWindow())
        return false;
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
