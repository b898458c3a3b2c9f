#pragma once
// What the front-end tests stand on: the gump art of the main menu, the
// login panel, the shard list, the character selection and the boxes, each
// piece in a colour of its own; a font whose glyphs are all one size; hue
// ramps for the texts; the mouse and gump managers; and the player's hands
// as messages posted to the main window's queue.
#include "support/art_writer.h"

#include <cstdint>
#include <string>

namespace kstest {

class FrontEndScene {
public:
    FrontEndScene();
    ~FrontEndScene();
    FrontEndScene(const FrontEndScene&) = delete;
    FrontEndScene& operator=(const FrontEndScene&) = delete;

    // Serves further files through the same art source (a world's art).
    void Serve(int indexFile, int dataFile, const IndexedFiles& files) { cache.setPair(indexFile, dataFile, files); }
    // One more piece of gump art (an in-game window's), a framed block.
    void AddGumpArt(int id, int width, int height, uint16_t fill);

    // The player's hands (kstest::Hands).
    static void PostPress(int x, int y);
    static void PostRelease(int x, int y);
    static void PostText(const std::string& text);
    static void PostKey(uint32_t virtualKey);

private:
    FakeArtCache cache;
    IndexedFiles arts;
};

} // namespace kstest
