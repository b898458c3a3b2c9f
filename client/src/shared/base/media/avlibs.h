#pragma once
// FFmpeg's libraries, loaded when the first movie opens rather than with the
// program: the functions the movie player calls, found in libavutil,
// libswresample, libswscale, libavcodec and libavformat of the major versions
// the program was built with. The program itself links none of them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <vector>

// Each function with the library (an index into AvLibs::kLibraries) it comes from.
#define KS_AV_FUNCTIONS(X)                                                                                            \
    X(0, av_log_set_level)                                                                                             \
    X(0, av_strerror)                                                                                                  \
    X(0, av_dict_set)                                                                                                  \
    X(0, av_dict_free)                                                                                                 \
    X(0, av_frame_alloc)                                                                                               \
    X(0, av_frame_free)                                                                                                \
    X(0, av_frame_unref)                                                                                               \
    X(0, av_channel_layout_default)                                                                                    \
    X(0, av_channel_layout_copy)                                                                                       \
    X(0, av_channel_layout_compare)                                                                                    \
    X(0, av_channel_layout_uninit)                                                                                     \
    X(1, swr_alloc_set_opts2)                                                                                          \
    X(1, swr_init)                                                                                                     \
    X(1, swr_free)                                                                                                     \
    X(1, swr_get_out_samples)                                                                                          \
    X(1, swr_convert)                                                                                                  \
    X(2, sws_getCachedContext)                                                                                         \
    X(2, sws_freeContext)                                                                                              \
    X(2, sws_scale)                                                                                                    \
    X(3, av_packet_alloc)                                                                                              \
    X(3, av_packet_free)                                                                                               \
    X(3, av_packet_unref)                                                                                              \
    X(3, av_packet_move_ref)                                                                                           \
    X(3, avcodec_alloc_context3)                                                                                       \
    X(3, avcodec_free_context)                                                                                         \
    X(3, avcodec_parameters_to_context)                                                                                \
    X(3, avcodec_open2)                                                                                                \
    X(3, avcodec_send_packet)                                                                                          \
    X(3, avcodec_receive_frame)                                                                                        \
    X(4, avformat_open_input)                                                                                          \
    X(4, avformat_find_stream_info)                                                                                    \
    X(4, avformat_close_input)                                                                                         \
    X(4, av_find_best_stream)                                                                                          \
    X(4, av_read_frame)                                                                                                \
    X(4, av_guess_frame_rate)

struct AvLibs {
    // The file names, in load order (each needs the ones before it).
    static const std::vector<std::string>& kLibraries();

#define KS_AV_POINTER(lib, name) decltype(&::name) name = nullptr;
    KS_AV_FUNCTIONS(KS_AV_POINTER)
#undef KS_AV_POINTER
};

// The libraries, loaded on the first call and kept to the end; null when one
// of them or one of their functions is missing, with *error (when given)
// saying which. Later calls give the first call's result.
const AvLibs* AvLibraries(std::string* error = nullptr);

// Loads the functions from the given files (in AvLibs::kLibraries' order);
// null and the loader's message in *error when something is missing. The
// libraries stay loaded.
std::unique_ptr<AvLibs> LoadAvLibs(const std::vector<std::string>& files, std::string* error);
