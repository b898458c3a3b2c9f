/*
 * Puts together a small client install from the other format writers, one file after another below
 * a single folder. The contents are fixed except for the first-launch switch and the extra lines
 * of ks.cfg, so two installs with the same settings get the same files from the same calls. The
 * returned path is what a test hands on as the install's location.
 */
#include "support/install_writer.h"

#include "support/animdata_writer.h"
#include "support/animinfo_writer.h"
#include "support/config_writer.h"
#include "support/fonts_writer.h"
#include "support/hues_writer.h"
#include "support/mul_writer.h"
#include "support/net_keys.h"
#include "support/palette_writer.h"
#include "support/tiledata_writer.h"
#include "support/unifont_writer.h"

#include <utility>
#include <vector>

namespace kstest {

std::string InstallWriter::writeTo(const TempDir& dir, const std::string& sub) const
{
    const std::string base = sub + "/";
    auto put = [&](const char* name, const std::vector<uint8_t>& bytes) { dir.write(base + name, bytes); };

    put("map0.mul", FixedRecords(4, 196));
    const std::pair<const char*, const char*> pairs[] = {
        {"staidx0.mul", "statics0.mul"}, {"artidx.mul", "art.mul"},     {"anim.idx", "anim.mul"},
        {"soundidx.mul", "sound.mul"},   {"texidx.mul", "texmaps.mul"}, {"gumpidx.mul", "gumpart.mul"},
        {"multi.idx", "multi.mul"},
    };
    // Each pair gets the same two records of 16 and 8 pattern bytes, whatever its file name stands
    // for. A test that needs a picture or sound it can decode has to write its own file over
    // these.
    for (const auto& [index, data] : pairs) {
        MulWriter w;
        w.add(0, Pattern(16, 1)).add(1, Pattern(8, 2)).entries(4);
        put(index, w.index());
        put(data, w.data());
    }
    MulWriter skills;
    skills.add(0, {1, 'A', 'l', 'c', 'h', 'e', 'm', 'y'}).add(1, {0, 'A', 'n', 'a', 't', 'o', 'm', 'y'});
    put("skills.idx", skills.index());
    put("skills.mul", skills.data());

    put("tiledata.mul", TileDataWriter().item(1, ItemTileSpec{}).bytes());
    put("animdata.mul", AnimDataWriter().set(1, AnimEntrySpec{}).bytes());
    put("hues.mul", HuesFileBytes({{0, HueWithRamp(100, "first")}}));
    // Every colour is a grey whose three parts equal its index, so index 100 becomes (100, 100,
    // 100).
    put("palette.mul", PaletteBytes([](int i) { return Rgb{uint8_t(i), uint8_t(i), uint8_t(i)}; }));
    put("animinfo.mul", AnimInfoBytes({{4, 2}}));
    FontSpec font;
    font.glyphs['A'] = SolidGlyph(4, 6, 0, 0x7FFF);
    // All 25 fonts are copies of one that sets a glyph for 'A' only; text in other letters has no
    // glyph from here.
    put("fonts.mul", FontsFileBytes(std::vector<FontSpec>(25, font)));
    const std::vector<uint8_t> unifont = UnifontFileBytes({{u'A', UniBlock(4, 6)}});
    put("unifont.mul", unifont);
    put("unifont1.mul", unifont);
    put("unifont2.mul", unifont);
    dir.write(base + "keys.cfg", KeyFileText(MakeTestKeys(7)));
    ConfigWriter cfg;
    cfg.set("ClientFirstLaunch", firstLaunch ? "yes" : "no").set("Sound", "off").set("Music", "off");
    // Appended unchanged after the fixed settings, so each extra line must bring its own line
    // ending or it runs into the next.
    std::string text = cfg.text() + extraConfig;
    dir.write(base + "ks.cfg", text);
    dir.write(base + "login.cfg", ConfigWriter().loginServer("127.0.0.1,2593").text());
    // The final "/" lets a caller append a file name directly.
    return (dir.path() / sub).string() + "/";
}

} // namespace kstest
