#pragma once
// A fresh temporary directory, removed with everything in it on destruction.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kstest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

    // Writes bytes to a file below the directory (creating subdirectories).
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);

} // namespace kstest
