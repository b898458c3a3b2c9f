#pragma once
// SDL unloads OpenGL when the video stops, which leaves what its driver
// keeps to the end unreachable (the program never stops it): a test that
// starts and stops the video on OpenGL keeps the libraries loaded instead.

namespace kstest {

// Marks every OpenGL library loaded now never to be unloaded.
void KeepOpenGlLoaded();

} // namespace kstest
