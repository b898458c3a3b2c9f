#pragma once
// The demo install's intro movie "music/intro.mpg": a few seconds of MPEG-1
// video drawn here, a sun rising over hills, with a tone chord as its sound,
// encoded through libavcodec.
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// The movie's bytes; empty, with *error set, when it cannot be encoded.
std::vector<uint8_t> IntroMovieBytes(std::string* error);

// Writes bytes as "music/<name>" into the install directory and adds that
// name to *written; false, with *error set, on failure.
bool WriteMusicFile(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                    std::vector<std::string>* written, std::string* error);

// Writes it as "music/intro.mpg" into the install directory and adds that
// name to *written; false, with *error set, on failure.
bool WriteIntroMovie(const std::string& dir, std::vector<std::string>* written, std::string* error);

} // namespace demo
