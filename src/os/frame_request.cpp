/*
 * Notes SIGUSR1 in a flag for the program to poll, and saves 5-5-5 pictures as BMP files. The
 * handler only sets the flag and TakeFrameRequest clears it, so signals that arrive before it is
 * taken count as one request.
 */
#include "os/frame_request.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>

namespace os {
namespace {

volatile std::sig_atomic_t g_requested = 0;

void OnRequest(int) { g_requested = 1; }

} // namespace

void InstallFrameRequestSignal()
{
    struct sigaction sa {};
    sa.sa_handler = OnRequest;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, nullptr);
}

bool TakeFrameRequest()
{
    if (!g_requested)
        return false;
    g_requested = 0;
    return true;
}

bool FrameRequestPending() { return g_requested != 0; }

bool WritePicture555(const std::string& path, const uint16_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0 || path.empty())
        return false;
    // The surface borrows the caller's pixels, which must stay valid until it is freed. The pitch
    // of width * 2 bytes means rows without padding.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(pixels), width, height, 16, width * 2,
                                                        SDL_PIXELFORMAT_RGB555);
    if (!s)
        return false;
    const std::string part = path + ".part";
    const bool ok = SDL_SaveBMP(s, part.c_str()) == 0 && std::rename(part.c_str(), path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

} // namespace os
