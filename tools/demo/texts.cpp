/*
 * Builds the demo front end's text files and language sections in memory and hands them out as
 * pairs of file name and bytes. FrontEndTexts gathers them: plain text passes through Text, while
 * sections hold UTF-16 strings packed by SectionWriter, either in plain order or, through
 * KeyedSection, found by number. The table in Professions feeds both ProfText and ProfessnSection,
 * and ProfessionPictures runs beside it. These three are tied by position alone, so adding or
 * moving a profession shifts text numbers and needs the same change in the pictures.
 */
#include "demo/texts.h"

#include "support/section_writer.h"

#include <map>

namespace demo {

namespace {

using Bytes = std::vector<uint8_t>;

// Copies byte for byte, with no terminator and no change of line ends.
Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// Turns each char into one UTF-16 unit without decoding, so the texts here must stay plain ASCII:
// a UTF-8 letter of two bytes would become two wrong units.
std::u16string Wide(const std::string& s) { return {s.begin(), s.end()}; }

// Keeps the order and the empty lines, so a text's index in the input is its number in the
// section.
std::vector<std::u16string> Wide(const std::vector<std::string>& lines)
{
    std::vector<std::u16string> out;
    for (const std::string& l : lines)
        out.push_back(Wide(l));
    return out;
}

// A section whose texts are found by number: each key its own text.
Bytes KeyedSection(const std::string& name, const std::map<int, std::string>& texts)
{
    // The texts are packed without gaps, whatever the gaps between their numbers; `keys` leads
    // from a number to its place in `strings`.
    std::vector<std::u16string> strings;
    std::vector<kstest::SectionWriter::KeyEntry> keys;
    for (const auto& [key, text] : texts) {
        // The size is read before the text is added, which makes it the index the text is about to
        // get. With the keys 0, 1, 2, 3 and 5, key 5 points at string 4. Swapping these two lines
        // would put each key one too far.
        keys.push_back({static_cast<int32_t>(strings.size()), {key}, {}});
        strings.push_back(Wide(text));
    }
    return kstest::SectionWriter("enu", name).text(strings).keys(keys).bytes();
}

// One entry of the creation screen. A category uses `children` and leaves stats and skills at zero
// and empty; a profession does the reverse, and ProfText writes only the half that applies.
struct Profession {
    const char* name;
    const char* title;
    const char* description;
    bool category, topLevel;
    // The `name` of other entries, written to prof.txt as they stand; nothing here checks that
    // such an entry exists.
    std::vector<std::string> children;
    int str, dex, intel;
    // Skill names in prof.txt's spelling, without spaces: "TasteIdentification" here is "Taste
    // Identification" in SkillNames.
    std::vector<std::pair<std::string, int>> skills;
};

// Top-level first, three of them: with the custom choice their buttons end
// above the screen's back and next buttons. The stats add up to 65 and the skill values to 100, as
// the creation screen's sliders keep them.
const std::vector<Profession>& Professions()
{
    // An entry's position is its identity elsewhere. Healer, at index 1, gets "Desc 1" and picture
    // 5552 in prof.txt, and in the section "professn" text 2 as its title and text 12 as its
    // description.
    static const std::vector<Profession> list = {
        {"Warrior", "Warrior", "Fighters who live by the blade and the bow: pick the swordsman or the archer.", true,
         true, {"Swordsman", "Archer"}, 0, 0, 0, {}},
        {"Healer", "Healer", "Tends the wounded with bandages and knows the body's workings.", false, true, {}, 20, 15,
         30, {{"Healing", 50}, {"Anatomy", 30}, {"Veterinary", 20}}},
        {"Craftsman", "Craftsman", "Makes a living by the pond or the still: pick the fisher or the alchemist.",
         true, true, {"Fisher", "Alchemist"}, 0, 0, 0, {}},
        {"Fisher", "Fisher", "Casts a line at the pond and cooks what bites.", false, false, {}, 30, 25, 10,
         {{"Fishing", 50}, {"Cooking", 30}, {"Camping", 20}}},
        {"Alchemist", "Alchemist", "Brews potions from the herbs of the meadow.", false, false, {}, 15, 15, 35,
         {{"Alchemy", 50}, {"TasteIdentification", 30}, {"Magery", 20}}},
        {"Swordsman", "Swordsman", "Stands in the front line with sword and shield.", false, false, {}, 40, 15, 10,
         {{"Swordsmanship", 50}, {"Tactics", 30}, {"Parrying", 20}}},
        {"Archer", "Archer", "Strikes from afar and makes bows of their own.", false, false, {}, 25, 30, 10,
         {{"Archery", 50}, {"Bowcraft", 30}, {"Tactics", 20}}},
    };
    return list;
}

// Writes one Begin/End block for each profession, its fields on lines of their own and separated
// by tabs.
std::string ProfText()
{
    std::string t = "# Professions offered when a character is made.\n";
    const auto& pictures = ProfessionPictures();
    for (size_t i = 0; i < Professions().size(); ++i) {
        const Profession& p = Professions()[i];
        t += "Begin\n";
        t += std::string("\tName\t") + p.name + "\n";
        t += std::string("\tTrueName\t\"") + p.title + "\"\n";
        // Writes the entry's index, not its description; the wording itself goes into the section
        // "professn" in the same order.
        t += "\tDesc\t" + std::to_string(i) + "\n";
        // The line is left out rather than written as false, so Fisher, reached through Craftsman,
        // has none.
        if (p.topLevel)
            t += "\tTopLevel\ttrue\n";
        // The index is not checked: ProfessionPictures needs at least as many entries as
        // Professions.
        t += "\tGump\t" + std::to_string(pictures[i]) + "\n";
        t += std::string("\tType\t") + (p.category ? "Category" : "Profession") + "\n";
        if (p.category) {
            t += "\tChildren\t";
            // The comma goes before each child but the first, which gives "Swordsman, Archer" with
            // none trailing.
            for (size_t c = 0; c < p.children.size(); ++c)
                t += (c ? ", " : "") + p.children[c];
            t += "\n";
        } else {
            t += "\tStat\tStr\t" + std::to_string(p.str) + "\n";
            t += "\tStat\tDex\t" + std::to_string(p.dex) + "\n";
            t += "\tStat\tInt\t" + std::to_string(p.intel) + "\n";
            for (const auto& [skill, value] : p.skills)
                t += "\tSkill\t" + skill + "\t" + std::to_string(value) + "\n";
        }
        t += "End\n\n";
    }
    return t;
}

// Titles from text 0 (the custom choice's), then one empty text, then the
// description shown with none chosen, the custom choice's and each
// profession's.
Bytes ProfessnSection()
{
    // With seven professions the titles take texts 1 to 7, the empty text is 8, the two general
    // descriptions are 9 and 10, and the professions' own start at 11. Another profession moves
    // all of those after the titles.
    std::vector<std::string> texts = {"Your Own Way"};
    for (const Profession& p : Professions())
        texts.push_back(p.title);
    texts.push_back("");
    texts.push_back("Choose what your character does in the world, or set the stats and skills yourself.");
    texts.push_back("Set strength, dexterity and intelligence on the sliders and choose three skills of your own. "
                    "Every start city is open to you.");
    for (const Profession& p : Professions())
        texts.push_back(p.description);
    return kstest::SectionWriter("enu", "professn").text(Wide(texts)).bytes();
}

// Block 0 before the first ".END", then one block a city in the city
// screen's order.
Bytes CityTextSection()
{
    // The first string of a block is the city's name and the rest its description, which may run
    // over several lines, as Kestrel Ford's does.
    const std::vector<std::vector<std::string>> cities = {
        {"Harrowgate", "A walled town at the meadow's north-west corner."},
        {"Brightwater", "By the pond, where the fishers mend their nets."},
        {"Kestrel Ford", "The crossroads at the heart of the demo world.", "Most new players start here."},
        {"Millhaven", "A mill on the east road and the stone yard beyond it."},
        {"Stonebridge", "The southern meadow, with its wandering folk."},
        {"Greywick", "Quiet lanes east of the crossroads."},
        {"Ashmoor", "The far south, under the old trees."},
        {"Fenhollow", "The western fields below the woods."},
        {"Thornbury", "The northern road past the pond."},
    };
    // The opening line forms block 0, so Harrowgate, first in the table, is block 1.
    std::vector<std::string> texts = {"The start cities of the demo world.", ".END"};
    for (const auto& block : cities) {
        texts.insert(texts.end(), block.begin(), block.end());
        // Blocks differ in length, so this marker alone shows where a city ends; leaving one out
        // would merge two cities and shift the later ones.
        texts.push_back(".END");
    }
    return kstest::SectionWriter("enu", "citytext").text(Wide(texts)).bytes();
}

std::string CreditsText()
{
    // The literals join into one string, so each needs its own line end; without it a line
    // starting with "!" would run on behind the words before it.
    return "! defaultcolor #E8D8A0 defaultfont 1 song 1 song 0\n"
           "! color #FFFFFF font 2\n"
           "Kestrava\n"
           "\n"
           "The demo world\n"
           "\n"
           "! color #C0C0FF\n"
           "Map, art and people\n"
           "drawn by the demo install\n"
           "\n"
           "! color #C0C0FF\n"
           "Letters\n"
           "rendered from DejaVu Sans\n"
           "\n"
           "! color #C0C0FF\n"
           "Songs\n"
           "played from the install's own scales\n"
           "\n"
           "\n"
           "Thank you for playing.\n";
}

// The front end's tooltips (text n is tooltip 100000 + n).
Bytes TooltipsSection()
{
    // The gaps in the numbers, such as 4 and 7, are simply absent and take up no empty text.
    return KeyedSection("tooltips", {
                                        {0, "Open your account's page in the browser"},
                                        {1, "Register a new account"},
                                        {2, "Ask for support"},
                                        {3, "The GM tool"},
                                        {5, "Watch the intro again"},
                                        {6, "Show the credits"},
                                        {8, "Log in"},
                                        {9, "Type your account name"},
                                        {10, "Type your password"},
                                        {11, "Quit the game"},
                                        {15, "Play on the shard chosen"},
                                        {18, "Back"},
                                        {19, "Next"},
                                        {22, "Double-click to play this character"},
                                        {23, "An empty slot: double-click to make a character"},
                                        {24, "Delete the character chosen"},
                                        {25, "Make a new character"},
                                        {26, "Back to the shard list"},
                                        {27, "Play the character chosen"},
                                        {35, "Choose the hair's colour"},
                                        {36, "Choose a hair style"},
                                        {37, "Choose the facial hair"},
                                        {38, "Man or woman"},
                                        {39, "Choose the skin tone"},
                                        {40, "Choose the shirt's colour"},
                                        {41, "Choose the trousers' colour"},
                                        {42, "Choose the skirt's colour"},
                                        {43, "Type the character's name"},
                                        {44, "Back"},
                                        {45, "Choose the start city"},
                                        {58, "Sort by ping"},
                                        {59, "Sort by how full each shard is"},
                                        {60, "Sort by time zone"},
                                    });
}

// The windows' own tooltips, by art number, a section for each range (none
// of them empty: a section holds at least one text).
std::vector<std::pair<std::string, Bytes>> ArtTooltipSections()
{
    // The numbers count from the range's first art: 80 in "gt_2000" stands for art 2080, the top
    // of the journal's parchment.
    const struct {
        const char* name;
        int base;
        std::map<int, std::string> texts;
    } ranges[] = {
        {"gt_0000", 0, {{60, "Your backpack"}, {73, "A wooden chest"}, {510, "A book"}}},
        {"gt_1010", 1010,
         {{43, "Save the password here: RememberAcctPW=on in ks.cfg allows it"},
          {130, "Type the character's password"}}},
        {"gt_2000",
         2000,
         {{0, "Your paperdoll: double-click an item to use it"},
          {50, "Your status"},
          {70, "A question"},
          {80, "The journal"},
          {140, "How many?"},
          {150, "A trade"},
          {160, "A shop"},
          {170, "A bulletin board"},
          {220, "A spellbook"},
          {507, "The tip of the day"},
          {515, "A notice"}}},
        {"gt_2310", 2310, {{0, "Click a colour"}}},
        // Art 2600 is the frame of every message box: no tooltip of its own.
        {"gt_2400", 2400, {{43, "Press the key for this macro"}}},
        {"gt_4000", 4000, {{8, "Your party"}, {500, "Where your quest leads"}}},
        {"gt_5000", 5000, {{10, "The radar"}}},
        {"gt_5400", 5400, {{128, "Click a city to start there"}}},
    };
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto& r : ranges)
        out.emplace_back(r.name, KeyedSection(r.name, r.texts));
    return out;
}

// The intro's subtitles, each shown over its frames.
Bytes IntroSection()
{
    // The vector is spelled out because two bare literals in braces could also be read as the
    // iterator pair of a single std::string. Each time range belongs to the text at the same
    // place, and the second starts one frame after the first ends, so they never overlap.
    return kstest::SectionWriter("enu", "intro")
        .text(Wide(std::vector<std::string>{"A meadow, a road and a pond.", "Welcome to the demo world."}))
        .times({{0, 90}, {91, 180}})
        .bytes();
}

} // namespace

const std::vector<std::string>& SkillNames()
{
    // The order is the numbering and is not quite alphabetical: Parrying is 5, ahead of Begging at
    // 6. Sorting the list or inserting a name would rename the skills after that point.
    static const std::vector<std::string> names = {
        "Alchemy", "Anatomy", "Animal Lore", "Item Identification", "Arms Lore", "Parrying", "Begging",
        "Blacksmithy", "Bowcraft", "Peacemaking", "Camping", "Carpentry", "Cartography", "Cooking",
        "Detecting Hidden", "Enticement", "Evaluating Intelligence", "Healing", "Fishing", "Forensic Evaluation",
        "Herding", "Hiding", "Provocation", "Inscription", "Lockpicking", "Magery", "Resisting Spells", "Tactics",
        "Snooping", "Musicianship", "Poisoning", "Archery", "Spirit Speak", "Stealing", "Tailoring",
        "Animal Taming", "Taste Identification", "Tinkering", "Tracking", "Veterinary", "Swordsmanship",
        "Mace Fighting", "Fencing", "Wrestling", "Lumberjacking", "Mining", "Meditation", "Stealth", "Disarm"};
    return names;
}

const std::vector<int>& ProfessionPictures()
{
    // Matches Professions entry by entry, which is why Craftsman's 5562 stands third, out of
    // sequence. The numbers lie two apart, leaving room for each pressed look.
    static const std::vector<int> pictures = {5550, 5552, 5562, 5554, 5556, 5558, 5560};
    return pictures;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> FrontEndTexts()
{
    std::vector<std::pair<std::string, Bytes>> files = {
        {"prof.txt", Text(ProfText())},
        {"credits.dat", Text(CreditsText())},
        {"professn.enu", ProfessnSection()},
        {"citytext.enu", CityTextSection()},
        {"tooltips.enu", TooltipsSection()},
        {"intro.enu", IntroSection()},
        {"skilname.enu", kstest::SectionWriter("enu", "skilname").text(Wide(SkillNames())).bytes()},
        // The demo shard has no chat; the section is there for the language manager's preload.
        {"chat.enu", kstest::SectionWriter("enu", "chat").text({u"Chat"}).bytes()},
    };
    // The temporary vector lives until the loop ends, so its bytes can be moved out instead of
    // copied.
    for (auto& [name, bytes] : ArtTooltipSections())
        files.emplace_back(name + ".enu", std::move(bytes));
    return files;
}

} // namespace demo
