#pragma once
// The bitmap fonts of "fonts.mul".

class FontManager {
public:
    static void startup();
    static void shutdown();
};
