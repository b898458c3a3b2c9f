#pragma once
// The demo install's first intro movie "music/intro.wve", in the client's own
// movie format: two seconds of a title band sweeping over a dusk sky, with a
// soft chord, drawn and encoded here.
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// The movie's bytes.
std::vector<uint8_t> IntroWveBytes();

// Writes it as "music/intro.wve" into the install directory and adds that
// name to *written; false, with *error set, on failure.
bool WriteIntroWve(const std::string& dir, std::vector<std::string>* written, std::string* error);

} // namespace demo
