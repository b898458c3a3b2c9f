// FFmpeg's libraries as the movie player loads them: every function from the
// versions the program was built with, a clear reason when one is missing,
// and none of them among the libraries the program's start loads.
#include "media/avlibs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(AvLibsTest, TheBuiltVersionsGiveEveryFunction)
{
    std::string why;
    const AvLibs* libs = AvLibraries(&why);
    ASSERT_NE(libs, nullptr) << why;
// The list macro applies this check to each function it names, so a function added to the list is
// tested here without a change. The name in the message tells which pointer is null.
#define KS_AV_CHECK(lib, name) EXPECT_NE(libs->name, nullptr) << #name;
    KS_AV_FUNCTIONS(KS_AV_CHECK)
#undef KS_AV_CHECK
    EXPECT_EQ(AvLibraries(), libs); // loaded once
}

TEST(AvLibsTest, AMissingLibraryIsNamedAndNothingIsGiven)
{
    struct Case {
        size_t replaced;
        const char* file;
    };
    for (const Case c : {Case{0, "libavutil.so.1"}, Case{4, "libavformat-missing.so"}}) {
        std::vector<std::string> files = AvLibs::kLibraries();
        // One library is replaced at a time, at the front or further back in the list, so a
        // failure after others have loaded is covered too.
        files[c.replaced] = c.file;
        std::string why;
        EXPECT_EQ(LoadAvLibs(files, &why), nullptr) << c.file;
        EXPECT_NE(why.find(c.file), std::string::npos) << why;
    }
    std::string why;
    // A list with too few libraries must fail with a reason as well.
    EXPECT_EQ(LoadAvLibs({"libavutil.so.57"}, &why), nullptr);
    EXPECT_FALSE(why.empty());
}

// The DT_NEEDED names of a 64-bit ELF file.
std::vector<std::string> NeededLibraries(const std::string& path)
{
    const std::vector<uint8_t> bytes = kstest::ReadFileBytes(path);
    std::vector<std::string> names;
    // A file that is too short or of another class gives an empty list, which the caller's
    // ASSERT_FALSE turns into a failure.
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    if (eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_shoff + uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr) > bytes.size())
        return names;
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNAMIC || sh[i].sh_link >= eh->e_shnum)
            continue;
        // The dynamic section's sh_link is the index of the string table that holds its names.
        const Elf64_Shdr& strtab = sh[sh[i].sh_link];
        if (sh[i].sh_offset + sh[i].sh_size > bytes.size() || strtab.sh_offset + strtab.sh_size > bytes.size())
            return names;
        const auto* dyn = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + sh[i].sh_offset);
        // DT_NULL ends the entries even when the section has room for more. The value of a
        // DT_NEEDED entry is an offset into the string table.
        for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Dyn) && dyn[k].d_tag != DT_NULL; ++k)
            if (dyn[k].d_tag == DT_NEEDED && dyn[k].d_un.d_val < strtab.sh_size)
                names.emplace_back(reinterpret_cast<const char*>(bytes.data()) + strtab.sh_offset + dyn[k].d_un.d_val);
    }
    return names;
}

TEST(AvLibsTest, TheProgramLinksNoneOfThem)
{
    const std::vector<std::string> needed = NeededLibraries(KS_BINARY_DIR "/kestrava");
    ASSERT_FALSE(needed.empty()) << "no libraries read from the program's file";
    for (const std::string& lib : AvLibs::kLibraries())
        for (const std::string& n : needed)
            EXPECT_NE(n, lib);
    // Catches a library of another version too, which the comparison with the exact names would
    // miss.
    for (const std::string& n : needed)
        EXPECT_EQ(n.find("libav"), std::string::npos) << n;
}

} // namespace
