/*
 * Opens the FFmpeg shared libraries with dlopen and copies the address of each listed function
 * into an AvLibs table. AvLibraries does this once for the whole process and hands out one table,
 * going through LoadAvLibs, which can also be given other file names. Nothing is ever closed with
 * dlclose, so the pointers stay valid until the program ends.
 */
#include "media/avlibs.h"

extern "C" {
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include <mutex>

namespace {

std::string SoName(const char* base, int major) { return std::string(base) + ".so." + std::to_string(major); }

} // namespace

const std::vector<std::string>& AvLibs::kLibraries()
{
    static const std::vector<std::string> names = {
        SoName("libavutil", LIBAVUTIL_VERSION_MAJOR),     SoName("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
        SoName("libswscale", LIBSWSCALE_VERSION_MAJOR),   SoName("libavcodec", LIBAVCODEC_VERSION_MAJOR),
        SoName("libavformat", LIBAVFORMAT_VERSION_MAJOR),
    };
    return names;
}

std::unique_ptr<AvLibs> LoadAvLibs(const std::vector<std::string>& files, std::string* error)
{
    std::string ignored;
    std::string& why = error ? *error : ignored;
    // The macro below indexes handles and files with library numbers 0 to 4, so the count must
    // match before anything is opened.
    if (files.size() != AvLibs::kLibraries().size())
        return why = "the movie libraries are not all named", nullptr;
    std::vector<void*> handles;
    for (const std::string& file : files) {
        // RTLD_NOW makes an unresolved symbol fail here, not later in the middle of a movie.
        void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* text = ::dlerror();
            return why = text ? text : file + ": cannot be loaded", nullptr;
        }
        handles.push_back(h);
    }
    auto libs = std::make_unique<AvLibs>();
#define KS_AV_LOAD(lib, name)                                                                                         \
    libs->name = reinterpret_cast<decltype(&::name)>(::dlsym(handles[lib], #name));                                   \
    if (!libs->name)                                                                                                   \
        return why = files[lib] + ": no function " #name, nullptr;
    KS_AV_FUNCTIONS(KS_AV_LOAD)
#undef KS_AV_LOAD
    return libs;
}

const AvLibs* AvLibraries(std::string* error)
{
    static std::once_flag once;
    static std::unique_ptr<AvLibs> libs;
    static std::string why;
    // A failure is kept as well: later calls do not try again and get the stored message.
    std::call_once(once, [] { libs = LoadAvLibs(AvLibs::kLibraries(), &why); });
    if (!libs && error)
        *error = why;
    return libs.get();
}
