#include "media/videodct.h"

#include "media/movie.h"

void VexaBuildColourTables(MovieState*) {}
bool VexaDecodeDctFrame(MovieState*, const uint8_t*, size_t, int) { return false; }
