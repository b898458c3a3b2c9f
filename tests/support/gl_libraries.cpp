/*
 * Walks the loaded shared objects and reopens the OpenGL ones with RTLD_NOLOAD, which loads
 * nothing new, and RTLD_NODELETE, which keeps them past a later dlclose.
 */
#include "support/gl_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace kstest {

void KeepOpenGlLoaded()
{
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string::npos || name.find("libGL") != std::string::npos)
                ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace kstest
