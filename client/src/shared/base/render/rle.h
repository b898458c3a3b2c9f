#pragma once
// Run-length ("skip") item art, its blitters and the row-copy (span) routines
// that every blitter hands its horizontal runs to.
//
// Pixels are 16-bit 5-5-5 (blue bits 0-4, green 5-9, red 10-14); 0 is the
// transparent key. Every blend result has bit 0 set so it never becomes 0.
#include "render/surface.h"
#include "core/bounds.h"

#include <cstdint>

// ---- Record source -------------------------------------------------------

// The data cache's record lookup (index file, data file, entry, out length,
// out index extra); answers NULL with *size 0 for a missing entry.
using CacheItemFn = const uint8_t* (*)(int idxFile, int dataFile, int entry, int* size, int* extra);

// Points art and gump-art lookups at the cache. NULL (the default): every
// lookup answers "missing".
void SetArtSource(CacheItemFn fn);
CacheItemFn GetArtSource();
// The records behind the source stay the same while it is set; whoever
// changes them (a new source, a test's fake source given other files) calls
// ArtSourceChanged, which SetArtSource does, so that copies decoded from the
// old records (the animation frame cache) are dropped.
void ArtSourceChanged();
uint32_t ArtSourceGeneration();

// Data-file pairs of the art and gump-art records.
constexpr int kArtIndexFile = 3;      // "artidx.mul"
constexpr int kArtDataFile = 4;       // "art.mul"
constexpr int kGumpIndexFile = 11;    // "gumpidx.mul"
constexpr int kGumpDataFile = 12;     // "gumpart.mul"
constexpr int kFirstItemArt = 0x4000; // art ids below are land art

// The bytes of one record as the cache hands them out; they belong to the
// cache and are valid until its next call.
struct ArtRecord {
    const uint8_t* data = nullptr;
    int length = 0;
    int extra = 0;
    explicit operator bool() const { return data != nullptr && length > 0; }
};

// The record of art entry artId (land art below 0x4000, item art above), or
// an empty record when the entry is missing.
ArtRecord GetArt(int artId);

// ---- Run-length item art ---------------------------------------------------
//
// Record: uint32 header, uint16 width, uint16 height, uint16 rowOffset[height]
// (16-bit words counted from the end of the table), then per row runs
// {uint16 skip, uint16 count, uint16 pixels[count]} ending with count 0.

// A checked view of one item art record. Empty when the record is missing or
// its header, size or row table does not fit its length (logged). Runs are
// checked while they are walked: a run is clamped to the width, a row ends
// at the record's end.
struct SkipArtImage {
    const uint8_t* data = nullptr;
    int length = 0;
    int width = 0;
    int height = 0;

    SkipArtImage() = default;
    SkipArtImage(const ArtRecord& record); // implicit: a record converts to its image
    static SkipArtImage FromBytes(const uint8_t* bytes, int length);

    explicit operator bool() const { return data != nullptr; }
};

// The pixel at column x, row y; 0 for a null or empty image, a point outside
// it or in a transparent gap.
uint16_t GetSkipPixel(const SkipArtImage* image, int x, int y);

// The target of SkipBlit and SkipBlitClipped (copied; callers set it before
// each series of blits).
void SetDrawTarget(const Surface& target);
const Surface& GetDrawTarget();

// Points the draw target at a surface for a scope and puts the previous one
// back when it ends (drawing into a gump's own bitmap or a scratch buffer).
class DrawTargetScope {
public:
    explicit DrawTargetScope(const Surface& target) : saved(GetDrawTarget()) { SetDrawTarget(target); }
    ~DrawTargetScope() { SetDrawTarget(saved); }
    DrawTargetScope(const DrawTargetScope&) = delete;
    DrawTargetScope& operator=(const DrawTargetScope&) = delete;

private:
    Surface saved;
};

// Row-copy routine: (destination, source, count); exactly count pixels.
using RowCopyFn = void (*)(uint16_t* dst, const uint16_t* src, int count);

// Draws the image with its top-left corner at (x, y) of the target. The
// caller keeps the image inside the target; runs outside it are cut anyway.
void SkipBlit(RowCopyFn fn, const SkipArtImage* image, int x, int y);
// The same, clipped to clip (target coordinates) and to the target.
void SkipBlitClipped(RowCopyFn fn, const SkipArtImage* image, const Rect& clip, int x, int y);

// ---- Span routines ---------------------------------------------------------

// Hue-table index (hue number - 1) of the hued routines; 0..2999, anything
// else selects entry 0.
extern int spanHue;
// The colour SpanCensorBlood scales (the CensoredBloodColor option).
extern uint16_t spanCensorColor;

constexpr uint16_t kDefaultCensorColor = 0x03E0;

bool IsPlainRenderMode(int mode);
// Makes the blend table of render mode `mode` current; returns mode & 15.
int SelectBlendTable(int mode);
// Entry d * 32 + s of the table of a render mode (tests, other blitters).
uint16_t BlendTableEntry(int mode, int d, int s);
// The table SelectBlendTable made current (32 x 32, destination channel
// first).
const uint16_t* CurrentBlendTable();

void SpanCopy(uint16_t* dst, const uint16_t* src, int count);
void SpanCopyTransparent(uint16_t* dst, const uint16_t* src, int count);
void SpanHue(uint16_t* dst, const uint16_t* src, int count);
void SpanHueTransparent(uint16_t* dst, const uint16_t* src, int count);
void SpanHuePartial(uint16_t* dst, const uint16_t* src, int count);
void SpanHuePartialTransparent(uint16_t* dst, const uint16_t* src, int count);
void SpanBlend75(uint16_t* dst, const uint16_t* src, int count);
void SpanBlend75Transparent(uint16_t* dst, const uint16_t* src, int count);
void SpanBlend25(uint16_t* dst, const uint16_t* src, int count);
void SpanBlend50Transparent(uint16_t* dst, const uint16_t* src, int count);
void SpanHueBlend75(uint16_t* dst, const uint16_t* src, int count);
void SpanHueBlend75Transparent(uint16_t* dst, const uint16_t* src, int count);
void SpanHuePartialBlend75(uint16_t* dst, const uint16_t* src, int count);
void SpanHuePartialBlend75Transparent(uint16_t* dst, const uint16_t* src, int count);
void SpanHueByGreen(uint16_t* dst, const uint16_t* src, int count);
void SpanHueByGreenBlend(uint16_t* dst, const uint16_t* src, int count);
void SpanBlendTable(uint16_t* dst, const uint16_t* src, int count);
void SpanCensorBlood(uint16_t* dst, const uint16_t* src, int count);

// ---- Manager and diagnostics ------------------------------------------------

class SkipDrawHandler {
public:
    static void startup();
};

// Damaged art and gump-art records are reported at error level; after
// kMaxArtFaultReports reports one last line says the rest are not reported.
constexpr int kMaxArtFaultReports = bounds::kArtFaultReports;
void ReportArtFault(const char* text);
void ResetArtFaultReports(); // tests
