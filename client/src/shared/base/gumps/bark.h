#pragma once
// Speech bubbles: a text over the object that said it (or, for system
// messages, at the bottom left of the game window). A bubble lives for a
// time the bubble settings give, stacks above the speaker's older bubbles,
// follows the speaker while it walks or the view scrolls, shows half
// transparent where a newer gump covers it, and writes its line into the
// journal when it is made.
//
// Stacks: every speaker keeps its bubbles newest first (CObj::bubbles); the
// ownerless ones are CGumpManager::barkList. A bubble links itself into its
// stack and at the top of the gump list when made, and unlinks itself when
// deleted; a speaker that goes deletes its bubbles.
#include "gumps/controlbase.h"
#include "gumps/gump.h"

#include <cstdint>
#include <string>
#include <vector>

class CObj;

class CBarkGump : public CGump {
public:
    // Characters of a bubble's text kept for layout; the rest is cut.
    static constexpr int kMaxTextLength = 254;
    static constexpr int kSpeakerWidthLimit = 200;
    static constexpr int kSystemWidthLimit = 320;
    static constexpr uint16_t kHoverHue = 53;

    CBarkGump(CObj* speaker, const char* text, uint16_t hue, int font, CGump* attached, int keep);
    // A system bubble with its middle on (centreX, centreY) of the game
    // window: kept with the system bubbles but out of their column, it
    // neither moves them nor moves with them.
    CBarkGump(const char* text, uint16_t hue, int font, int centreX, int centreY);
    ~CBarkGump() override;

    int GetKeepFlag() const { return keep; }
    const std::string& Text() const { return text; }
    uint16_t Hue() const { return hue; }
    int Font() const { return font; }
    CObj* Speaker() const { return speaker; }
    CGump* AttachedGump() const { return attachedGump; }
    const char* Language() const { return language; }
    // The speaker is a mobile or a corpse (the bubble lights up under the
    // pointer and takes clicks for it).
    bool OverMobileOrCorpse() const;
    // Past its lifetime at tick now.
    bool Expired(uint32_t now) const { return now - startTick > lifetime; }
    // Milliseconds from now until Expired holds (0: it does).
    uint32_t UntilExpired(uint32_t now) const { return Expired(now) ? 0 : lifetime - (now - startTick) + 1; }

    // Re-places this bubble over its speaker after the speaker or the view
    // moved; nothing for system bubbles, the player's own bubbles and items
    // in containers.
    void FollowOwner();
    // Fits the column of b's stack (its bubbles but the centred ones) into
    // the game window: the oldest bubbles go while the column is taller than
    // it, then the column is moved inside.
    static void FitStack(CBarkGump* b);
    // FitStack on the stack of a speaker (no bubbles: nothing).
    static void FitStack(CObj* speaker);
    // FollowOwner on every bubble of the speaker, then FitStack.
    static void FollowStack(CObj* speaker);
    // The stack a speaker's bubbles (or, for NULL, the system bubbles) are
    // kept in, newest first.
    static std::vector<CBarkGump*>& StackOf(CObj* speaker);
    // Deletes every bubble of a stack without re-laying out the rest.
    static void DeleteStack(CObj* speaker);
    // The speakers whose stacks hold a bubble, in no order.
    static const std::vector<CObj*>& Speakers();
    // Deletes the bubbles of a stack without the keep flag.
    static void DeleteUnkept(CObj* speaker);
    // Before a new bubble: while the stack holds three or more, its oldest
    // bubble without the keep flag goes.
    static void TrimStack(CObj* speaker);

    // Draws the text into the bitmap in hue, without clearing it first.
    virtual void DrawText(uint16_t textHue, const Rect& clip);

    // The text, painted at the bubble's first draw (or the first look of the
    // pointer at its pixels): a bubble let go before any frame costs no paint.
    void PaintPendingText();

    void Draw(const Rect& clip) override;
    bool HitTest(int x, int y) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnRButtonUp(int x, int y) override;
    void HandleMouseMove(int x, int y) override;
    void HandleMouseMoveAway() override;
    void HandleMouseTick() override;
    int IsBarkGump() override { return 1; }
    int ClosesWithAll() override { return 0; }
    int IsGameAreaRelative() override { return inContainer ? 0 : 1; }

    uint32_t startTick = 0;
    uint32_t lifetime = 0;
    int anchorX = 0, anchorY = 0;
    int desiredX = 0, desiredY = 0;
    int keep = 0;
    CObj* speaker = nullptr;
    ClickTracker click;
    std::string text;
    uint16_t hue = 0;
    int font = 0;
    char language[4] = {};
    // The speaker is an item inside a container: placed in screen pixels.
    bool inContainer = false;
    // Placed by its middle on (anchorX, anchorY), outside the column.
    bool centred = false;
    // Its text is not yet painted into its bitmap.
    bool textPending = false;

protected:
    // For the Unicode bubble, which measures and draws its own text.
    CBarkGump(CObj* speaker, uint16_t hue, int font, CGump* attached);
    // The making of a text bubble: its journal line, measuring, Place, drawing.
    void ShowText(const char* text);
    // Steps common to both kinds after the text is measured: placement,
    // bitmap, moving the older bubbles up, fitting, timing and linking.
    // False (and nothing placed) when the bubble is not to be shown.
    void Place(int textWidth, int textHeight, int lines, int systemDrop);
    // The first position over the speaker; false when none (an item in a
    // container without an open window).
    bool Anchor(int* px, int* py);
    // The single-click action: the target cursor's answer, then the
    // translation of the text when translation on click is on.
    void SingleClick();
    void AnswerTargetCursor();
    // The text as said, for its translation.
    virtual std::u16string BubbleSaid() const;
    // Made as a name label (journal line kind 3).
    bool nameLabel = false;
};

// A bubble of UTF-16 text, drawn in the Unicode bubble font with an outline.
class CUnicodeBarkGump : public CBarkGump {
public:
    CUnicodeBarkGump(CObj* speaker, const char16_t* text, uint16_t hue, int font, const char* language,
                     CGump* attached);
    const std::u16string& UnicodeText() const { return utext; }
    void DrawText(uint16_t textHue, const Rect& clip) override;

    std::u16string utext;

protected:
    std::u16string BubbleSaid() const override { return utext; }
};

// Whether a bubble nearer the top of the gump list overlaps this one.
bool IsCovered(CBarkGump* bubble);
// Adds a one-pixel outline in key around every non-zero pixel (other than
// key) not on the border.
void OutlineGlyphPixels(uint16_t* pixels, int width, int height, uint16_t key);
// The translation callback: a Unicode bubble in hue 53 over the object.
void ShowTranslatedBark(intptr_t ignored, uint32_t serial, const char16_t* ignoredPrefix, const char16_t* text);
// Asks the translation client for a bubble text in a language, its answer
// to show over the object of serial; false when the client refuses (the
// language is the user's, or no server takes it).
bool RequestBarkTranslation(uint32_t serial, const char* language, const char16_t* text);

// The text of a bubble as drawn: control characters dropped (tab, line feed
// and carriage return become a space), cut to CBarkGump::kMaxTextLength.
std::string BubbleText(const char* text);
std::u16string BubbleText(const char16_t* text);
