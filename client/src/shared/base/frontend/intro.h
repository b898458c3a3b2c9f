#pragma once
// The intro: the movie "music\intro.wve" in the program's own movie format,
// with subtitles from the language section "intro", then the MPEG movie
// "music\intro.mpg", each in a 640 by 480 area and each ended early by a
// key, a mouse button or a restore command.

// Plays whatever of the two movies exists (nothing while the main window is
// hidden or minimised).
void PlayIntro();

// The movie player's per-frame callback: takes one waiting message; 1 stops
// the movie.
int IntroMessagePump();

// The MPEG movie, played through FFmpeg's libraries (media/mpegmovie.h).
// Opening reports a failing step in one line and gives FFmpeg's negative
// code; 0 on success.
struct IntroStream;
long OpenIntroStream(const char* fileName, IntroStream** stream);
// Plays an opened stream to its end or until a key, a mouse button or the
// restore command stops it: each picture at its time stamp, in the middle
// 640 by 480 area of the screen, with the sound on the audio output.
void RenderIntroStream(IntroStream* stream);
void ReleaseIntroStream(IntroStream* stream);

// Calls of the pump so far (reset by PlayIntro).
int IntroPumpCalls();
// Pictures of the MPEG movie shown by the last RenderIntroStream, and a
// function called after each one is shown with their count so far (tests).
int IntroStreamPictures();
using IntroPictureHook = void (*)(int picturesShown);
void SetIntroPictureHook(IntroPictureHook hook);
