/*
 * Plays a movie file by reading tagged chunks into rings and showing the pictures in step with the
 * sound. PlayMovie opens the file, preloads chunks and then runs the player loop, inline or on a
 * new thread. Each pass of the loop reads a chunk or two, takes at most one picture from its slot
 * and then waits on the sound's clock. Both sides share MovieState, while the outside controls the
 * loop through the atomic status in MovieParams. The state must outlive the sound thread, so the
 * thread is stopped before ReleaseState frees anything.
 */
#include "media/movie.h"

#include "LanguageSection/LanguageSection.h"
#include "os/clock.h"
#include "report/report.h"
#include "unicode/unistring.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

// Subtitles are drawn only when all three are set. They are plain globals shared by every movie
// and read without a lock, so set them while no player thread runs.
MovieTextDrawFn g_drawText = nullptr;
MovieTextMeasureFn g_measureText = nullptr;
LanguageSection* g_subtitles = nullptr;

// Tested before up to two chunks are read: from 21 queued pictures two more make 23, which still
// fits the 24 slots.
constexpr int kQueueLimit = 22;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t NowMs() { return os::GetTickCount(); }

bool TagIs(const uint8_t tag[4], std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (std::memcmp(tag, n, 4) == 0)
            return true;
    return false;
}

// Reads n bytes; a short read means the file was cut and ends the stream.
bool ReadExactly(MovieState* state, void* out, size_t n)
{
    const size_t got = n ? std::fread(out, 1, n, state->params->file) : 0;
    if (got != n) {
        state->endOfFile = 1;
        return false;
    }
    return true;
}

long Position(MovieState* state) { return std::ftell(state->params->file); }

// Steps over a payload that is not read; past the file's end the stream ends.
void SkipPayload(MovieState* state, long size)
{
    const long pos = Position(state);
    // The size is compared with what is left because fseek itself can succeed beyond the end of a
    // file.
    if (pos < 0 || size > state->fileSize - pos || std::fseek(state->params->file, size, SEEK_CUR) != 0)
        state->endOfFile = 1;
}

// Whether a payload of this size can still be in the file.
bool PayloadInFile(MovieState* state, long size)
{
    const long pos = Position(state);
    if (pos < 0 || size > state->fileSize - pos) {
        KSReport::warning("ReadMovieChunk: the file ends inside a chunk; the movie ends.\n");
        state->endOfFile = 1;
        return false;
    }
    return true;
}

// Goes back over the bytes of a chunk read so far, to read it again on a
// later pass; a file that cannot go back is broken, and the movie ends.
bool BackToChunk(MovieState* state, long readSoFar)
{
    if (std::fseek(state->params->file, -readSoFar, SEEK_CUR) == 0)
        return true;
    KSReport::warning("ReadMovieChunk: cannot go back to a waiting chunk; the movie ends.\n");
    state->endOfFile = 1;
    return false;
}

// Checks the range against each slot still unread, as half-open ranges. With a slot at 100 to 300,
// a payload from 250 to 350 overlaps, while one starting at 300 is free.
bool VideoSpaceFree(MovieState* state, size_t start, size_t size)
{
    for (int i = state->videoSlotsRead.load(); i < state->videoSlotsWritten.load(); ++i) {
        const MovieVideoSlot& s = state->videoSlots[i % MovieState::kSlots];
        if (!s.data)
            continue;
        const size_t from = static_cast<size_t>(s.data - state->videoRing.data());
        if (start < from + static_cast<size_t>(s.size) && from < start + size)
            return false;
    }
    return true;
}

// At the end of the stream: waits until the sound handed to the stream
// buffer has played, or a stop is asked for.
void PlayOutSound(MovieState* state)
{
    MovieParams* p = state->params;
    const MovieSoundTrack& t = state->sound;
    if (!p->soundPresent || !t.ready || !t.feeder.joinable())
        return;
    // Twice the whole buffer's time at the stream's rate, and a margin.
    const int rate = std::max(state->sampleRate, 1000);
    // With a 88200-byte buffer at 22050 Hz, four bytes a sample, twice its time is 2000 ms: 133
    // polls of 15 ms plus 40, about 2.6 seconds at most. The lower bound on the rate above keeps a
    // zero rate from dividing by zero.
    const int polls = static_cast<int>(2 * t.size * 1000 / (static_cast<size_t>(rate) * 4) / 15) + 40;
    for (int i = 0; i < polls && t.unplayed.load() > 0; ++i) {
        const int status = p->status.load();
        if (status == moviestatus::StopRequested)
            return;
        SleepMs(15);
    }
}

// Frees everything the movie holds, the state last. Callers must not touch the state afterwards.
// The elapsed time is copied out first because it is worked out from fields of the state.
void ReleaseState(MovieParams* params)
{
    MovieState* state = params->state;
    params->elapsedMs = state->endTick - state->startTick;
    CloseMovie(state);
    MovieAudio::CloseDevice(state);
    VexaFreeDecoder(state);
    params->status.exchange(moviestatus::Freed);
    params->state = nullptr;
    delete state;
}

} // namespace

void SetMovieTextDrawCallback(MovieTextDrawFn fn) { g_drawText = fn; }
void SetMovieTextMeasureCallback(MovieTextMeasureFn fn) { g_measureText = fn; }
void SetMovieSubtitleSection(LanguageSection* section) { g_subtitles = section; }

// Returns Header even for a refused or damaged header, since the movie can go on with the format
// it has; End means the stream is over.
int ParseMovieAudioHeader(MovieState* state, int payloadSize)
{
    if (payloadSize > MovieState::kAudioPayloadLimit) {
        KSReport::warning("ParseMovieAudioHeader: a %d-byte audio header is refused.\n", payloadSize);
        SkipPayload(state, payloadSize);
        return state->endOfFile ? moviechunk::End : moviechunk::Header;
    }
    if (!PayloadInFile(state, payloadSize))
        return moviechunk::End;
    std::vector<uint8_t> buf(static_cast<size_t>(payloadSize));
    if (!ReadExactly(state, buf.data(), buf.size()))
        return moviechunk::End;
    if (!ParseMovieAudioFields(state, buf.data(), buf.size()))
        KSReport::warning("ParseMovieAudioHeader: a damaged audio header; the format stays as it was.\n");
    return moviechunk::Header;
}

int QueueMovieAudioChunk(MovieState* state, int payloadSize)
{
    if (payloadSize > MovieState::kAudioPayloadLimit) {
        KSReport::warning("QueueMovieAudioChunk: a %d-byte audio chunk is refused.\n", payloadSize);
        SkipPayload(state, payloadSize);
        return state->endOfFile ? moviechunk::End : moviechunk::Other;
    }
    if (!PayloadInFile(state, payloadSize))
        return moviechunk::End;
    // The chunk's room is known from its first bytes: the body is read only
    // when there is room for it.
    uint8_t buf[MovieState::kAudioPayloadLimit];
    const size_t size = static_cast<size_t>(payloadSize);
    // The first four bytes, or fewer in a shorter chunk, are enough for PlaceMovieAudioPayload to
    // give its verdict.
    const size_t lead = std::min<size_t>(size, 4);
    if (!ReadExactly(state, buf, lead))
        return moviechunk::End;
    MovieAudioPlace place;
    MovieAudioQueue verdict = PlaceMovieAudioPayload(state, buf, lead, size, &place);
    if (verdict == MovieAudioQueue::Queued) {
        if (!ReadExactly(state, buf + lead, size - lead))
            return moviechunk::End;
        verdict = QueueMovieAudioPayload(state, buf, size);
    } else if (verdict == MovieAudioQueue::Damaged) {
        // Only the lead has been read at this point, so the rest is stepped over to reach the next
        // chunk. When the verdict comes from QueueMovieAudioPayload instead, the body is already
        // read and nothing is skipped.
        SkipPayload(state, static_cast<long>(size - lead));
        if (state->endOfFile)
            return moviechunk::End;
    }
    switch (verdict) {
    case MovieAudioQueue::Queued:
        state->audioRingFull = false;
        return moviechunk::Audio;
    case MovieAudioQueue::NoRoom:
        // The feeder has not taken the chunks in its way yet: read this
        // chunk again on a later pass.
        if (!BackToChunk(state, static_cast<long>(lead) + 8))
            return moviechunk::Error;
        // Ends the preload in OpenMovie, where nothing would free the space. During play the chunk
        // is simply tried again.
        state->audioRingFull = true;
        return moviechunk::Other;
    case MovieAudioQueue::Damaged:
        break;
    }
    KSReport::warning("QueueMovieAudioChunk: a damaged audio chunk (%d bytes) is skipped.\n", payloadSize);
    return moviechunk::Other;
}

// Copies one picture's payload into the ring and fills the next slot. A chunk above a quarter of
// the ring, 175000 bytes, or one that finds all slots taken is dropped; one that only lacks ring
// space is left in the file for a later pass.
int QueueMovieVideoChunk(MovieState* state, int size, int kind)
{
    const size_t n = static_cast<size_t>(size);
    if (n > state->videoRing.size() / 4 || state->videoQueued.load() >= MovieState::kSlots) {
        KSReport::warning("QueueMovieVideoChunk: a %d-byte video chunk is refused.\n", size);
        SkipPayload(state, size);
        return state->endOfFile ? moviechunk::End : moviechunk::Other;
    }
    if (!PayloadInFile(state, size))
        return moviechunk::End;
    // A payload is kept in one piece, so it never wraps round the end. At 650000 a payload of
    // 60000 would reach 710000, past 700000, and goes to the start instead.
    if (state->videoWrite + n > state->videoRing.size())
        state->videoWrite = 0;
    if (!VideoSpaceFree(state, state->videoWrite, n)) {
        // Not consumed yet: read this chunk again on a later pass.
        if (!BackToChunk(state, 8))
            return moviechunk::Error;
        state->videoRingFull = true;
        return moviechunk::Other;
    }
    uint8_t* at = state->videoRing.data() + state->videoWrite;
    if (!ReadExactly(state, at, n))
        return moviechunk::End;
    MovieVideoSlot& slot = state->videoSlots[state->videoSlotsWritten.load() % MovieState::kSlots];
    slot.data = at;
    slot.used = 0;
    // Taken before the clock is raised below, so the first picture queued carries 0.
    slot.chunkClock = state->chunkClock.load();
    slot.kind = kind;
    slot.size = size;
    state->videoRingFull = false;
    state->videoWrite += n;
    // Raised only once the slot is filled, as the player takes any slot below this count as ready.
    state->videoSlotsWritten.fetch_add(1);
    state->videoQueued.fetch_add(1);
    state->chunkClock.fetch_add(1);
    return moviechunk::Video;
}

// Reads one chunk and passes its payload on by tag. The result only tells what was read: the movie
// ends through endOfFile, so a sound end tag returns End and reading still goes on.
int ReadMovieChunk(MovieState* state)
{
    int result = moviechunk::End;
    uint8_t header[8];
    const size_t got = std::fread(header, 1, sizeof header, state->params->file);
    if (got != sizeof header) {
        state->endOfFile = 1;
        if (got)
            KSReport::warning("ReadMovieChunk: the file ends inside a chunk header; the movie ends.\n");
        return moviechunk::End;
    }
    // Little-endian: bytes 10 27 00 00 in hex give 10000, so a payload of 9992. The top byte is
    // cast first because shifting it as an int could run into the sign bit.
    const uint32_t size = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    // A size under 8 would wrap round in the subtraction. The comparison with the whole file is a
    // coarse one; the payload functions test against the bytes that are left.
    if (size < 8 || size - 8 > static_cast<uint32_t>(state->fileSize)) {
        KSReport::warning("ReadMovieChunk: a chunk of %u bytes cannot be in this file; the movie ends.\n", size);
        state->endOfFile = 1;
        return moviechunk::Error;
    }
    const int payload = static_cast<int>(size - 8);
    const uint8_t* tag = header;
    if (TagIs(tag, {"SCHl", "lHCS", "1SNh"})) {
        result = ParseMovieAudioHeader(state, payload);
    } else if (TagIs(tag, {"SEAD"})) {
        // The payload of this header is not read; its format is fixed here.
        SkipPayload(state, payload);
        state->sampleWidth = 16;
        state->channels = 2;
        state->sampleRate = 22050;
        state->compression = 10;
        result = moviechunk::Header;
    } else if (TagIs(tag, {"SCDl", "1SNd", "SNDC", "CDNS"})) {
        if (state->params->soundPresent) {
            result = QueueMovieAudioChunk(state, payload);
        } else {
            SkipPayload(state, payload);
            result = moviechunk::Error;
        }
    } else if (TagIs(tag, {"SCEl", "1SNe", "SEND"})) {
        SkipPayload(state, payload);
        result = moviechunk::End;
    } else if (TagIs(tag, {"SCCl", "lCCS", "SCLl", "lLCS"})) {
        SkipPayload(state, payload);
        result = moviechunk::Other;
    } else if (TagIs(tag, {"kHBR", "RBHk"})) {
        // The last argument is the slot's kind. It matters when the player is late: kinds 1 and 2
        // are still decoded, 3 and 4 are dropped.
        result = QueueMovieVideoChunk(state, payload, 1);
    } else if (TagIs(tag, {"fHBR", "RBHf"})) {
        result = QueueMovieVideoChunk(state, payload, 2);
    } else if (TagIs(tag, {"pXLD", "MVXf"})) {
        result = QueueMovieVideoChunk(state, payload, 3);
    } else if (TagIs(tag, {"pCZN", "VX2f"})) {
        result = QueueMovieVideoChunk(state, payload, 4);
    } else {
        if (!state->loggedUnknownTag)
            KSReport::warning("ReadMovieChunk: a chunk of an unknown kind is skipped.\n");
        state->loggedUnknownTag = true;
        SkipPayload(state, payload);
        result = moviechunk::Error;
    }
    return result;
}

// Returns 0 when ready, 1 when the file cannot be used and 2 when the rings cannot be allocated.
// On failure the file may still be open, so the caller must call CloseMovie.
int OpenMovie(MovieState* state)
{
    MovieParams* p = state->params;
    state->endOfFile = 0;
    if (!(p->flags & movieflag::FileOpen)) {
        p->file = std::fopen(state->fileName.c_str(), "rb");
        if (!p->file)
            return 1;
    }
    if (!p->file || std::setvbuf(p->file, nullptr, _IOFBF, 16384) != 0)
        return 1;
    // A file given already open is played from where it stands, not from its beginning.
    const long start = std::ftell(p->file);
    if (start < 0 || std::fseek(p->file, 0, SEEK_END) != 0)
        return 1;
    state->fileSize = std::ftell(p->file);
    std::fseek(p->file, start, SEEK_SET);
    uint8_t tag[4] = {};
    const size_t got = std::fread(tag, 1, 4, p->file);
    std::fseek(p->file, start, SEEK_SET);
    state->firstChunkOffset = start;
    // The first chunk alone decides whether there is sound; without one of these tags later sound
    // chunks are stepped over.
    p->soundPresent = got == 4 && TagIs(tag, {"SEAD", "SCHl", "1SNh"});

    for (auto& s : state->audioSlots)
        s = MovieAudioSlot();
    for (auto& s : state->videoSlots)
        s = MovieVideoSlot();
    try {
        state->videoRing.assign(MovieState::kVideoRingBytes, 0);
        state->audioRing.assign(MovieState::kAudioRingBytes, 0);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    state->videoWrite = state->audioWrite = 0;
    state->audioSlotsWritten = state->audioSlotsRead = state->videoSlotsRead = state->videoSlotsWritten = 0;
    state->videoQueued = state->audioQueued = state->chunkClock = state->audioCounter = 0;
    state->lastExtraRead = moviechunk::Other;
    state->videoRingFull = state->audioRingFull = false;

    // Nothing is played during the preload, so a full ring ends it: the
    // waiting chunk is read once the player or the feeder has freed its space.
    if (p->soundPresent) {
        // Every read moves forward, ends the stream or marks a ring full, so the loop ends even in
        // a file of unknown chunks.
        while (state->audioQueued < 21 && state->videoQueued < kQueueLimit && !state->endOfFile &&
               !state->videoRingFull && !state->audioRingFull) {
            ReadMovieChunk(state);
            ReadMovieChunk(state);
        }
    } else {
        while (state->videoQueued < 20 && !state->endOfFile && !state->videoRingFull)
            ReadMovieChunk(state);
    }
    // Set when the preload has queued no picture at all.
    p->chunkClockMode = state->videoSlotsWritten == 0;
    return 0;
}

// Called once per pass. Reads one chunk, and a second after a sound chunk or after a picture in a
// movie with sound, to keep both queues filled.
void RefillMovieBuffers(MovieState* state)
{
    if (state->endOfFile || state->audioQueued >= kQueueLimit || state->videoQueued >= kQueueLimit)
        return;
    MovieParams* p = state->params;
    const int r = ReadMovieChunk(state);
    state->lastRead = r;
    if (r == moviechunk::Video && p->soundPresent) {
        const int extra = ReadMovieChunk(state);
        state->lastExtraRead = extra;
        if (extra == moviechunk::Video)
            p->soundPresent = 0; // two pictures in a row: the sound track is off from here
    } else if (r == moviechunk::Audio) {
        if (!p->chunkClockMode || state->audioQueued < kQueueLimit)
            state->lastExtraRead = ReadMovieChunk(state);
    }
}

void DrawMovieSubtitle(MovieState* state)
{
    MovieParams* p = state->params;
    MovieSurface& s = p->surfaces[0];
    if (!s.pixels || !g_subtitles || !g_drawText || !g_measureText)
        return;
    int32_t index = -1;
    const CUnicodeString* text = g_subtitles->getStrForFrame(p->passCounter.load(), index);
    if (!text || index == -1)
        return;
    const char16_t* chars = text->GetText();
    int width = 0, height = 0, third = 0;
    g_measureText(chars, &width, &height, &third);
    // The clip's edges are inclusive, hence the minus one; it keeps the text inside a picture
    // smaller than 640 by 470.
    const MovieClip clip{0, 0, std::min(639, s.width - 1), std::min(469, s.height - 1)};
    g_drawText(reinterpret_cast<uint16_t*>(s.pixels), s.pitch / 2, s.height, chars, (640 - width) / 2, 200, 31, clip);
}

void CloseMovie(MovieState* state)
{
    MovieParams* p = state->params;
    if (p->file && !(p->flags & movieflag::FileOpen)) {
        std::fclose(p->file);
        p->file = nullptr;
    }
    // Assigning an empty vector gives the memory back, which clear() would not. The slots are
    // reset because they point into the rings.
    state->videoRing = std::vector<uint8_t>();
    state->audioRing = std::vector<uint8_t>();
    for (auto& s : state->audioSlots)
        s = MovieAudioSlot();
    for (auto& s : state->videoSlots)
        s = MovieVideoSlot();
}

// Runs the movie to its end. When the sound thread cannot start, the loop is skipped but the
// closing steps below still run.
void RunMoviePlayer(MovieParams* p)
{
    MovieState* state = p->state;
    bool stop = MovieAudio::StartThread(state) != 0;
    p->lag = 0;
    state->startTick = NowMs();
    p->status.exchange(moviestatus::Started);
    while (!stop) {
        // Writes Playing and looks at what was there. Started costs one extra turn: the first
        // exchange returns Started, the next returns Playing and the pass goes on.
        const int old = p->status.exchange(moviestatus::Playing);
        if (old == moviestatus::Paused) {
            p->status.exchange(moviestatus::Paused);
            int now;
            do {
                SleepMs(20);
                // Polls by writing Paused again. Another value, put there from outside, is handed
                // back to the top of the loop, so a stop request ends the movie and Playing
                // resumes it.
                now = p->status.exchange(moviestatus::Paused);
            } while (now == moviestatus::Paused);
            p->status.exchange(now);
            continue;
        }
        if (old == moviestatus::StopRequested)
            break;
        if (old != moviestatus::Playing)
            continue;

        std::this_thread::yield();
        RefillMovieBuffers(state);
        if (!state->sound.ready && p->soundPresent) {
            MovieAudio::CreateStreamBuffer(state);
            state->audioClock = 0;
        }

        const int read = state->videoSlotsRead.load();
        if (read < state->videoSlotsWritten.load()) {
            MovieVideoSlot& slot = state->videoSlots[read % MovieState::kSlots];
            bool decoded = false;
            // Up to one step late the picture is decoded and shown. Beyond that it is not shown,
            // which saves the time to catch up.
            if (p->lag <= 1) {
                decoded = VexaDecodeFrame(state, slot);
                if (decoded) {
                    DrawMovieSubtitle(state);
                    VexaOutputFrame(state);
                }
            } else if (slot.kind == 1 || slot.kind == 2) {
                decoded = VexaDecodeFrame(state, slot); // later frames build on it
            }
            if ((p->flags & movieflag::PerFrameCallback) && p->perFrame && p->perFrame() != 0)
                stop = true;
            // The slot is emptied and counted as read only after decoding, since its ring space
            // may be overwritten from then on.
            slot = MovieVideoSlot();
            state->videoSlotsRead.fetch_add(1);
            state->videoQueued.fetch_sub(1);
            // Also done for a picture decoded but not shown, so the next one finds it as the
            // previous surface. After a failed decode the surfaces stay as they are.
            if (decoded)
                VexaSwapSurfaces(state);
        }
        p->passCounter.fetch_add(1);
        if (stop)
            break;
        if (state->endOfFile && state->videoQueued == 0 && (!p->soundPresent || state->audioQueued == 0)) {
            PlayOutSound(state);
            break;
        }
        if (!p->soundPresent)
            continue;
        // Holds the picture back until the sound is five steps ahead: at pass 10 it waits for
        // audioClock to reach 15. After 102 turns of 3 ms, about 0.3 seconds, it goes on anyway,
        // so stalled sound cannot hang the movie.
        for (int i = 0; i < 102 && p->passCounter.load() > state->audioClock.load() - 5; ++i) {
            std::this_thread::yield();
            SleepMs(3);
        }
        // With audioClock at 20 and pass 12 the lag is 3, so the next picture is not shown.
        p->lag = std::max(0, state->audioClock.load() - 5 - p->passCounter.load());
    }
    state->endTick = NowMs();
    // The sound thread must be stopped before its buffer is released and before ReleaseState frees
    // the rings.
    MovieAudio::StopThread(state);
    MovieAudio::ReleaseStreamBuffer(state);
    p->status.exchange(moviestatus::Finished);
    if (state->freesItself)
        ReleaseState(p);
}

void MoviePlayerThread(MovieParams* params) { RunMoviePlayer(params); }

MovieParams* PlayMovie(const char* fileName, MovieParams* p)
{
    if (!p)
        return nullptr;
    std::unique_ptr<MovieState> owned;
    try {
        owned = std::make_unique<MovieState>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    MovieState* state = owned.get();
    state->params = p;
    state->fileName = fileName ? fileName : "";
    p->surfaces[0] = MovieSurface();
    p->surfaces[1] = MovieSurface();
    p->passCounter = 0;
    p->state = state;
    // Until release() below, the unique_ptr owns the state and frees it on this return.
    if (OpenMovie(state) != 0) {
        CloseMovie(state);
        p->state = nullptr;
        return nullptr;
    }
    MovieAudio::OpenDevice(state);
    VexaInitDecoder(state);
    p->status.exchange(moviestatus::Opened);
    // From here ReleaseState frees the state. The flag must be set before the player runs, as the
    // loop reads it at its end.
    state->freesItself = true;
    owned.release();

    if (p->flags & movieflag::OwnThread) {
        // Assigning to a std::thread that is still joinable terminates the program, so a thread
        // from an earlier movie is joined first.
        if (p->thread.joinable())
            p->thread.join();
        try {
            p->thread = std::thread(MoviePlayerThread, p);
        } catch (const std::system_error&) {
            // Equal ticks make the elapsed time 0 for a movie that never ran.
            state->endTick = state->startTick = NowMs();
            ReleaseState(p);
            return nullptr;
        }
        int old;
        // Waits until the player has written Playing, putting Started back on each try. A very
        // short movie may already be over, and then its final status is restored. Only p is used
        // here, because the player may have freed the state by now.
        while ((old = p->status.exchange(moviestatus::Started)) != moviestatus::Playing) {
            if (old >= moviestatus::Finished) {
                p->status.exchange(old);
                break;
            }
            SleepMs(20);
        }
        if (old == moviestatus::Playing)
            p->status.exchange(moviestatus::Playing);
        return p;
    }
    RunMoviePlayer(p);
    return nullptr;
}
