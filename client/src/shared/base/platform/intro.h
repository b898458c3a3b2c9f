#pragma once
// The intro movie. Stand-in until the movie player lands: no movie plays.

// Plays the intro movie on this thread until it ends or is skipped.
void PlayIntro();
