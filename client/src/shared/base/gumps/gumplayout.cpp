/*
 * Turns a layout string of commands in braces, such as {page 1}, into a tree of elements with
 * sizes and text. Parse makes one Parser per call; its Run cuts out the commands, Execute reads
 * keyword and numbers, and MakeElement or MakeGroup hands the new element to Place. The current
 * page and group carry over from command to command, so their order matters. A bad command is
 * logged and skipped while parsing goes on. Elements may point into the caller's text lines, which
 * must therefore outlive the layout and stay where they are.
 */
#include "gumps/gumplayout.h"

#include "report/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace gumplayout {
namespace {

// Compares characters directly, so a negative char is fine here, whereas std::isspace is undefined
// for one.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Decimal integers separated by white space. False at the first token that
// is not a number in the range of int.
bool ReadArguments(const std::string& text, std::vector<int>& out)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i >= text.size())
            break;
        bool negative = false;
        if (text[i] == '-' || text[i] == '+') {
            negative = text[i] == '-';
            ++i;
        }
        // A sign with no digit after it, as in "- 5", fails here.
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        long long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            // Tested at each digit so that value cannot overflow. 2147483648 passes for now
            // because a minus sign may still make it the lowest int; the check after the sign is
            // applied turns it down when positive.
            if (value > 0x7FFFFFFFLL + 1)
                return false;
            ++i;
        }
        // A number must end at white space or the end of the text, so "12a" is refused rather than
        // read as 12.
        if (i < text.size() && !IsSpace(text[i]))
            return false;
        value = negative ? -value : value;
        if (value > 0x7FFFFFFFLL || value < -0x7FFFFFFFLL - 1)
            return false;
        out.push_back(static_cast<int>(value));
    }
    // Text without any number also succeeds and leaves out empty, so callers check the count
    // before they index.
    return true;
}

// The argument count is a minimum: Execute refuses fewer and ignores extras. MakeElement indexes
// its arguments on the strength of this count, so raise it here when a case there reads one more.
struct Command {
    const char* keyword;
    GumpElementKind kind;
    int arguments;
};

// Keywords of the elements and the number of arguments each needs.
const Command kCommands[] = {
    {"gumppic", GumpElementKind::Picture, 3},       {"tilepic", GumpElementKind::ItemPicture, 3},
    {"text", GumpElementKind::Text, 4},             {"croppedtext", GumpElementKind::CroppedText, 6},
    {"textentry", GumpElementKind::TextEntry, 7},   {"radio", GumpElementKind::Radio, 6},
    {"button", GumpElementKind::Button, 7},         {"checkbox", GumpElementKind::CheckBox, 6},
    {"resizepic", GumpElementKind::Frame, 5},       {"htmlgump", GumpElementKind::Html, 7},
    {"xmfhtmlgump", GumpElementKind::Html, 7},
};

// Holds the state of one parse. Run moves the result out at the end, so a Parser serves for a
// single Run.
class Parser {
public:
    Parser(const std::vector<std::u16string>& lines, const Measures& measures) : m_lines(lines), m_measures(measures)
    {
    }

    GumpLayout Run(const char* layout, int length)
    {
        // The text ends at length or at a zero character, whichever comes first.
        int end = 0;
        while (end < length && layout[end] != 0)
            ++end;
        int i = 0;
        while (i < end) {
            // Anything between commands is passed over without a log.
            while (i < end && layout[i] != '{')
                ++i;
            if (i >= end)
                break;
            ++i;
            while (i < end && IsSpace(layout[i]))
                ++i;
            const int start = i;
            while (i < end && layout[i] != '}')
                ++i;
            int stop = i;
            // A last command without its closing brace runs to the end of the text and is still
            // executed.
            if (i < end)
                ++i; // the closing brace
            // With the white space after the opening brace already passed, "{ page 1 }" becomes
            // "page 1".
            while (stop > start && IsSpace(layout[stop - 1]))
                --stop;
            // Checked before the text is copied into a string. The index is already past the
            // closing brace, so the loop goes on with the next command.
            if (stop - start > kMaxCommandLength) {
                Problem("a command of %d characters is longer than %d; it is skipped", stop - start,
                        kMaxCommandLength);
                continue;
            }
            Execute(std::string(layout + start, static_cast<size_t>(stop - start)));
            if (m_result.elementCount >= kMaxElements) {
                Problem("the layout makes more than %d elements; the rest is skipped", kMaxElements);
                break;
            }
        }
        // Problem goes on counting after it stops logging, which gives the number of unlogged ones
        // here.
        if (m_problems > kMaxLoggedProblems)
            KSReport::warning("GenericGump: %d more layout problems.\n", m_problems - kMaxLoggedProblems);
        return std::move(m_result);
    }

private:
    // A dropped command, logged up to kMaxLoggedProblems times (cut at 255 characters).
    KS_PRINTF(2, 3) void Problem(const char* format, ...)
    {
        ++m_result.droppedCommands;
        if (++m_problems > kMaxLoggedProblems)
            return;
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        KSReport::warning("GenericGump: %s.\n", line);
    }

    void Execute(const std::string& command)
    {
        size_t i = 0;
        while (i < command.size() && command[i] == ' ')
            ++i;
        size_t wordEnd = i;
        while (wordEnd < command.size() && command[wordEnd] != ' ')
            ++wordEnd;
        std::string keyword = command.substr(i, wordEnd - i);
        // Lowers ASCII letters so that "GumpPic" matches the lower-case keywords of kCommands.
        for (char& c : keyword)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const std::string rest = wordEnd < command.size() ? command.substr(wordEnd + 1) : std::string();
        if (keyword.empty())
            return;

        // These three switches are handled before the arguments are read, so whatever follows the
        // keyword does not matter to them.
        if (keyword == "nodispose") {
            m_result.closesWithAll = false;
            return;
        }
        if (keyword == "nomove") {
            m_result.movable = false;
            return;
        }
        if (keyword == "noclose") {
            m_result.rightClickCloses = false;
            return;
        }
        std::vector<int> a;
        if (!ReadArguments(rest, a)) {
            Problem("the arguments of '%s' are not numbers; it is skipped", keyword.c_str());
            return;
        }
        if (keyword == "page") {
            if (a.empty() || a[0] < 0 || a[0] > kMaxPage) {
                Problem("'page' needs a page number from 0 to %d; it is skipped", kMaxPage);
                return;
            }
            // Holds for the elements that follow until another page command; elements before the
            // first one are on page 0.
            m_page = a[0];
            return;
        }
        if (keyword == "group") {
            if (a.empty() || a[0] < 0 || a[0] > 0xFFFF) {
                Problem("'group' needs a group number from 0 to 65535; it is skipped");
                return;
            }
            MakeGroup(a[0]);
            return;
        }
        for (const Command& c : kCommands) {
            if (keyword != c.keyword)
                continue;
            if (static_cast<int>(a.size()) < c.arguments) {
                Problem("'%s' has %d of its %d arguments; it is skipped", c.keyword, static_cast<int>(a.size()),
                        c.arguments);
                return;
            }
            MakeElement(c, a);
            return;
        }
        Problem("the unknown command '%.32s' is skipped", keyword.c_str());
    }

    // Searches depth first, a parent before its children. Members carry the number of their group
    // too, but they lie below its Group element, so that one is found first. Place does not search
    // for 0, which marks the top level.
    GenericGumpElement* FindGroup(std::vector<std::unique_ptr<GenericGumpElement>>& list, int group)
    {
        for (auto& e : list) {
            if (e->group == group)
                return e.get();
            if (GenericGumpElement* found = FindGroup(e->children, group))
                return found;
        }
        return nullptr;
    }

    // Counts the element itself, so a top-level element has depth 1.
    static int Depth(const GenericGumpElement* e)
    {
        int d = 0;
        for (; e; e = e->parent)
            ++d;
        return d;
    }

    // The list an element of the current group goes into, or none.
    bool Place(std::unique_ptr<GenericGumpElement> e, int group)
    {
        if (group == 0) {
            m_result.elements.push_back(std::move(e));
        } else {
            // The raw parent pointer stays valid while the lists grow, because they hold
            // unique_ptrs and the elements themselves do not move.
            GenericGumpElement* parent = FindGroup(m_result.elements, group);
            if (!parent)
                return false;
            if (Depth(parent) >= kMaxGroupDepth) {
                Problem("groups nest deeper than %d; an element is skipped", kMaxGroupDepth);
                return false;
            }
            e->parent = parent;
            parent->children.push_back(std::move(e));
        }
        // Groups and nested elements count too, so they use up kMaxElements like the others.
        ++m_result.elementCount;
        return true;
    }

    // Files the new group under the one that was current, so {group 5}{group 7}{button ...} puts 7
    // inside 5 and the button inside 7. {group 0} sends later elements back to the top level.
    void MakeGroup(int group)
    {
        const int previous = m_group;
        m_group = group;
        auto e = std::make_unique<GenericGumpElement>();
        e->kind = GumpElementKind::Group;
        e->page = m_page;
        e->group = group;
        Place(std::move(e), previous);
    }

    // Both ends are allowed. Callers chain the checks with ||, so the first bad argument is the
    // one logged.
    bool InRange(int v, int low, int high, const char* what, const char* keyword)
    {
        if (v >= low && v <= high)
            return true;
        Problem("'%s' has %s %d outside %d..%d; it is skipped", keyword, what, v, low, high);
        return false;
    }

    // Points the element at text line t, or false (logged) when the layout
    // names a line it did not send.
    bool Line(int t, const char* keyword, GenericGumpElement& e)
    {
        if (t < 0 || t >= static_cast<int>(m_lines.size())) {
            Problem("'%s' names text line %d of %d; it is skipped", keyword, t, static_cast<int>(m_lines.size()));
            return false;
        }
        // Points into the caller's vector instead of copying; changing the vector's size would
        // leave the pointer dangling.
        e.line = &m_lines[static_cast<size_t>(t)];
        return true;
    }

    // A measure that is not set, or that reports a negative size, gives 0.
    void Size(void (*fn)(int, int*, int*), int art, GenericGumpElement& e)
    {
        int w = 0, h = 0;
        if (fn)
            fn(art, &w, &h);
        e.width = w > 0 ? w : 0;
        e.height = h > 0 ? h : 0;
    }

    void MakeElement(const Command& c, const std::vector<int>& a)
    {
        const char* k = c.keyword;
        // Every element kind has x and y as its first two arguments, so they are checked once for
        // all. Any return before Place frees the element and leaves the layout as it was.
        if (!InRange(a[0], -kMaxCoordinate, kMaxCoordinate, "x", k) ||
            !InRange(a[1], -kMaxCoordinate, kMaxCoordinate, "y", k))
            return;
        auto e = std::make_unique<GenericGumpElement>();
        e->kind = c.kind;
        e->page = m_page;
        e->group = m_group;
        e->x = a[0];
        e->y = a[1];
        switch (c.kind) {
        case GumpElementKind::Picture:
        case GumpElementKind::ItemPicture:
            // Item art stops at 0xBFFF because 0x4000 is added for measuring: 0x4000 + 0xBFFF is
            // 0xFFFF. The element keeps the number without the offset.
            if (!InRange(a[2], 0, c.kind == GumpElementKind::Picture ? 0xFFFF : 0xBFFF, "art", k))
                return;
            e->art = a[2];
            if (c.kind == GumpElementKind::Picture)
                Size(m_measures.gumpSize, e->art, *e);
            else
                Size(m_measures.itemArtSize, 0x4000 + e->art, *e);
            break;
        case GumpElementKind::Frame:
            if (!InRange(a[2], 0, 0xFFFF - 8, "art", k) || !InRange(a[3], 0, kMaxSize, "width", k) ||
                !InRange(a[4], 0, kMaxSize, "height", k))
                return;
            // Both sides have passed the kMaxSize check by now, which bounds the product.
            if (a[3] * a[4] > kMaxFramePixels) {
                Problem("'resizepic' of %d x %d pixels is larger than %d; it is skipped", a[3], a[4],
                        kMaxFramePixels);
                return;
            }
            e->art = a[2];
            e->width = a[3];
            e->height = a[4];
            break;
        case GumpElementKind::Text:
            if (!InRange(a[2], 0, 0xFFFF, "hue", k) || !Line(a[3], k, *e))
                return;
            // For text elements art holds the hue, not a picture number.
            e->art = a[2];
            e->width = LineWidth(m_result.lineWidths, m_lines, static_cast<size_t>(a[3]), m_measures) + 2;
            e->height = 20;
            break;
        case GumpElementKind::CroppedText:
        case GumpElementKind::TextEntry:
            if (!InRange(a[2], 0, kMaxSize, "width", k) || !InRange(a[3], 0, kMaxSize, "height", k) ||
                !InRange(a[4], 0, 0xFFFF, "hue", k))
                return;
            // Two more than the layout asks for in both directions: 100 x 20 becomes 102 x 22.
            e->width = a[2] + 2;
            e->height = a[3] + 2;
            e->art = a[4];
            if (c.kind == GumpElementKind::CroppedText) {
                if (!Line(a[5], k, *e))
                    return;
            } else {
                e->value = a[5];
                // An entry is still answered when its initial line is missing: it starts empty.
                if (a[6] < 0 || a[6] >= static_cast<int>(m_lines.size()))
                    Problem("'textentry' names text line %d of %d; it starts empty", a[6],
                            static_cast<int>(m_lines.size()));
                else // its own copy, which the player edits, of at most the length an entry keeps
                    e->text.assign(m_lines[static_cast<size_t>(a[6])], 0, static_cast<size_t>(kMaxEntryLength));
            }
            break;
        case GumpElementKind::Button:
            if (!InRange(a[2], 0, 0xFFFF, "art", k) || !InRange(a[3], 0, 0xFFFF, "pressed art", k))
                return;
            e->art = a[2];
            e->pressedArt = a[3];
            // Bit 1 comes from a[4] and bit 2 from a page other than 0 in a[5]. With a[4] = 1 and
            // a[5] = 3 the flags are 3; with a[5] = -1 they drop to 1, and the button itself
            // stays.
            e->flags = (a[4] != 0 ? 1 : 0) | (a[5] != 0 ? 2 : 0);
            e->param = a[5];
            if (e->param < 0 || e->param > kMaxPage)
                e->flags &= ~2; // a page the layout cannot name turns nothing
            e->value = a[6];
            Size(m_measures.gumpSize, e->art, *e);
            break;
        case GumpElementKind::CheckBox:
        case GumpElementKind::Radio:
            if (!InRange(a[2], 0, 0xFFFF, "art", k) || !InRange(a[3], 0, 0xFFFF, "pressed art", k))
                return;
            e->art = a[2];
            e->pressedArt = a[3];
            // Any number but 0 counts as checked. param keeps the initial setting, while state
            // starts out equal to it.
            e->param = a[4] != 0 ? 1 : 0;
            e->state = e->param;
            e->value = a[5];
            Size(m_measures.gumpSize, e->art, *e);
            break;
        case GumpElementKind::Html:
            if (!InRange(a[2], 0, kMaxSize, "width", k) || !InRange(a[3], 0, kMaxSize, "height", k))
                return;
            e->width = a[2];
            e->height = a[3];
            // Both keywords share the Html kind, so the name decides what a[4] means: an index
            // into the sent lines, or a number to look up. Without a lookup function the text
            // stays empty and the element is kept.
            if (std::strcmp(k, "htmlgump") == 0) {
                if (!Line(a[4], k, *e))
                    return;
            } else if (m_measures.numberedText) {
                e->text = m_measures.numberedText(a[4]);
                if (e->text.size() > static_cast<size_t>(kMaxHtmlTextLength))
                    e->text.resize(static_cast<size_t>(kMaxHtmlTextLength));
            }
            e->background = a[5];
            e->scrollbar = a[6];
            break;
        case GumpElementKind::Group:
            return;
        }
        Place(std::move(e), m_group);
    }

    // References to the arguments of Parse, which must stay alive during Run.
    const std::vector<std::u16string>& m_lines;
    const Measures& m_measures;
    GumpLayout m_result;
    int m_page = 0;
    int m_group = 0;
    int m_problems = 0;
};

} // namespace

GumpLayout Parse(const char* layout, int length, const std::vector<std::u16string>& lines, const Measures& measures)
{
    // A missing or empty layout gives a default GumpLayout without any log.
    if (!layout || length <= 0)
        return {};
    return Parser(lines, measures).Run(layout, length);
}

// Measures a line on first use and keeps the width in widths, where -1 means not measured yet. An
// index past the end gives 0.
int LineWidth(std::vector<int>& widths, const std::vector<std::u16string>& lines, size_t t, const Measures& measures)
{
    if (t >= lines.size())
        return 0;
    // A different number of lines discards all cached widths. Text changed under the same count is
    // not noticed, so the caller must then clear widths.
    if (widths.size() != lines.size())
        widths.assign(lines.size(), -1);
    int& w = widths[t];
    // A negative measure is stored as 0, since a value below 0 would read as unmeasured and be
    // measured again.
    if (w < 0)
        w = measures.textWidth ? std::max(0, measures.textWidth(lines[t])) : 0;
    return w;
}

} // namespace gumplayout
