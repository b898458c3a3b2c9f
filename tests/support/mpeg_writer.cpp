/*
 * Builds a complete MPEG system stream in memory. MpegMovieBytes opens a Muxer, adds an encoder
 * and a stream for each kind of content the spec asks for, writes the header, feeds pictures and
 * sound to the encoders in time order, flushes both and takes the bytes after the trailer. That
 * order is fixed: streams must exist before the header, and packets go between header and trailer.
 * Muxer owns the output context and its memory buffer, while the encoders stay with the caller and
 * are lent to it. A step that reports failure ends the build with no bytes.
 */
#include "support/mpeg_writer.h"

#include "support/av_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace kstest {

namespace {

using av::ErrorText;
using av::Owned;

class Muxer {
public:
    // Cleans up from whatever stage was reached. After finish() pb is null, so the buffer isn't
    // closed twice; before that, closing it is how its memory is handed back to be freed.
    // avformat_free_context doesn't close pb, so the buffer goes first.
    ~Muxer()
    {
        if (m_out) {
            if (m_out->pb) {
                uint8_t* buffer = nullptr;
                avio_close_dyn_buf(m_out->pb, &buffer);
                av_free(buffer);
            }
            avformat_free_context(m_out);
        }
    }

    // Returns false so that a caller can write "r >= 0 || fail(...)": success skips the call,
    // failure records the text and becomes the result.
    bool fail(const std::string& step, int code)
    {
        m_error = step + ": " + ErrorText(code);
        return false;
    }

    bool open()
    {
        int r = avformat_alloc_output_context2(&m_out, nullptr, "mpeg", nullptr);
        // A null context without a negative code has no error of its own to report, so the
        // muxer-not-found code stands in.
        if (r < 0 || !m_out)
            return fail("the MPEG-1 multiplexer", r < 0 ? r : AVERROR_MUXER_NOT_FOUND);
        r = avio_open_dyn_buf(&m_out->pb);
        return r >= 0 || fail("the output buffer", r);
    }

    // The encoder must already be open, since the parameters copied here include what opening
    // fills in. The stream returned belongs to m_out; null means it could not be made.
    AVStream* addStream(AVCodecContext* encoder)
    {
        AVStream* s = avformat_new_stream(m_out, nullptr);
        if (!s)
            return nullptr;
        avcodec_parameters_from_context(s->codecpar, encoder);
        // Only a hint: avformat_write_header may choose another time base, which is why encode()
        // rescales each packet.
        s->time_base = encoder->time_base;
        // The multiplexer sizes its buffers by the decoder buffer the stream asks for.
        if (auto* cpb = reinterpret_cast<AVCPBProperties*>(
                av_stream_new_side_data(s, AV_PKT_DATA_CPB_PROPERTIES, sizeof(AVCPBProperties)))) {
            *cpb = AVCPBProperties{};
            // Counted in bits: 230 KiB is 1884160 bits.
            cpb->buffer_size = 230 * 1024 * 8;
        }
        return s;
    }

    bool writeHeader()
    {
        const int r = avformat_write_header(m_out, nullptr);
        return r >= 0 || fail("the stream header", r);
    }

    // Sends frame (null: flush) to the encoder and writes its packets.
    bool encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame)
    {
        // Each send is followed by reading packets until the encoder has no more, so its output
        // queue is empty before the next frame. A null frame starts draining, after which the loop
        // ends with AVERROR_EOF instead of EAGAIN.
        int r = avcodec_send_frame(encoder, frame);
        if (r < 0)
            return fail("encoding", r);
        Owned<AVPacket> packet(av_packet_alloc());
        for (;;) {
            r = avcodec_receive_packet(encoder, packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail("encoding", r);
            // Converts from encoder ticks to stream ticks. At 25 pictures a second, pts 1 becomes
            // 3600 if the stream counts in 1/90000 s.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so the same AVPacket
            // serves the next round.
            r = av_interleaved_write_frame(m_out, packet.get());
            if (r < 0)
                return fail("writing a packet", r);
        }
    }

    // The trailer comes first because it writes out packets still held for interleaving. If it
    // fails, pb is left for the destructor to close.
    std::vector<uint8_t> finish()
    {
        const int r = av_write_trailer(m_out);
        if (r < 0) {
            fail("the stream trailer", r);
            return {};
        }
        uint8_t* buffer = nullptr;
        const int size = avio_close_dyn_buf(m_out->pb, &buffer);
        // Closing has freed the I/O context, so the pointer must not reach the destructor.
        m_out->pb = nullptr;
        std::vector<uint8_t> bytes(buffer, buffer + std::max(size, 0));
        av_free(buffer);
        return bytes;
    }

    AVFormatContext* context() const { return m_out; }
    const std::string& error() const { return m_error; }

private:
    AVFormatContext* m_out = nullptr;
    std::string m_error;
};

// Returns an opened encoder, or null with the reason in *error. A videoVersion other than 2
// selects MPEG-1.
Owned<AVCodecContext> VideoEncoder(const MpegMovieSpec& spec, int globalHeader, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(spec.videoVersion == 2 ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
    Owned<AVCodecContext> c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c) {
        *error = "no MPEG video encoder";
        return nullptr;
    }
    c->width = spec.width;
    c->height = spec.height;
    // One tick is one picture, so a frame's pts is simply its number.
    c->time_base = AVRational{1, spec.framesPerSecond};
    c->framerate = AVRational{spec.framesPerSecond, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = spec.keyFrameInterval;
    // Without B-frames, packets leave the encoder in display order.
    c->max_b_frames = 0;
    // The flag selects a constant quantiser, taken from global_quality in lambda units.
    // FF_QP2LAMBDA is 118, so quantiser 2 gives 236; 0 is clamped to 1 and 40 to 31.
    c->flags |= AV_CODEC_FLAG_QSCALE | globalHeader;
    c->global_quality = FF_QP2LAMBDA * std::clamp(spec.quantiser, 1, 31);
    c->bit_rate = 4000000;
    c->thread_count = 1;
    const int r = avcodec_open2(c.get(), codec, nullptr);
    if (r < 0) {
        *error = "the MPEG video encoder: " + ErrorText(r);
        return nullptr;
    }
    return c;
}

// Opening also sets frame_size, which MpegMovieBytes needs to cut the samples. A sample rate that
// layer II doesn't support is reported here, by avcodec_open2.
Owned<AVCodecContext> SoundEncoder(const MpegMovieSpec& spec, int globalHeader, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    Owned<AVCodecContext> c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c) {
        *error = "no MPEG-1 layer II encoder";
        return nullptr;
    }
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = spec.sampleRate;
    c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    c->bit_rate = 96000;
    // One tick is one sample, so a sound frame's pts is the index of its first sample.
    c->time_base = AVRational{1, spec.sampleRate};
    c->flags |= globalHeader;
    const int r = avcodec_open2(c.get(), codec, nullptr);
    if (r < 0) {
        *error = "the MPEG-1 layer II encoder: " + ErrorText(r);
        return nullptr;
    }
    return c;
}

} // namespace

// The sample count is rounded down, and a negative duration gives none. At 441 Hz and 44100
// samples a second a period is 100 samples, so sample 25 is the peak, 12000 by default. A level
// above 32767 would not fit the sample type.
std::vector<int16_t> ToneSamples(double hz, double seconds, int sampleRate, int level)
{
    std::vector<int16_t> out(static_cast<size_t>(std::max(0.0, seconds * sampleRate)));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(level * std::sin(2 * std::numbers::pi * hz * double(i) / sampleRate)));
    return out;
}

std::vector<uint8_t> MpegMovieBytes(const MpegMovieSpec& spec, std::string* error)
{
    std::string localError;
    // Lets every failure path write its reason without testing for a null error. It is cleared
    // because the why.empty() checks below use it to tell whether an encoder has already given a
    // reason.
    std::string& why = error ? *error : localError;
    why.clear();
    Muxer mux;
    if (!mux.open()) {
        why = mux.error();
        return {};
    }
    // Has to be known before the encoders are opened: a container with this flag wants the codec
    // headers in the stream parameters, not in the packets.
    const int globalHeader = (mux.context()->oformat->flags & AVFMT_GLOBALHEADER) ? AV_CODEC_FLAG_GLOBAL_HEADER : 0;

    Owned<AVCodecContext> video, sound;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    if (spec.frames > 0) {
        video = VideoEncoder(spec, globalHeader, &why);
        videoStream = video ? mux.addStream(video.get()) : nullptr;
        if (!videoStream) {
            if (why.empty())
                why = "the video stream";
            return {};
        }
    }
    if (!spec.sound.empty()) {
        sound = SoundEncoder(spec, globalHeader, &why);
        soundStream = sound ? mux.addStream(sound.get()) : nullptr;
        if (!soundStream) {
            if (why.empty())
                why = "the sound stream";
            return {};
        }
    }
    if (!mux.writeHeader()) {
        why = mux.error();
        return {};
    }

    Owned<AVFrame> picture(av_frame_alloc());
    Owned<SwsContext> toYuv;
    std::vector<uint8_t> rgb;
    if (video) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = spec.width;
        picture->height = spec.height;
        if (av_frame_get_buffer(picture.get(), 0) < 0) {
            why = "a picture buffer";
            return {};
        }
        // Source and target sizes are equal, so this converts only the pixel format.
        toYuv.reset(sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                   AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        rgb.assign(static_cast<size_t>(spec.width) * spec.height * 3, 0);
    }
    Owned<AVFrame> samples(av_frame_alloc());
    const int samplesPerFrame = sound ? sound->frame_size : 0;
    if (sound) {
        samples->format = AV_SAMPLE_FMT_S16;
        samples->nb_samples = samplesPerFrame;
        samples->sample_rate = spec.sampleRate;
        samples->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        if (av_frame_get_buffer(samples.get(), 0) < 0) {
            why = "a sound buffer";
            return {};
        }
    }

    // Pictures and sound frames in time order.
    int frame = 0;
    size_t sample = 0;
    const size_t soundEnd = sound ? spec.sound.size() : 0;
    while ((video && frame < spec.frames) || sample < soundEnd) {
        // 1e30 marks a source that has run out, so the other one wins. Equal times go to the
        // picture. At 25 pictures a second with 1152-sample frames at 44100 Hz, sound frames start
        // at 0, 0.026 and 0.052 s, giving picture 0, sound 0, sound 1, picture 1, sound 2.
        const double pictureTime = video && frame < spec.frames ? double(frame) / spec.framesPerSecond : 1e30;
        const double soundTime = sample < soundEnd ? double(sample) / spec.sampleRate : 1e30;
        bool ok;
        if (pictureTime <= soundTime) {
            // A painter that covers only part of the picture must not inherit the previous one.
            std::fill(rgb.begin(), rgb.end(), 0);
            if (spec.paint)
                spec.paint(frame, rgb.data(), spec.width * 3);
            // The encoder may still hold a reference to the last frame's buffer; this switches to
            // a private copy before it is overwritten.
            av_frame_make_writable(picture.get());
            const uint8_t* src[1] = {rgb.data()};
            const int srcStride[1] = {spec.width * 3};
            sws_scale(toYuv.get(), src, srcStride, 0, spec.height, picture->data, picture->linesize);
            picture->pts = frame++;
            ok = mux.encode(video.get(), videoStream, picture.get());
        } else {
            av_frame_make_writable(samples.get());
            auto* out = reinterpret_cast<int16_t*>(samples->data[0]);
            // The last frame is filled up with silence, and sample then runs past soundEnd. With
            // 44100 samples and 1152 a frame, frame 39 ends at 44928, its last 828 samples zero.
            for (int i = 0; i < samplesPerFrame; ++i, ++sample)
                out[i] = sample < soundEnd ? spec.sound[sample] : 0;
            // sample already points past this frame, so the frame size is taken off again: the
            // first frame gets 0.
            samples->pts = static_cast<int64_t>(sample) - samplesPerFrame;
            ok = mux.encode(sound.get(), soundStream, samples.get());
        }
        if (!ok) {
            why = mux.error();
            return {};
        }
    }
    // Frames the encoders still hold must reach the multiplexer before the trailer.
    if ((video && !mux.encode(video.get(), videoStream, nullptr)) ||
        (sound && !mux.encode(sound.get(), soundStream, nullptr))) {
        why = mux.error();
        return {};
    }
    std::vector<uint8_t> bytes = mux.finish();
    if (bytes.empty())
        why = mux.error();
    return bytes;
}

} // namespace kstest
