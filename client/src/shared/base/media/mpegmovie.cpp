/*
 * Plays MPEG files through FFmpeg, giving out pictures one at a time and mixing the sound into the
 * platform output. Packets are read from one file: sound is decoded at once into a ring, while
 * video packets wait in a queue until a picture is asked for. Reading ahead therefore fills the
 * sound without decoding pictures. The sound stays silent until it is started with a picture time,
 * and its first frames are then lined up with that time. A lock guards the sound ring, which the
 * output reads through its mixing call; the rest of the movie's state has no lock.
 */
#include "media/mpegmovie.h"

#include "media/avlibs.h"
#include "os/audio.h"
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>

namespace {

// Every FFmpeg object here is made after an Open that found the libraries.
const AvLibs& Av() { return *AvLibraries(); }

// One deleter for the FFmpeg types held in Owned. Several free functions take the address of the
// pointer and null it; here that is the parameter's own copy, which is gone right after.
struct Deleter {
    void operator()(AVCodecContext* c) const { Av().avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { Av().av_frame_free(&f); }
    void operator()(AVPacket* p) const { Av().av_packet_free(&p); }
    void operator()(SwsContext* s) const { Av().sws_freeContext(s); }
    void operator()(SwrContext* s) const { Av().swr_free(&s); }
};
template <typename T> using Owned = std::unique_ptr<T, Deleter>;

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own messages would repeat for every damaged packet of a bad
// file; the movie's failures are reported by the lines below instead.
void QuietLibraries()
{
    // The log level belongs to the whole process, not to one movie, so it is set once.
    static std::once_flag once;
    std::call_once(once, [] { Av().av_log_set_level(AV_LOG_QUIET); });
}

// A time stamp of 180000 in a base of 1/90000 is 2.0 seconds.
double Seconds(int64_t ts, AVRational base) { return static_cast<double>(ts) * av_q2d(base); }

// The movie's sound on its way to the output: stereo 16-bit frames at the
// output's rate in a ring of fixed size. Silent until started; the first
// frames are then lined up with the picture time the sound started at.
class MpegSound final : public os::AudioSource {
public:
    // Eight seconds of sound. The ring does not grow; Push drops what does not fit.
    static constexpr size_t kCapacityFrames = static_cast<size_t>(os::kMixRate) * 8;

    MpegSound() : m_ring(kCapacityFrames * 2) {}

    // Appends frames whose first one belongs at stream time `seconds` (NaN:
    // right after what came before). False when some did not fit.
    bool Push(const int16_t* frames, size_t count, double seconds)
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Only the time of the very first push is kept. Later frames simply follow on, whatever
        // time comes with them.
        if (!m_haveFirst) {
            m_haveFirst = true;
            m_firstSeconds = seconds;
        }
        // Frames that align found to be too late are taken off the front. With 1000 still to skip,
        // a push of 1152 frames keeps its last 152.
        const size_t skip = std::min(m_skip, count);
        m_skip -= skip;
        frames += skip * 2;
        count -= skip;
        const size_t room = kCapacityFrames - m_count;
        const size_t n = std::min(count, room);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = (m_read + m_count + i) % kCapacityFrames * 2;
            m_ring[at] = frames[2 * i];
            m_ring[at + 1] = frames[2 * i + 1];
        }
        m_count += n;
        return n == count;
    }

    // m_played restarts with the new start time, because align measures the output's progress from
    // that pair.
    void Start(double pictureSeconds)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_started = true;
        m_startSeconds = pictureSeconds;
        m_played = 0;
    }

    int QueuedMs() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Silence still to be played takes up output time like sound does, so it counts. The cap
        // of twice the capacity holds the result to 16000 ms, well inside an int.
        const uint64_t frames = std::min<uint64_t>(m_count + m_silence, kCapacityFrames * 2);
        return static_cast<int>(frames * 1000 / os::kMixRate);
    }

    void MixInto(int32_t* acc, int frames) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_started)
            return;
        // Lining up has to wait for the first queued frames, whose time it needs. Until then
        // m_played goes on counting, so align knows how much output time has passed.
        if (!m_aligned && m_count > 0)
            align();
        for (int i = 0; i < frames; ++i, acc += 2) {
            if (m_silence > 0) {
                --m_silence;
                continue;
            }
            // An empty ring adds nothing to the mix, and the loop goes on so that acc and the
            // silence count stay in step.
            if (m_count == 0)
                continue;
            acc[0] += m_ring[m_read * 2];
            acc[1] += m_ring[m_read * 2 + 1];
            m_read = (m_read + 1) % kCapacityFrames;
            --m_count;
        }
        // Counts output time, heard or not, and is added last so that align sees only the frames
        // of earlier calls.
        m_played += static_cast<uint64_t>(frames);
    }

private:
    // The frames queued first belong at m_firstSeconds; the output has played
    // m_played frames since m_startSeconds.
    void align()
    {
        m_aligned = true;
        // Sound without a time stamp plays from where it is, with no shift.
        if (!std::isfinite(m_firstSeconds))
            return;
        // Positive when the sound belongs later than now. A first frame at 1.5 s with a start at
        // 1.0 s and 0.2 s already played leaves 0.3 s of silence to put in front.
        const double lead = (m_firstSeconds - m_startSeconds) * os::kMixRate - static_cast<double>(m_played);
        const double limit = static_cast<double>(kCapacityFrames) * 4; // a wild time stamp
        if (lead > 0) {
            m_silence = static_cast<uint64_t>(std::min(lead, limit));
        } else {
            // The sound is late: what is queued goes first, and the part not yet queued is left to
            // Push through m_skip. Being 5000 frames late with 2000 queued drops those and skips
            // 3000 more.
            const auto late = static_cast<size_t>(std::min(-lead, limit));
            const size_t drop = std::min(late, m_count);
            m_read = (m_read + drop) % kCapacityFrames;
            m_count -= drop;
            m_skip = late - drop;
        }
    }

    mutable std::mutex m_lock;
    std::vector<int16_t> m_ring;
    size_t m_read = 0, m_count = 0; // in frames
    size_t m_skip = 0;              // frames of coming pushes that are too late
    uint64_t m_silence = 0, m_played = 0;
    bool m_started = false, m_aligned = false, m_haveFirst = false;
    double m_firstSeconds = NAN, m_startSeconds = 0;
};

} // namespace

// The members allocate through the loaded libraries as soon as an Impl is made, so AvLibraries
// must have succeeded before. They also free themselves, which lets Open return early at any
// point.
struct MpegMovie::Impl {
    std::string path;
    AVFormatContext* format = nullptr;
    Owned<AVCodecContext> video, audio;
    int videoIndex = -1, audioIndex = -1;
    Owned<AVPacket> packet{Av().av_packet_alloc()};
    Owned<AVFrame> picture{Av().av_frame_alloc()}, samples{Av().av_frame_alloc()};
    Owned<SwsContext> scaler;
    AVPixelFormat outFormat = AV_PIX_FMT_RGB565;
    Owned<SwrContext> resampler;
    // The input format the present resampler was made for; configureResampler compares each frame
    // with it.
    int resampleRate = 0, resampleFormat = -1;
    AVChannelLayout resampleLayout{};
    std::vector<int16_t> resampled;
    os::AudioOutput* output = nullptr;
    std::unique_ptr<MpegSound> sound;
    bool soundAdded = false, soundOverflowReported = false;

    // Video packets read ahead of their decoding, while the sound is kept
    // a second ahead of the pictures.
    static constexpr size_t kMaxQueuedPackets = 1024, kMaxQueuedBytes = 32u << 20;
    std::deque<Owned<AVPacket>> videoPackets;
    size_t videoPacketBytes = 0;
    bool readAheadFailed = false; // the end was found (and reported) while reading ahead

    // readEnded stops further reading, videoFlushed means the decoder has been told that no more
    // comes, and endedEarly marks an end forced by the time limit, after which the limit is not
    // tested again.
    bool readEnded = false, videoFlushed = false, endedEarly = false;
    int readErrors = 0, drainErrors = 0;
    // The input's time: of the video packet sent to the decoder last, and of
    // the one sent before the last picture came out.
    bool haveInputClock = false;
    double lastVideoSent = NAN, inputAtLastPicture = 0;
    bool havePictureTime = false;
    // Used to guess the time of a picture without a stamp: the last time plus one frame. 25
    // pictures a second is assumed until Open learns a rate.
    double lastPictureSeconds = 0, frameSeconds = 1.0 / 25;
    int pictures = 0, damaged = 0;

    // The output must let go of the sound before the members are destroyed, or it could still call
    // into it. Closing the input does nothing when Open failed before there was one.
    ~Impl()
    {
        if (soundAdded && output)
            output->RemoveSource(sound.get());
        Av().av_channel_layout_uninit(&resampleLayout);
        Av().avformat_close_input(&format);
    }

    // Every call is counted, but only the first is written to the report, so a bad file cannot
    // flood it.
    void noteDamage(int code)
    {
        if (damaged++ == 0)
            KSReport::warning("MpegMovie::NextPicture: skipping a damaged packet of '%s': %s\n", path.c_str(),
                              ErrorText(code).c_str());
    }

    // Returns an opened decoder that the caller owns, or null with the error reported and stored
    // in result. The limits are set between copying the stream's parameters and opening, so they
    // hold from the first packet.
    Owned<AVCodecContext> openDecoder(const AVCodec* codec, const AVStream* stream, int threads, const char* what,
                                      int* result)
    {
        Owned<AVCodecContext> c(Av().avcodec_alloc_context3(codec));
        int r = c ? Av().avcodec_parameters_to_context(c.get(), stream->codecpar) : AVERROR(ENOMEM);
        if (r >= 0) {
            c->thread_count = threads;
            // Multiplied in 64 bits. The decoder refuses pictures above this many pixels itself,
            // ahead of the check in takePicture.
            c->max_pixels = static_cast<int64_t>(kMaxPictureSide) * kMaxPictureSide;
            c->pkt_timebase = stream->time_base;
            r = Av().avcodec_open2(c.get(), codec, nullptr);
        }
        if (r < 0) {
            KSReport::error("MpegMovie::Open: cannot start the %s decoder of '%s': %s\n", what, path.c_str(),
                            ErrorText(r).c_str());
            *result = r;
            return nullptr;
        }
        return c;
    }

    bool configureResampler(const AVFrame* f)
    {
        AVChannelLayout in{};
        // Some streams give only a channel count; the default layout for that count tells the
        // resampler which channel is which.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            Av().av_channel_layout_default(&in, f->ch_layout.nb_channels);
        else if (Av().av_channel_layout_copy(&in, &f->ch_layout) < 0)
            return false;
        // As long as the format stays the same the resampler is kept, along with the samples it
        // holds between calls.
        if (resampler && f->sample_rate == resampleRate && f->format == resampleFormat &&
            Av().av_channel_layout_compare(&in, &resampleLayout) == 0) {
            Av().av_channel_layout_uninit(&in);
            return true;
        }
        resampler.reset();
        Av().av_channel_layout_uninit(&resampleLayout);
        // The layout is handed over by plain assignment, so `in` must not be uninitialised after
        // this. The old layout was released just above.
        resampleLayout = in;
        resampleRate = f->sample_rate;
        resampleFormat = f->format;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* s = nullptr;
        int r = Av().swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, os::kMixRate, &resampleLayout,
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        // On failure the resampler stays empty, so the next frame tries to build it again.
        if (r >= 0)
            r = Av().swr_init(s);
        if (r < 0) {
            Av().swr_free(&s);
            noteDamage(r);
            return false;
        }
        resampler.reset(s);
        return true;
    }

    void queueSound(const AVFrame* f)
    {
        if (f->nb_samples <= 0 || f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0 || !configureResampler(f))
            return;
        // An upper bound that includes samples still held in the resampler. swr_convert returns
        // the real number, and only that many are pushed.
        const int room = Av().swr_get_out_samples(resampler.get(), f->nb_samples);
        if (room <= 0)
            return;
        resampled.resize(static_cast<size_t>(room) * 2);
        // Interleaved output has a single plane, hence one pointer. The input may have a plane for
        // each channel.
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(resampled.data())};
        const int n = Av().swr_convert(resampler.get(), out, room, const_cast<const uint8_t**>(f->extended_data),
                                  f->nb_samples);
        if (n < 0) {
            noteDamage(n);
            return;
        }
        const double at = f->best_effort_timestamp != AV_NOPTS_VALUE
                              ? Seconds(f->best_effort_timestamp, format->streams[audioIndex]->time_base)
                              : NAN;
        // The ring is full: the frames that did not fit are lost, and this is reported once a
        // movie.
        if (!sound->Push(resampled.data(), static_cast<size_t>(n), at) && !soundOverflowReported) {
            soundOverflowReported = true;
            KSReport::warning("MpegMovie::NextPicture: the sound of '%s' runs more than 8 seconds ahead of its "
                              "pictures; the rest is dropped\n",
                              path.c_str());
        }
    }

    // Sends a sound packet (null: the end) and queues what it decodes to.
    void decodeSound(const AVPacket* p)
    {
        int r = Av().avcodec_send_packet(audio.get(), p);
        if (r < 0 && r != AVERROR_EOF)
            noteDamage(r);
        // Takes out everything the decoder has ready, so that it accepts the next packet. EAGAIN
        // means it wants more input and EOF that it is drained; neither is damage.
        while ((r = Av().avcodec_receive_frame(audio.get(), samples.get())) >= 0) {
            queueSound(samples.get());
            Av().av_frame_unref(samples.get());
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            noteDamage(r);
    }

    double packetSeconds(const AVPacket* p) const
    {
        // The decoding time is preferred because it rises in file order, while display times jump
        // back and forth where pictures are reordered.
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return ts != AV_NOPTS_VALUE ? Seconds(ts, format->streams[p->stream_index]->time_base) : NAN;
    }

    // Whether input of stream time t comes too long after the last picture
    // (reported).
    bool tooLongWithoutPicture(double t)
    {
        // A packet without a time cannot be judged. The first one that has a time starts the
        // count.
        if (!std::isfinite(t) || endedEarly)
            return false;
        if (!haveInputClock) {
            haveInputClock = true;
            inputAtLastPicture = t;
        }
        // Measured in the file's own time, so slow reading or a paused player does not end the
        // movie.
        if (t - inputAtLastPicture <= kMaxSecondsWithoutPicture)
            return false;
        KSReport::error("MpegMovie::NextPicture: '%s' gave no picture for 2 seconds of its input; the movie ends\n",
                        path.c_str());
        endEarly();
        return true;
    }

    // Reads no more: the pictures of what was read are still shown.
    void endEarly() { endedEarly = readEnded = true; }

    // One packet of the input: sound is decoded, video queued. A packet read
    // while the pictures wait for it counts toward the time without a
    // picture. False when the movie must end (reported).
    bool readPacket(bool waitedFor)
    {
        const int r = Av().av_read_frame(format, packet.get());
        if (r == AVERROR_EOF) {
            // The end of the file is not a failure. The sound decoder is drained here, and the
            // video decoder later in NextPicture once the queue is empty.
            readEnded = true;
            if (audio)
                decodeSound(nullptr);
            return true;
        }
        if (r < 0) {
            // The demuxer finds its way past a damaged stretch; a file that
            // keeps failing is given up.
            if (r == AVERROR_INVALIDDATA && ++readErrors <= 16) {
                // Up to 16 such errors in a row are passed over; the 17th, or a different error at
                // any time, ends the movie. A packet that is read resets the count.
                noteDamage(r);
                return true;
            }
            KSReport::error("MpegMovie::NextPicture: reading '%s' failed: %s\n", path.c_str(), ErrorText(r).c_str());
            return false;
        }
        readErrors = 0;
        if (packet->flags & AV_PKT_FLAG_CORRUPT) { // cut short, or failed its check
            noteDamage(AVERROR_INVALIDDATA);
            Av().av_packet_unref(packet.get());
            return true;
        }
        const double t = packetSeconds(packet.get());
        // When the limit is passed this packet is dropped and reading stops, yet the result is
        // true: queued video is still decoded and shown.
        if (waitedFor && tooLongWithoutPicture(t)) {
            Av().av_packet_unref(packet.get());
            return true;
        }
        // While reading ahead the limit is not applied, but the first time found still starts the
        // input clock.
        if (!haveInputClock && std::isfinite(t)) {
            haveInputClock = true;
            inputAtLastPicture = t;
        }
        if (packet->stream_index == videoIndex) {
            Owned<AVPacket> queued(Av().av_packet_alloc());
            if (queued) {
                // Moves the data without copying and leaves the reader's packet blank, so the
                // unref at the end has nothing to release.
                Av().av_packet_move_ref(queued.get(), packet.get());
                videoPacketBytes += static_cast<size_t>(std::max(queued->size, 0));
                videoPackets.push_back(std::move(queued));
            }
        } else if (packet->stream_index == audioIndex && audio) {
            // Without a sound decoder the packet is not decoded; its time has already been counted
            // above.
            decodeSound(packet.get());
        }
        Av().av_packet_unref(packet.get());
        return true;
    }

    // Sends the oldest queued video packet to the decoder. False when the
    // movie must end (reported).
    bool sendVideoPacket()
    {
        // The caller makes sure the queue is not empty.
        Owned<AVPacket> p = std::move(videoPackets.front());
        videoPackets.pop_front();
        // Takes off what readPacket added; the min keeps the unsigned total from wrapping below
        // zero.
        videoPacketBytes -= std::min(videoPacketBytes, static_cast<size_t>(std::max(p->size, 0)));
        const double t = packetSeconds(p.get());
        // The late packet itself is not decoded, but the ones queued behind it will be, since the
        // limit is off from now on.
        if (tooLongWithoutPicture(t))
            return true;
        if (std::isfinite(t))
            lastVideoSent = t;
        // A packet the decoder rejects is counted and passed over; decoding goes on with the next.
        const int r = Av().avcodec_send_packet(video.get(), p.get());
        if (r < 0)
            noteDamage(r);
        return true;
    }

    // The decoded picture into out. False when the movie must end (reported).
    bool takePicture(MpegPicture& out)
    {
        const AVFrame* f = picture.get();
        // The size can change within a stream, so the check in Open does not cover later pictures.
        if (f->width > kMaxPictureSide || f->height > kMaxPictureSide) {
            KSReport::error("MpegMovie::NextPicture: a picture of '%s' is %dx%d, larger than %dx%d; the movie ends\n",
                            path.c_str(), f->width, f->height, kMaxPictureSide, kMaxPictureSide);
            return false;
        }
        // The call takes over the old context and either returns it or frees it and makes another,
        // so it has to be released from its owner first. With an unchanged size and format it is
        // reused.
        scaler.reset(Av().sws_getCachedContext(scaler.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                          f->width, f->height, outFormat, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler) {
            KSReport::error("MpegMovie::NextPicture: cannot convert the pictures of '%s': %s\n", path.c_str(),
                            ErrorText(AVERROR(EINVAL)).c_str());
            return false;
        }
        out.width = f->width;
        out.height = f->height;
        out.pixels.resize(static_cast<size_t>(f->width) * static_cast<size_t>(f->height));
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.pixels.data())};
        // Two bytes a pixel with no padding between rows, which matches the size given to pixels.
        const int dstStride[1] = {f->width * 2};
        Av().sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, dst, dstStride);

        const int64_t ts = f->best_effort_timestamp;
        // Without a stamp the picture follows the last one by a frame: after 4.00 s at 25 a second
        // comes 4.04 s. The very first one gets 0.
        out.seconds = ts != AV_NOPTS_VALUE ? Seconds(ts, format->streams[videoIndex]->time_base)
                      : havePictureTime    ? lastPictureSeconds + frameSeconds
                                           : 0;
        havePictureTime = true;
        lastPictureSeconds = out.seconds;
        // Restarts the count of input time without a picture from the packet sent last, not from
        // the picture's own time.
        if (std::isfinite(lastVideoSent))
            inputAtLastPicture = lastVideoSent;
        ++pictures;
        return true;
    }
};

MpegMovie::MpegMovie(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs its destructor.
MpegMovie::~MpegMovie() = default;

// Returns null on failure, with the error reported and, if result is given, stored there; on
// success result is 0.
std::unique_ptr<MpegMovie> MpegMovie::Open(const char* path, bool use565, os::AudioOutput* audio, int* result)
{
    int ignored = 0;
    int& code = result ? *result : ignored;
    code = 0;
    std::string missing;
    // Comes first: without the libraries no other call here can be made, not even the one that
    // makes an Impl.
    if (!AvLibraries(&missing)) {
        KSReport::error("MpegMovie::Open: FFmpeg's libraries cannot be loaded (%s); '%s' is not played\n",
                        missing.c_str(), path ? path : "");
        code = AVERROR(ENOSYS);
        return nullptr;
    }
    QuietLibraries();
    auto s = std::make_unique<Impl>();
    s->path = path ? path : "";
    s->outFormat = use565 ? AV_PIX_FMT_RGB565 : AV_PIX_FMT_RGB555;

    // Only the MPEG demuxers read the file, and only as a file.
    AVDictionary* options = nullptr;
    Av().av_dict_set(&options, "format_whitelist", "mpeg,mpegvideo", 0);
    Av().av_dict_set(&options, "protocol_whitelist", "file", 0);
    int r = Av().avformat_open_input(&s->format, s->path.c_str(), nullptr, &options);
    Av().av_dict_free(&options);
    if (r < 0) {
        KSReport::error("MpegMovie::Open: cannot open '%s': %s\n", s->path.c_str(), ErrorText(r).c_str());
        code = r;
        return nullptr;
    }
    // MPEG files carry no list of their streams at the front, so FFmpeg reads some packets to find
    // them and their formats.
    if ((r = Av().avformat_find_stream_info(s->format, nullptr)) < 0) {
        KSReport::error("MpegMovie::Open: cannot read the streams of '%s': %s\n", s->path.c_str(),
                        ErrorText(r).c_str());
        code = r;
        return nullptr;
    }

    const AVCodec* videoCodec = nullptr;
    r = Av().av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
    if (r < 0) {
        if (r == AVERROR_DECODER_NOT_FOUND)
            KSReport::error("MpegMovie::Open: no decoder for the video of '%s': %s\n", s->path.c_str(),
                            ErrorText(r).c_str());
        else
            KSReport::error("MpegMovie::Open: '%s' has no video stream: %s\n", s->path.c_str(), ErrorText(r).c_str());
        code = r;
        return nullptr;
    }
    s->videoIndex = r;
    const AVStream* videoStream = s->format->streams[s->videoIndex];
    const int width = videoStream->codecpar->width, height = videoStream->codecpar->height;
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        KSReport::error("MpegMovie::Open: the picture of '%s' is %dx%d, larger than %dx%d\n", s->path.c_str(), width,
                        height, kMaxPictureSide, kMaxPictureSide);
        code = AVERROR_INVALIDDATA;
        return nullptr;
    }
    if (!(s->video = s->openDecoder(videoCodec, videoStream, kVideoThreads, "video", &code)))
        return nullptr;
    const AVRational rate = Av().av_guess_frame_rate(s->format, s->format->streams[s->videoIndex], nullptr);
    // A rate of 25/1 becomes 0.04 s. The clamp keeps odd rates from giving steps near zero or of
    // many seconds.
    if (rate.num > 0 && rate.den > 0)
        s->frameSeconds = std::clamp(av_q2d(av_inv_q(rate)), 0.001, 1.0);

    // The sound stream is read (its time counts) even when nothing will be heard.
    const AVCodec* soundCodec = nullptr;
    r = Av().av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->videoIndex, &soundCodec, 0);
    // Asked again without wanting a decoder, so the stream is found even if none exists for it.
    // That matters only when the sound is to be heard, and is then an error below.
    if (r >= 0 || r == AVERROR_DECODER_NOT_FOUND)
        s->audioIndex = Av().av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->videoIndex, nullptr, 0);
    if (s->audioIndex >= 0 && audio && audio->Audible()) {
        if (!soundCodec) {
            KSReport::error("MpegMovie::Open: no decoder for the sound of '%s': %s\n", s->path.c_str(),
                            ErrorText(r).c_str());
            code = r;
            return nullptr;
        }
        if (!(s->audio = s->openDecoder(soundCodec, s->format->streams[s->audioIndex], 1, "sound", &code)))
            return nullptr;
        // From here on sound is set, and with it HasSound and ReadAhead take effect. The output
        // does not see the source until StartSound.
        s->output = audio;
        s->sound = std::make_unique<MpegSound>();
    }
    // The demuxer drops the packets of every other stream.
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        if (static_cast<int>(i) != s->videoIndex && static_cast<int>(i) != s->audioIndex)
            s->format->streams[i]->discard = AVDISCARD_ALL;
    return std::unique_ptr<MpegMovie>(new MpegMovie(std::move(s)));
}

// Goes round until the decoder gives a picture or the movie ends. Each round asks the decoder
// first, and only when it has nothing takes the next input: a queued packet, then the flush, then
// the file. Queued packets go first because they were read earlier.
MpegMovie::Next MpegMovie::NextPicture(MpegPicture& out)
{
    Impl& s = *m;
    for (;;) {
        const int r = Av().avcodec_receive_frame(s.video.get(), s.picture.get());
        if (r >= 0) {
            if (s.picture->width <= 0 || s.picture->height <= 0) {
                Av().av_frame_unref(s.picture.get());
                continue;
            }
            const bool ok = s.takePicture(out);
            Av().av_frame_unref(s.picture.get());
            return ok ? Next::Picture : Next::Failed;
        }
        // After the flush the decoder hands out what it held, then ends.
        if (r == AVERROR_EOF || (s.videoFlushed && (r == AVERROR(EAGAIN) || ++s.drainErrors > 16))) {
            // An end forced by the time limit has already been reported, so it is not reported a
            // second time.
            if (s.pictures == 0 && !s.endedEarly)
                KSReport::error("MpegMovie::NextPicture: '%s' ended before its first picture\n", s.path.c_str());
            return Next::End;
        }
        if (r != AVERROR(EAGAIN))
            s.noteDamage(r);
        // A failure met while reading ahead comes out here, once the decoder needs more input, and
        // not in ReadAhead itself.
        if (s.readAheadFailed)
            return Next::Failed;
        if (!s.videoPackets.empty()) {
            if (!s.sendVideoPacket())
                return Next::Failed;
            continue;
        }
        // The queue is empty and nothing more will be read: a null packet, sent once, makes the
        // decoder give out the pictures it still holds.
        if (s.readEnded) {
            if (!s.videoFlushed)
                Av().avcodec_send_packet(s.video.get(), nullptr);
            s.videoFlushed = true;
            continue;
        }
        if (!s.readPacket(true))
            return Next::Failed;
    }
}

// Reads until soundMs of sound is queued, the file ends or fails, or the video queue reaches its
// limit in packets or bytes. The limits matter for files with little or no sound, which would
// otherwise be read in whole. Does nothing when the movie has no sound to play.
void MpegMovie::ReadAhead(int soundMs)
{
    Impl& s = *m;
    if (!s.sound)
        return;
    while (!s.readEnded && !s.readAheadFailed && s.sound->QueuedMs() < soundMs &&
           s.videoPackets.size() < Impl::kMaxQueuedPackets && s.videoPacketBytes < Impl::kMaxQueuedBytes)
        if (!s.readPacket(false))
            s.readAheadFailed = true;
}

// Sets the start time before the output gets the source, so the first mixing call can already line
// up the sound. The source is added once, even if this is called again.
void MpegMovie::StartSound(double pictureSeconds)
{
    if (!m->sound)
        return;
    m->sound->Start(pictureSeconds);
    if (!m->soundAdded) {
        m->soundAdded = true;
        m->output->AddSource(m->sound.get());
    }
}

// Stays 0 until StartSound, although ReadAhead may have queued sound by then.
int MpegMovie::SoundQueuedMs() const { return m->sound && m->soundAdded ? m->sound->QueuedMs() : 0; }
bool MpegMovie::HasSound() const { return m->sound != nullptr; }
int MpegMovie::Pictures() const { return m->pictures; }
// Counts read, decode and resampling errors of both streams together, not only packets.
int MpegMovie::DamagedPackets() const { return m->damaged; }
