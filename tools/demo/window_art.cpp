#include "demo/window_art.h"

#include "demo/glyphs.h"
#include "demo/gump_paint.h"
#include "demo/world.h"
#include "windows/radar.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace demo {

namespace {

// Dark sheets with light ink: the windows' own texts are drawn light.
const uint16_t kParchment = Rgb(9, 7, 4), kParchmentEdge = Rgb(24, 19, 6), kWindowArtInk = Rgb(28, 25, 18),
               kRule = Rgb(16, 12, 5), kWindowArtSkin = Rgb(28, 20, 15), kShade = Rgb(20, 13, 9);

// Draws the windows' pieces into the gump file; the first failure stops it.
class WindowArt {
public:
    WindowArt(kstest::IndexedFiles& gumps, const std::string& font, std::string* error)
        : m_gumps(gumps), m_font(font), m_error(error)
    {
    }
    bool ok() const { return m_ok; }

    void put(int id, const Picture& p) { PutGump(m_gumps, id, p.w, p.h, p.px); }
    void text(Picture& p, const std::string& s, int x, int y, int w, int h, int size = 12, uint16_t ink = kWindowArtInk,
              bool centred = true)
    {
        if (m_ok && !s.empty())
            m_ok = DrawLabelIn(m_font, size, s, ink, p.w, p.h, LabelBox{x, y, w, h, centred}, &p.px, m_error);
    }
    // A parchment sheet with a dark edge and, when given, a title at its top.
    Picture sheet(int w, int h, const std::string& title = "")
    {
        Picture p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.dot(x, y, Noise(x / 2, y / 2, 9) == 0 ? Rgb(11, 9, 5) : kParchment);
        p.frame(0, 0, w, h, kParchmentEdge, 3);
        p.frame(5, 5, w - 10, h - 10, kRule);
        text(p, title, 0, 6, w, 18, 13);
        return p;
    }
    void sheetGump(int id, int w, int h, const std::string& title = "") { put(id, sheet(w, h, title)); }
    // Up, down and hover looks; an id of 0 is not written.
    void buttons(int up, int down, int hover, int w, int h, const std::string& label)
    {
        if (m_ok)
            m_ok = ButtonSet(m_gumps, m_font, up, down, hover, w, h, label, m_error);
    }
    // One picture for an id (and the same for the others given).
    void mark(std::initializer_list<int> ids, int w, int h, const std::function<void(Picture&)>& draw)
    {
        Picture p(w, h);
        draw(p);
        for (int id : ids)
            put(id, p);
    }
    // A small square button with an arrow, up and pressed (or hovered) looks.
    void arrowButton(int up, int other, int s, int direction)
    {
        for (int id : {up, other}) {
            if (id <= 0)
                continue;
            Picture p(s, s, id == up ? Rgb(20, 15, 6) : Rgb(27, 21, 9));
            p.frame(0, 0, s, s, Rgb(8, 5, 1));
            p.arrow(3, 3, s - 6, direction, Rgb(31, 29, 22));
            put(id, p);
        }
    }
    // A strip of one colour with a darker edge (bars and their fills).
    void strip(int id, int w, int h, uint16_t fill, uint16_t edge)
    {
        Picture p(w, h, fill);
        p.frame(0, 0, w, h, edge);
        put(id, p);
    }

private:
    kstest::IndexedFiles& m_gumps;
    const std::string& m_font;
    std::string* m_error;
    bool m_ok = true;
};

// Greys: a hue takes a pixel's red level as the step of its ramp (the body
// in partial hue, so only its greys take the skin's hue).
uint16_t WindowArtGrey(int level) { return Rgb(level, level, level); }

// A standing person seen from the front, w x h, for the paperdoll: the skin
// alone, the clothes and the hair come from the worn items.
Picture Figure(int w, int h, bool woman)
{
    Picture p(w, h);
    const double cx = w / 2.0;
    const uint16_t skin = WindowArtGrey(28), shade = WindowArtGrey(22);
    p.ellipse(cx, h * 0.09, w * 0.11, h * 0.065, skin); // head
    p.rect(static_cast<int>(cx - w * 0.05), static_cast<int>(h * 0.15), static_cast<int>(w * 0.1), h / 30 + 2, skin);
    const int top = static_cast<int>(h * 0.18), hip = static_cast<int>(h * 0.52), foot = h - 2;
    const int half = static_cast<int>(w * (woman ? 0.16 : 0.18));
    p.rect(static_cast<int>(cx) - half, top, 2 * half, hip - top, skin);
    p.rect(static_cast<int>(cx - w * 0.30), top + 4, static_cast<int>(w * 0.1), static_cast<int>(h * 0.34), shade);
    p.rect(static_cast<int>(cx + w * 0.20), top + 4, static_cast<int>(w * 0.1), static_cast<int>(h * 0.34), shade);
    p.rect(static_cast<int>(cx - w * 0.16), hip, static_cast<int>(w * 0.13), foot - hip, shade);
    p.rect(static_cast<int>(cx + w * 0.03), hip, static_cast<int>(w * 0.13), foot - hip, shade);
    p.dot(static_cast<int>(cx - w * 0.04), static_cast<int>(h * 0.09), kWindowArtInk);
    p.dot(static_cast<int>(cx + w * 0.04), static_cast<int>(h * 0.09), kWindowArtInk);
    return p;
}

// A figure's picture as the paperdoll draws it at (8, 19): drawn 120 x 250,
// squeezed to end above the title (at y 264) and moved right, clear of the
// two scrolls at x 23 and 37 below the hands.
Picture OnPaperdoll(const Picture& drawn)
{
    constexpr int kRight = 16, kHeight = 240;
    Picture p(drawn.w + kRight, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < drawn.w; ++x)
            p.dot(x + kRight, y, drawn.px[static_cast<size_t>(y * drawn.h / kHeight) * drawn.w + x]);
    return p;
}

void Paperdoll(WindowArt& a)
{
    // Room for the title under the figure: it is drawn at y 264, clipped 22
    // rows above the bottom.
    for (int id : {2000, 2001}) {
        Picture p = a.sheet(262, 300);
        p.frame(6, 17, 176, 244, kRule); // where the figure stands
        a.put(id, p);
    }
    a.mark({10, 11}, 262, 300, [](Picture&) {}); // the sizes the paperdolls are placed by
    a.buttons(2030, 0, 0, 80, 22, "Paperdoll");
    const struct {
        int art;
        const char* label;
    } side[] = {{2031, "Help"},   {2006, "Options"}, {2009, "Log Out"}, {2012, "Journal"}, {2015, "Skills"},
                {2018, "Chat"},   {2021, "Peace"},   {2024, "War"},     {2027, "Status"}};
    for (const auto& b : side)
        a.buttons(b.art, b.art + 1, b.art + 2, 70, 22, b.label);
    a.mark({2002}, 13, 20, [](Picture& p) { // a rolled scroll
        p.rect(2, 2, 9, 16, kParchment);
        p.frame(2, 2, 9, 16, kWindowArtInk);
        p.rect(0, 0, 13, 3, kRule), p.rect(0, 17, 13, 3, kRule);
        for (int y = 6; y < 15; y += 3)
            p.rect(4, y, 5, 1, kWindowArtInk);
    });
    a.mark({4001}, 24, 22, [](Picture& p) { // the mailbag
        p.ellipse(12, 13, 11, 9, Rgb(19, 13, 6));
        p.rect(8, 0, 8, 5, Rgb(14, 9, 4));
        p.rect(2, 8, 20, 1, Rgb(8, 5, 2));
    });
    a.put(12, OnPaperdoll(Figure(120, 250, false)));
    a.put(13, OnPaperdoll(Figure(120, 250, true)));
    // The clothes and the hair as worn, over the figure (its size), in greys
    // at the creation preview's levels: a shirt (a woman's narrower bodice),
    // trousers with boots, a skirt to the boots, short and long hair, a beard.
    auto worn = [&a](int id, const std::function<void(Picture&)>& draw) {
        Picture p(120, 250);
        draw(p);
        a.put(id, OnPaperdoll(p));
    };
    for (bool woman : {false, true}) {
        worn((woman ? 60000 : 50000) + kShirtAnimation, [woman](Picture& shirt) {
            const int top = 45, hip = 130, half = woman ? 20 : 23;
            shirt.rect(60 - half, top - 2, 2 * half, hip - top + (woman ? -8 : 2), WindowArtGrey(25));
            for (int side : {-1, 1})
                shirt.rect(side < 0 ? 23 : 85, top + 2, 13, 50, WindowArtGrey(23)); // sleeves
            shirt.rect(55, top - 2, 10, 6, uint16_t{0}); // the open neck
        });
    }
    worn(50000 + kTrousersAnimation, [](Picture& p) {
        p.rect(39, 126, 42, 10, WindowArtGrey(22));
        p.rect(39, 130, 19, 112, WindowArtGrey(22)), p.rect(62, 130, 19, 112, WindowArtGrey(22));
        p.rect(39, 126, 42, 4, WindowArtGrey(12)); // the belt
        p.rect(39, 240, 19, 8, WindowArtGrey(5)), p.rect(62, 240, 19, 8, WindowArtGrey(5)); // boots
    });
    worn(60000 + kSkirtAnimation, [](Picture& p) {
        for (int y = 118; y < 228; ++y) {
            const int half = 21 + (y - 118) / 10; // clear of the scrolls beside it
            p.rect(60 - half, y, 2 * half, 1, WindowArtGrey(y % 9 == 0 ? 20 : 24));
        }
        p.rect(41, 240, 16, 8, WindowArtGrey(5)), p.rect(63, 240, 16, 8, WindowArtGrey(5)); // boots
    });
    worn(50000 + kShortHairAnimation, [](Picture& p) { p.ellipse(60, 13, 14, 9, WindowArtGrey(15)); });
    worn(50000 + kLongHairAnimation, [](Picture& p) {
        p.ellipse(60, 16, 17, 12, WindowArtGrey(15));
        p.rect(41, 18, 7, 40, WindowArtGrey(15)), p.rect(72, 18, 7, 40, WindowArtGrey(15)); // down to the shoulders
    });
    worn(50000 + kBeardAnimation, [](Picture& p) { p.ellipse(60, 31, 10, 6, WindowArtGrey(15)); });
    // The backpack as worn (the figure's own size, the pack on its shoulder).
    Picture pack(120, 250);
    pack.ellipse(98, 70, 14, 22, Rgb(19, 13, 6));
    pack.rect(86, 60, 24, 2, Rgb(8, 5, 2));
    pack.rect(70, 45, 28, 3, Rgb(9, 6, 2)); // the strap
    a.put(50000 + kBackpackAnimation, OnPaperdoll(pack));
}

void Status(WindowArt& a)
{
    Picture full = a.sheet(270, 140, "Status");
    const struct {
        const char* label;
        int x, y;
    } labels[] = {{"Name", 14, 43}, {"Str", 14, 62}, {"Dex", 14, 74}, {"Int", 14, 86}, {"Sex", 14, 98},
                  {"Armor", 14, 110}, {"Hits", 124, 62}, {"Mana", 124, 74}, {"Stam", 124, 86},
                  {"Gold", 124, 98}, {"Weight", 124, 110}};
    for (const auto& l : labels)
        a.text(full, l.label, l.x, l.y, 60, 13, 11, kWindowArtInk, false);
    full.rect(240, 112, 22, 22, kRule); // back to the bar
    full.arrow(244, 116, 14, 0, kWindowArtInk);
    a.put(2050, full);
    for (int id : {2051, 2052, 2055}) {
        const uint16_t fill = id == 2055 ? Rgb(20, 6, 5) : Rgb(10, 10, 12);
        Picture bar(150, 54, fill);
        bar.frame(0, 0, 150, 54, Rgb(3, 3, 4), 2);
        if (id != 2052)
            for (int i = 0; i < 3; ++i)
                a.text(bar, std::string(1, "HMS"[i]), 6, 11 + 13 * i, 24, 12, 10, Rgb(28, 28, 28));
        a.put(id, bar);
    }
    a.strip(2053, 109, 11, Rgb(4, 4, 5), Rgb(2, 2, 2));  // a bar's empty background
    a.strip(2054, 109, 11, Rgb(6, 10, 28), Rgb(3, 5, 16)); // its fill
    a.strip(2056, 109, 11, Rgb(4, 22, 4), Rgb(2, 12, 2));  // poisoned
    a.strip(2057, 109, 11, Rgb(28, 24, 4), Rgb(16, 13, 2)); // the other state
    a.strip(40, 109, 8, Rgb(4, 4, 5), Rgb(2, 2, 2));     // a party bar's background
    a.strip(41, 109, 8, Rgb(28, 28, 28), Rgb(16, 16, 16)); // its fill (hued)
    a.arrowButton(2360, 2362, 12, 0);
    a.arrowButton(2361, 0, 12, 2);
    a.strip(4200, 40, 8, Rgb(6, 6, 6), Rgb(2, 2, 2)); // the target bar and its fill
    a.strip(4201, 34, 8, Rgb(28, 28, 28), Rgb(18, 18, 18));
}

void Picker(WindowArt& a)
{
    Picture p = a.sheet(200, 64);
    p.rect(28, 22, 150, 3, kRule); // the slider's track
    p.rect(24, 38, 60, 18, Rgb(3, 3, 3)); // where the amount is typed, in light letters
    p.frame(24, 38, 60, 18, kRule);
    a.put(2140, p);
    a.mark({2117, 2118}, 12, 14, [](Picture& q) { // a slider's thumb, also while held
        q.rect(0, 0, 12, 14, Rgb(20, 15, 6));
        q.frame(0, 0, 12, 14, Rgb(8, 5, 1));
        q.rect(5, 3, 2, 8, Rgb(31, 29, 22));
    });
    a.buttons(2141, 2142, 0, 40, 20, "OK");
    // The colour picker: its swatches fill 34..193 x 34..113, the shade
    // slider runs from 38 to 186 at 142 between its darker and brighter
    // ends, the preview shows in 200..253 x 50..99 and OK stands at 208,138.
    Picture hue = a.sheet(262, 172);
    hue.frame(32, 32, 164, 84, kRule);
    hue.rect(38, 148, 160, 3, kRule);
    hue.arrow(27, 144, 11, 3, kWindowArtInk);
    hue.arrow(186, 144, 11, 1, kWindowArtInk);
    hue.frame(198, 48, 58, 54, kRule);
    a.put(2310, hue);
    a.buttons(2311, 2312, 2313, 40, 20, "OK");
    // What the picker previews a colour on: greys the hue colours, where the
    // preview's window shows them (the art's 47..100 x 86..135).
    a.mark({120}, 110, 140, [](Picture& q) {
        q.ellipse(74, 111, 22, 20, Rgb(22, 22, 22));
        q.ellipse(70, 105, 8, 6, Rgb(29, 29, 29));
    });
    // The yes/no question; its yes button's hover look is the picker's OK's too.
    a.sheetGump(2070, 180, 110);
    a.buttons(2074, 2075, 2076, 40, 20, "OK");
    a.buttons(2071, 2072, 2073, 40, 20, "No");
}

// The journal's parchment in four pieces (top, two middles, foot), the
// buttons on it and the thumb; the tips and the profile use the same.
// A parchment w wide in four pieces from `first`: top, two middles, foot.
void Parchment(WindowArt& a, int first, int w)
{
    Picture top = a.sheet(w, 40);
    top.rect(3, 37, w - 6, 3, kParchment); // open towards the middle
    a.put(first, top);
    for (int id : {first + 1, first + 2}) {
        Picture mid(w, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < w; ++x)
                mid.dot(x, y, x < 3 || x >= w - 3 ? kParchmentEdge : (x == 5 || x == w - 6) ? kRule : kParchment);
        a.put(id, mid);
    }
    Picture foot = a.sheet(w, 40);
    foot.rect(3, 0, w - 6, 3, kParchment);
    a.put(first + 3, foot);
}

void Scrolls(WindowArt& a)
{
    Parchment(a, 2080, 272);
    // The skills window's own, as wide as its layout (its scroll bar at the right).
    Parchment(a, 8000, 345);
    a.arrowButton(2084, 0, 14, 0);
    a.arrowButton(2085, 0, 14, 2);
    a.mark({2093}, 20, 10, [](Picture& p) {
        p.rect(0, 0, 20, 10, Rgb(20, 15, 6)), p.rect(5, 6, 10, 2, Rgb(31, 29, 22));
    });
    for (int id : {2094, 2095})
        a.mark({id}, 20, 10, [id](Picture& p) {
            p.rect(0, 0, 20, 10, id == 2094 ? Rgb(20, 15, 6) : Rgb(27, 21, 9));
            p.arrow(2, 1, 8, 0, Rgb(31, 29, 22)), p.arrow(10, 1, 8, 2, Rgb(31, 29, 22));
        });
    a.buttons(2096, 0, 0, 70, 24, "Journal");
    a.buttons(2105, 0, 0, 70, 24, "Skills");
    a.buttons(2507, 0, 0, 70, 24, "Tip");
    a.buttons(2515, 0, 0, 70, 24, "Notice");
    a.buttons(2516, 0, 0, 70, 24, "Profile");
    for (int id : {31, 2088})
        a.mark({id}, 12, 14, [](Picture& p) {
            p.rect(0, 0, 12, 14, Rgb(20, 15, 6)), p.frame(0, 0, 12, 14, Rgb(8, 5, 1));
            p.rect(3, 4, 6, 1, Rgb(31, 29, 22)), p.rect(3, 7, 6, 1, Rgb(31, 29, 22)), p.rect(3, 10, 6, 1, Rgb(31, 29, 22));
        });
    a.mark({2090}, 60, 18, [&](Picture& p) { a.text(p, "Journal", 0, 0, 60, 18, 12); });
    a.mark({2091}, 220, 2, [](Picture& p) { p.rect(0, 0, 220, 2, kRule); });
    a.mark({2092}, 12, 12, [](Picture& p) { // the hold toggle, and a skill's lock
        p.rect(2, 5, 8, 7, Rgb(24, 24, 26));
        p.frame(3, 0, 6, 7, Rgb(24, 24, 26));
        p.dot(6, 8, kWindowArtInk);
    });
    a.arrowButton(2508, 0, 16, 3); // tips: previous, next
    a.arrowButton(2509, 0, 16, 1);
    for (int id : {2510, 2511}) // the tips' "Don't show again" box, and ticked
        a.mark({id}, 12, 12, [id](Picture& p) {
            p.rect(0, 0, 12, 12, Rgb(4, 3, 2)), p.frame(0, 0, 12, 12, kWindowArtInk);
            if (id == 2511)
                for (int i = 0; i < 6; ++i)
                    p.rect(3 + i, 3 + i, 1, 1, kWindowArtInk), p.rect(8 - i, 3 + i, 1, 1, kWindowArtInk);
        });
    a.mark({2506, 2514}, 40, 14, [](Picture& p) { p.rect(0, 6, 40, 2, kRule); });
    // The profile's rules: left end, tiled middle, right end; the one under
    // the title is drawn above the text area's top, so its line sits low.
    a.mark({92, 94}, 6, 16, [](Picture& p) { p.rect(0, 13, 6, 2, kWindowArtInk); });
    a.mark({93}, 16, 16, [](Picture& p) { p.rect(0, 13, 16, 2, kRule); });
    a.mark({95, 97}, 6, 20, [](Picture& p) { p.rect(1, 6, 4, 8, kWindowArtInk); });
    a.mark({96}, 16, 2, [](Picture& p) { p.rect(0, 0, 16, 2, kRule); });
}

void Skills(WindowArt& a)
{
    a.mark({2100}, 110, 20, [&](Picture& p) { a.text(p, "Skills", 0, 0, 110, 20, 14); });
    a.mark({2102}, 120, 14, [&](Picture& p) { a.text(p, "Show real values", 0, 0, 120, 14, 10, kWindowArtInk, false); });
    a.mark({2086}, 14, 14, [](Picture& p) { p.arrow(2, 2, 10, 2, kWindowArtInk); }); // a group open
    a.mark({2087}, 14, 14, [](Picture& p) { p.arrow(2, 2, 10, 1, kWindowArtInk); }); // and closed
    a.mark({2101}, 8, 2, [](Picture& p) { p.rect(0, 0, 4, 2, kRule); });   // dotted rule, tiled
    for (int id : {2103, 2104})
        a.mark({id}, 12, 12, [id](Picture& p) { p.ellipse(6, 6, 5.5, 5.5, id == 2103 ? Rgb(4, 8, 26) : Rgb(10, 16, 31)); });
    a.buttons(2106, 0, 0, 80, 20, "New Group");
    a.arrowButton(2435, 2436, 14, 0); // list arrows (and a skill's raising lock)
    a.arrowButton(2437, 2438, 14, 2);
}

void Options(WindowArt& a)
{
    // Side margins beside the frame: the tabs stand in them. Together they make
    // the window as wide as the screen, the tabs on each side overlapping the
    // frame alike and the right ones clear of the scroll bar.
    a.mark({202}, 42, 4, [](Picture&) {});
    a.mark({203}, 43, 4, [](Picture&) {});
    const char* const tabs[] = {"Sound", "Help", "Chat", "Keys", "Macros", "Misc", "Display", "Login", "Other", "Filter"};
    const int firsts[] = {217, 219, 221, 223, 236, 225, 227, 229, 231, 234};
    for (int t = 0; t < 10; ++t)
        for (int selected = 0; selected < 2; ++selected) {
            Picture p(57, 62, selected ? Rgb(13, 10, 5) : Rgb(6, 4, 2));
            p.frame(0, 0, 57, 62, kParchmentEdge, 2);
            a.text(p, tabs[t], 0, 0, 57, 62, 11, selected ? Rgb(31, 30, 24) : Rgb(20, 17, 12));
            a.put(firsts[t] + selected, p);
        }
    a.buttons(243, 241, 242, 80, 24, "Cancel");
    a.buttons(239, 240, 238, 80, 24, "Apply");
    a.buttons(246, 244, 245, 80, 24, "Default");
    a.buttons(249, 248, 247, 80, 24, "Okay");
    a.buttons(2450, 2451, 2452, 50, 22, "OK");
    a.buttons(2455, 2454, 2453, 60, 22, "Cancel");
    a.buttons(2472, 2473, 2474, 24, 22, "..."); // its label stands beside it
    // The filter page: the word list and the ignore list (each with the lines
    // its rows stand on), short of the password box and button below them at
    // y 242; the password fields and the rows' step (17).
    const struct {
        int art, rows, step; // the word list draws its rows' art one number below, the ignore list one above
    } lists[] = {{2431, 2430, 29}, {2433, 2434, 17}};
    for (const auto& l : lists) {
        a.mark({l.art}, 156, 96, [](Picture& p) {
            p.rect(0, 0, p.w, p.h, Rgb(19, 16, 11)), p.frame(0, 0, p.w, p.h, Rgb(9, 7, 3), 2);
        });
        a.mark({l.rows}, 156, 96, [step = l.step](Picture& p) {
            p.rect(0, 0, p.w, p.h, Rgb(21, 18, 13)), p.frame(0, 0, p.w, p.h, Rgb(9, 7, 3), 2);
            for (int y = step + 3; y < p.h - 2; y += step)
                p.rect(4, y, p.w - 22, 1, Rgb(15, 12, 8));
        });
    }
    a.mark({2440}, 130, 24, [](Picture& p) { p.rect(0, 0, p.w, p.h, Rgb(19, 16, 11)), p.frame(0, 0, p.w, p.h, Rgb(9, 7, 3)); });
    a.mark({5031}, 136, 16, [](Picture&) {});
    a.buttons(2460, 2461, 2462, 50, 22, "New");
    a.buttons(2463, 2464, 2465, 60, 22, "Delete");
    a.buttons(2466, 2467, 2468, 80, 22, "Previous");
    a.buttons(2469, 2470, 2471, 60, 22, "Next");
    // The macro page's fields: the key, a step's action and its argument,
    // side by side in a step row of 270; and the drop-down lists' pieces.
    const auto field = [](Picture& p) { p.rect(0, 0, p.w, p.h, Rgb(19, 16, 11)), p.frame(0, 0, p.w, p.h, Rgb(9, 7, 3)); };
    a.mark({2443}, 64, 22, field);
    a.mark({2445}, 110, 20, field);
    a.mark({2446}, 146, 20, field);
    a.mark({2485}, 130, 6, [](Picture& p) { p.rect(0, 0, p.w, p.h, Rgb(12, 10, 6)), p.rect(0, 0, p.w, 2, kParchmentEdge); });
    a.mark({2486, 2487, 2488}, 130, 10, [](Picture& p) {
        p.rect(0, 0, p.w, p.h, Rgb(12, 10, 6)), p.rect(0, 0, 2, p.h, kParchmentEdge), p.rect(p.w - 2, 0, 2, p.h, kParchmentEdge);
    });
    a.mark({2489}, 130, 6, [](Picture& p) { p.rect(0, 0, p.w, p.h, Rgb(12, 10, 6)), p.rect(0, p.h - 2, p.w, 2, kParchmentEdge); });
    for (int chosen = 0; chosen < 2; ++chosen) // a choice's round button
        a.mark({208 + chosen}, 14, 14, [chosen](Picture& p) {
            p.ellipse(7, 7, 6.5, 6.5, kWindowArtInk), p.ellipse(7, 7, 5, 5, kParchment);
            if (chosen)
                p.ellipse(7, 7, 3, 3, kWindowArtInk);
        });
    // A colour's swatch frame, short of its label 26 pixels to the right.
    a.mark({212}, 22, 14, [](Picture& p) { p.frame(0, 0, 22, 14, kWindowArtInk); });
    a.mark({216}, 6, 14, [](Picture& p) { p.rect(0, 0, 6, 14, Rgb(20, 15, 6)), p.frame(0, 0, 6, 14, Rgb(8, 5, 1)); });
    // The scroll bar: arrows, thumb, track.
    a.arrowButton(250, 251, 14, 0);
    a.arrowButton(252, 253, 14, 2);
    a.mark({254}, 14, 14, [](Picture& p) { p.rect(1, 1, 12, 12, Rgb(20, 15, 6)), p.frame(1, 1, 12, 12, Rgb(8, 5, 1)); });
    for (int id : {255, 256, 257})
        a.mark({id}, 14, 16, [](Picture& p) { p.rect(0, 0, 14, 16, Rgb(12, 9, 5)), p.rect(6, 0, 2, 16, Rgb(6, 4, 2)); });
}

void Books(WindowArt& a)
{
    // The spellbook: two pages, the circle tabs, corners and bookmarks.
    Picture book = a.sheet(360, 200);
    book.rect(178, 4, 4, 192, kParchmentEdge);
    a.put(2220, book);
    a.buttons(2234, 0, 0, 40, 30, "Book");
    a.arrowButton(2235, 0, 12, 3);
    a.arrowButton(2236, 0, 12, 1);
    for (int k = 0; k < 8; ++k)
        a.mark({2225 + k}, 16, 12, [&a, k](Picture& p) {
            p.rect(0, 0, 16, 12, Rgb(14 + k, 6, 20 - k));
            a.text(p, std::to_string(k + 1), 0, 0, 16, 12, 9, Rgb(31, 31, 31));
        });
    a.mark({2221, 2222}, 10, 12, [](Picture& p) { p.rect(2, 0, 6, 12, Rgb(24, 4, 4)); });
    a.mark({2223, 2224}, 10, 6, [](Picture& p) { p.arrow(0, 0, 10, 2, Rgb(24, 4, 4)); });
    for (int spell = 1; spell <= 64; ++spell)
        a.mark({2240 + spell - 1}, 24, 24, [&a, spell](Picture& p) {
            const int circle = (spell - 1) / 8;
            p.rect(0, 0, 24, 24, Rgb(6 + circle * 3, 4, 26 - circle * 2));
            p.frame(0, 0, 24, 24, Rgb(30, 26, 8));
            a.text(p, std::to_string(spell), 0, 0, 24, 24, 10, Rgb(31, 31, 31));
        });
    // A book: two pages and the page corners.
    Picture pages = a.sheet(400, 230);
    pages.rect(198, 4, 4, 222, kParchmentEdge);
    a.put(510, pages);
    a.arrowButton(511, 0, 16, 3);
    a.mark({512}, 16, 16, [](Picture& p) {
        p.rect(0, 0, 16, 16, Rgb(20, 15, 6)), p.frame(0, 0, 16, 16, Rgb(8, 5, 1)), p.arrow(3, 3, 10, 1, Rgb(31, 29, 22));
    });
    // The bulletin board, its message icon and the post and reply buttons.
    Picture board(420, 340, Rgb(16, 10, 5));
    board.frame(0, 0, 420, 340, Rgb(8, 5, 2), 6);
    board.rect(30, 60, 360, 250, kParchment);
    a.text(board, "Bulletin Board", 0, 14, 420, 30, 16, Rgb(31, 28, 20));
    a.put(2170, board);
    a.mark({5411}, 10, 10, [](Picture& p) { p.rect(1, 1, 8, 8, kParchment), p.frame(1, 1, 8, 8, kWindowArtInk); });
    a.mark({55}, 14, 14, [](Picture& p) { p.rect(0, 0, 14, 14, Rgb(20, 15, 6)), p.rect(3, 6, 8, 2, Rgb(31, 29, 22)), p.rect(6, 3, 2, 8, Rgb(31, 29, 22)); });
    a.mark({56}, 14, 14, [](Picture& p) { p.rect(0, 0, 14, 14, Rgb(20, 15, 6)), p.rect(3, 6, 8, 2, Rgb(31, 29, 22)); });
    a.buttons(2180, 0, 0, 50, 18, "Reply");
    a.buttons(2182, 0, 0, 50, 18, "Post");
}

void Trading(WindowArt& a)
{
    a.sheetGump(2160, 256, 244, "Buy");
    a.sheetGump(2162, 256, 244, "Sell");
    for (int id : {2161, 2163}) {
        Picture bill = a.sheet(250, 226, id == 2161 ? "Bill of purchase" : "Bill of sale");
        a.text(bill, "Sign", 26, 196, 40, 22, 11);
        a.text(bill, "Clear", 196, 198, 44, 18, 11);
        a.put(id, bill);
    }
    a.mark({57, 59}, 8, 4, [](Picture& p) { p.rect(0, 1, 8, 2, kWindowArtInk); });
    a.mark({58}, 16, 4, [](Picture& p) { p.rect(0, 1, 16, 2, kRule); });
    Picture trade = a.sheet(300, 200, "Trade");
    trade.rect(148, 24, 4, 170, kRule);
    a.put(2150, trade);
    a.mark({82}, 80, 60, [](Picture& p) { p.rect(0, 0, 80, 60, Rgb(12, 10, 6)), p.frame(0, 0, 80, 60, kRule); });
    for (int i = 0; i < 4; ++i)
        a.mark({2151 + i}, 12, 12, [i](Picture& p) {
            p.rect(0, 0, 12, 12, i % 2 ? Rgb(16, 13, 8) : kParchment);
            p.frame(0, 0, 12, 12, kWindowArtInk);
            if (i >= 2)
                for (int d = 2; d < 10; ++d)
                    p.dot(d, d, kWindowArtInk), p.dot(11 - d, d, kWindowArtInk);
        });
}

void Party(WindowArt& a)
{
    a.buttons(4029, 4031, 4030, 30, 20, "Tell");
    a.buttons(4014, 4016, 4015, 60, 22, "Leave");
    a.buttons(4017, 4019, 4018, 40, 20, "Kick");
    a.buttons(4008, 4010, 4009, 40, 22, "Add");
    // The party chat's frame: corners, edges, the resize corner.
    for (int id = 2700; id <= 2702; ++id)
        a.mark({id}, 8, 8, [](Picture& p) { p.rect(0, 0, 8, 8, kParchmentEdge); });
    a.mark({2703}, 12, 12, [](Picture& p) { p.arrow(0, 0, 12, 2, kWindowArtInk); });
}

void Maps(WindowArt& a)
{
    // The radar in two sizes: a parchment plate round a diamond of the colour
    // the map shows through, turned as the world view is, and a rim round it.
    // The turned map reaches a little past the diamond: none of it is left.
    for (const auto& [id, s] : {std::pair{CRadarGump::kSmallArt, 128}, std::pair{CRadarGump::kLargeArt, 256}}) {
        Picture p = a.sheet(s, s);
        const double centre = s / 2.0 - 0.5;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const double d = std::abs(x - centre) + std::abs(y - centre);
                if (d <= s / 2.0 - 4)
                    p.dot(x, y, CRadarGump::kKeyColour555);
                else if (d <= s / 2.0 - 1)
                    p.dot(x, y, kParchmentEdge);
            }
        a.put(id, p);
    }
    // The course map's corner mark: a compass rose.
    a.mark({5021}, 17, 17, [](Picture& p) {
        for (int t = -8; t <= 8; ++t) {
            const int k = 2 - std::abs(t) / 4;
            for (int w = -k; w <= k; ++w)
                p.dot(8 + t, 8 + w, Rgb(15, 10, 4)), p.dot(8 + w, 8 + t, t < 0 ? Rgb(24, 4, 3) : Rgb(15, 10, 4));
        }
    });
    a.put(5016, [&] {
        Picture p(140, 18, Rgb(20, 15, 6));
        a.text(p, "Edit course", 0, 0, 140, 18, 11, Rgb(31, 29, 22));
        return p;
    }());
    a.put(5017, [&] {
        Picture p(140, 18, Rgb(13, 9, 3));
        a.text(p, "Stop editing", 0, 0, 140, 18, 11, Rgb(31, 29, 22));
        return p;
    }());
    a.put(5018, [&] {
        Picture p(110, 18, Rgb(20, 15, 6));
        a.text(p, "Clear course", 0, 0, 110, 18, 11, Rgb(31, 29, 22));
        return p;
    }());
    a.mark({5020}, 10, 10, [](Picture& p) { p.ellipse(5, 5, 4.5, 4.5, Rgb(26, 4, 4)); });
    // The quest arrow, one picture for each of the eight directions.
    for (int d = 0; d < 8; ++d)
        a.mark({4500 + d}, 30, 30, [d](Picture& p) {
            const double angle = d * M_PI / 4;
            const double dx = std::sin(angle), dy = -std::cos(angle);
            for (int t = -12; t <= 12; ++t)
                for (int k = -1; k <= 1; ++k)
                    p.dot(static_cast<int>(15 + dx * t - dy * k), static_cast<int>(15 + dy * t + dx * k), Rgb(30, 24, 2));
            for (int t = 0; t < 8; ++t)
                for (int k = -t / 2; k <= t / 2; ++k)
                    p.dot(static_cast<int>(15 + dx * (12 - t) - dy * k), static_cast<int>(15 + dy * (12 - t) + dx * k),
                          Rgb(31, 28, 6));
        });
}

void ServerMenus(WindowArt& a)
{
    a.sheetGump(2320, 300, 120);
    a.mark({1143}, 200, 20, [](Picture& p) { p.frame(0, 0, 200, 20, Rgb(31, 28, 10)); });
    a.buttons(5200, 5201, 0, 80, 22, "Cancel");
    a.buttons(5042, 5043, 0, 60, 22, "OK");
    a.buttons(80, 0, 0, 60, 20, "Pack"); // a minimised container
}

} // namespace

bool DrawWindowGumps(kstest::IndexedFiles& gumps, const std::string& font, std::string* error)
{
    WindowArt a(gumps, font, error);
    Paperdoll(a);
    Status(a);
    Picker(a);
    Scrolls(a);
    Skills(a);
    Options(a);
    Books(a);
    Trading(a);
    Party(a);
    Maps(a);
    ServerMenus(a);
    return a.ok();
}

} // namespace demo
