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

// The MPEG movie. This platform has no multimedia streams: opening reports
// the failing step on the console and gives a negative result.
struct IntroStream;
long OpenIntroStream(const char* fileName, IntroStream** stream);
// Plays an opened stream to its end or until stopped.
void RenderIntroStream(IntroStream* stream);
void ReleaseIntroStream(IntroStream* stream);

// Calls of the pump so far (reset by PlayIntro).
int IntroPumpCalls();
