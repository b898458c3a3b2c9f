/*
 * Makes one plain picture for each art id from 24659 to 24697, filled with that id's ink and
 * marked on its top row and left column at the hot spot.
 */
#include "support/cursor_art_writer.h"

#include "support/gumpart_writer.h"

namespace kstest {

std::vector<uint16_t> CursorPixels(int art, const CursorArtSpec& s)
{
    std::vector<uint16_t> p(static_cast<size_t>(s.width) * s.height, CursorInk(art));
    if (s.hotX >= 0 && s.hotX < s.width)
        p[static_cast<size_t>(s.hotX)] = 0x03E0;
    if (s.hotY >= 0 && s.hotY < s.height)
        p[static_cast<size_t>(s.hotY) * s.width] = 0x03E0;
    // Written last, so the bottom-right corner is 0 even when a mark landed there; the picture
    // needs at least one pixel.
    p.back() = 0;
    return p;
}

void AddCursorArts(IndexedFiles& files, const CursorArtSpec& spec)
{
    for (int art = 24659; art <= 24697; ++art)
        files.set(art, GumpArtFromPixels(spec.width, spec.height, CursorPixels(art, spec)),
                  GumpExtra(spec.width, spec.height));
}

} // namespace kstest
