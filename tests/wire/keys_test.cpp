/*
 * Checks that key file text is turned into the full set of protocol key values, and that bad text
 * is refused with the directive named. Generated keys are written out as text, altered line by
 * line with the two string helpers, and then parsed or loaded and compared with the originals.
 * Loading fills state shared through static methods of ProtocolKeys, while Parse writes to the
 * caller's object, so the fixture unloads the shared keys after each test.
 */
#include "wire/keys.h"

#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class KeysTest : public ::testing::Test {
protected:
    void TearDown() override { ProtocolKeys::Unload(); }
};

bool SameKeys(const ProtocolKeyValues& a, const ProtocolKeyValues& b)
{
    // The comparison is bytewise over the whole struct, so padding bytes, if the struct had any,
    // would count as a difference too.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    // A missing search text fails the test but does not stop it; the text then comes back
    // unchanged. Only the first occurrence is replaced.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The line of a directive, without its line end.
std::string LineOf(const std::string& text, const std::string& name)
{
    // The equals sign keeps BlowfishKey1 from matching the line of BlowfishKey10. The name must be
    // present, because substr throws when find returned npos.
    size_t at = text.find(name + "=");
    size_t end = text.find('\n', at);
    return text.substr(at, end - at);
}

TEST_F(KeysTest, GeneratedFileLoadsAllValues)
{
    const ProtocolKeyValues keys = kstest::MakeTestKeys(7);
    kstest::TempDir dir;
    const std::string path = dir.write("keys.cfg", kstest::KeyFileText(keys));
    ASSERT_TRUE(ProtocolKeys::LoadFile(path.c_str()));
    ASSERT_TRUE(ProtocolKeys::Loaded());
    EXPECT_TRUE(SameKeys(*ProtocolKeys::Get(), keys));
    // Schedules are numbered 0 to 24, so 25 is the first index that yields null.
    EXPECT_NE(ProtocolKeys::BlowfishSchedule(0), nullptr);
    EXPECT_NE(ProtocolKeys::BlowfishSchedule(24), nullptr);
    EXPECT_EQ(ProtocolKeys::BlowfishSchedule(25), nullptr);
}

TEST_F(KeysTest, ReadsTheConfigurationLineForms)
{
    const ProtocolKeyValues keys = kstest::MakeTestKeys(3);
    std::string text = kstest::KeyFileText(keys);
    // Names without regard to case, each separator, CR LF and LF CR line
    // ends, blanks after commas, unknown names ignored.
    std::string login = LineOf(text, "LoginKey");
    std::string relaxed = "loginkey ";
    // Position 9 is the first character after "LoginKey=", so the values are copied with a blank
    // added after each comma.
    for (char ch : login.substr(9)) {
        relaxed += ch;
        if (ch == ',')
            relaxed += ' ';
    }
    text = Replace(text, login + "\n", relaxed + "\r\n");
    const std::string mask = LineOf(text, "LoginMask");
    text = Replace(text, mask + "\n", "LOGINMASK\t" + mask.substr(10) + "\n\r");
    // The index 99 has no key slot, so the line counts as an unknown name and its short value is
    // not checked.
    text = "SomethingElse=1\n\n" + text + "BlowfishKey99=0x00\n";
    ProtocolKeyValues parsed;
    std::string why;
    ASSERT_TRUE(ProtocolKeys::Parse(text, &parsed, &why)) << why;
    EXPECT_TRUE(SameKeys(parsed, keys));
}

TEST_F(KeysTest, MalformedFilesAreRefusedWithTheDirectiveNamed)
{
    const std::string good = kstest::KeyFileText(kstest::MakeTestKeys(5));
    const std::string key3 = LineOf(good, "BlowfishKey3");
    const std::string ivb12 = LineOf(good, "BlowfishIVB12");
    const std::string login = LineOf(good, "LoginKey");
    const std::string mask = LineOf(good, "LoginMask");
    struct Case {
        std::string text;
        std::string why;
    };
    // Each entry changes one thing in a good file. In the case without 0x, 15 characters are
    // skipped: 13 for "BlowfishKey3=" and 2 for the prefix. The value 0x10000 is one more than 16
    // bits can hold. An overlong line is refused even though Comment is an unknown name.
    const Case cases[] = {
        {Replace(good, key3 + "\n", ""), "BlowfishKey3 is missing"},
        {Replace(good, ivb12, ivb12.substr(0, ivb12.size() - 1)), "BlowfishIVB12 needs 32 hex digits"},
        {Replace(good, key3, key3 + "0"), "BlowfishKey3 needs 12 hex digits"},
        {Replace(good, key3, "BlowfishKey3=" + key3.substr(15)), "BlowfishKey3 needs 12 hex digits"}, // no 0x
        {Replace(good, key3, key3.substr(0, key3.size() - 1) + "g"), "BlowfishKey3 needs 12 hex digits"},
        {Replace(good, login, login.substr(0, login.rfind(','))), "LoginKey needs four"},
        {Replace(good, login, login + ",0x1"), "LoginKey needs four"},
        {Replace(good, login, "LoginKey=0x10000,0x1,0x2,0x3"), "LoginKey needs four"},
        {Replace(good, mask, "LoginMask=0x1,0x2,3"), "LoginMask needs three"},
        {Replace(good, mask + "\n", ""), "LoginMask is missing"},
        {good + "Comment=" + std::string(300, 'x') + "\n", "longer than 255"},
        {"", "LoginKey is missing"},
    };
    for (const Case& c : cases) {
        ProtocolKeyValues parsed;
        std::string why;
        EXPECT_FALSE(ProtocolKeys::Parse(c.text, &parsed, &why)) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << "got: " << why << " wanted: " << c.why;
    }
}

TEST_F(KeysTest, AFailedLoadDropsTheKeysAndLogsNoValues)
{
    const ProtocolKeyValues keys = kstest::LoadTestKeys(9);
    ASSERT_TRUE(ProtocolKeys::Loaded());
    std::string text = kstest::KeyFileText(keys);
    const std::string key0 = LineOf(text, "BlowfishKey0");
    // Two extra digits make 14 where 12 are needed. The keys loaded above must not survive this
    // failure.
    text = Replace(text, key0, key0 + "FF");

    kstest::ReportCapture reports;
    EXPECT_FALSE(ProtocolKeys::LoadText(text));
    EXPECT_FALSE(ProtocolKeys::Loaded());
    EXPECT_EQ(ProtocolKeys::Get(), nullptr);
    EXPECT_TRUE(reports.contains("keys.cfg is malformed (line 3: BlowfishKey0 needs 12 hex digits)"));
    // No value of the file reaches the log.
    EXPECT_EQ(reports.all().find(key0.substr(13)), std::string::npos);
    EXPECT_EQ(reports.all().find("0x"), std::string::npos);

    EXPECT_FALSE(ProtocolKeys::LoadFile("/nonexistent/keys.cfg"));
    EXPECT_TRUE(reports.contains("cannot open '/nonexistent/keys.cfg'"));
}

} // namespace
