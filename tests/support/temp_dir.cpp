/*
 * Gives a test its own directory and moves whole files to and from byte vectors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kstest {

TempDir::TempDir()
{
    // mkdtemp() writes the chosen name over the six X's, so it needs a writable string, and m_path
    // can be set only after it.
    std::string templ = (std::filesystem::temp_directory_path() / "kstest-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

TempDir::~TempDir()
{
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::filesystem::path p = m_path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}

std::string TempDir::write(const std::string& name, const std::string& text) const
{
    return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // One read of the whole file: a byte at a time through a stream buffer
    // takes seconds for a program's file in the sanitizer build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    // The file was opened at its end, so the position is its size.
    const std::streamoff size = in.tellg();
    // An empty file gives the same result as one that cannot be opened.
    if (size <= 0)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // Drops the zero bytes left over if the read came up short.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

} // namespace kstest
