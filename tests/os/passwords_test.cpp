// Where the stored passwords go: the desktop keyring where a Secret Service
// runs (one of the test's own, in a private session), else the file store.
#include "os/passwords.h"

#include "os/secret_store.h"
#include "support/private_keyring.h"
#include "support/temp_dir.h"
#include "core/install_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

os::PasswordName Account(const std::string& account, const std::string& server)
{
    return {"AcctPassword", {{"account", account}, {"server", server}}};
}

// The programs of the tests have no session bus of the player's to reach.
TEST(PasswordStore, WithoutASecretServiceThePasswordsGoToTheFileStore)
{
    EXPECT_FALSE(os::SecretServiceRuns());
    kstest::TempDir dir;
    const auto store = os::OpenPasswordStore(dir.file("secrets"));
    EXPECT_EQ(store->Where(), "the file store in '" + dir.file("secrets") + "'");

    ASSERT_TRUE(store->Put(Account("ann", "a.example,2593"), "one"));
    ASSERT_TRUE(store->Put(Account("ann", "b.example,2593"), "two"));
    ASSERT_TRUE(store->Put(Account("bob", "a.example,2593"), "three"));
    EXPECT_EQ(store->Get(Account("ann", "a.example,2593")), "one");
    EXPECT_EQ(store->Get(Account("ann", "b.example,2593")), "two");
    EXPECT_EQ(store->Get(Account("bob", "a.example,2593")), "three");
    EXPECT_EQ(store->Get(Account("bob", "b.example,2593")), std::nullopt);
    EXPECT_EQ(kstest::ReadText(dir.file("secrets/secrets")).find("one"), std::string::npos) << "never in the clear";

    ASSERT_TRUE(store->Put(Account("ann", "a.example,2593"), ""));
    EXPECT_EQ(store->Get(Account("ann", "a.example,2593")), std::nullopt);
    EXPECT_EQ(store->Get(Account("ann", "b.example,2593")), "two");
}

// An earlier version kept the account's password under the setting's name
// alone: it is read for the account and server asked for, and kept as theirs.
TEST(PasswordStore, APasswordOfAnEarlierVersionIsReadAndKeptUnderItsOwner)
{
    kstest::TempDir dir;
    ASSERT_TRUE(os::SecretStore(dir.file("secrets")).Put("AcctPassword", "hunter22"));
    const auto store = os::OpenFilePasswordStore(dir.file("secrets"));
    EXPECT_EQ(store->Get(Account("ann", "a.example,2593")), "hunter22");
    EXPECT_EQ(os::SecretStore(dir.file("secrets")).Get("AcctPassword"), std::nullopt);
    EXPECT_EQ(store->Get(Account("ann", "a.example,2593")), "hunter22");

    // Forgetting it takes an old entry along.
    ASSERT_TRUE(os::SecretStore(dir.file("secrets")).Put("AcctPassword", "stale"));
    ASSERT_TRUE(store->Put(Account("ann", "a.example,2593"), ""));
    EXPECT_EQ(store->Get(Account("ann", "a.example,2593")), std::nullopt);
}

TEST(PasswordStore, WhereASecretServiceRunsThePasswordsGoToTheKeyring)
{
    const kstest::KeyringRun run = kstest::RunWithPrivateKeyring("PasswordKeyringChild.*");
    if (!run.ran)
        GTEST_SKIP() << run.skipped;
    EXPECT_TRUE(run.passed) << run.output;
}

// Run only inside the private session of the test above.
TEST(PasswordKeyringChild, DISABLED_TheKeyringKeepsOnePasswordPerAccountAndServer)
{
    ASSERT_TRUE(os::SecretServiceRuns());
    kstest::TempDir dir;
    // One the file store kept before the keyring ran.
    ASSERT_TRUE(os::OpenFilePasswordStore(dir.file("secrets"))->Put(Account("old", "a.example,2593"), "kept"));

    const auto store = os::OpenPasswordStore(dir.file("secrets"));
    EXPECT_EQ(store->Where(), "the desktop keyring");
    ASSERT_TRUE(store->Put(Account("ann", "a.example,2593"), "one"));
    ASSERT_TRUE(store->Put(Account("ann", "b.example,2593"), "two"));
    ASSERT_TRUE(store->Put(Account("bob", "a.example,2593"), "three"));
    const auto again = os::OpenPasswordStore(dir.file("secrets"));
    EXPECT_EQ(again->Get(Account("ann", "a.example,2593")), "one");
    EXPECT_EQ(again->Get(Account("ann", "b.example,2593")), "two");
    EXPECT_EQ(again->Get(Account("bob", "a.example,2593")), "three");
    EXPECT_EQ(again->Get(Account("bob", "b.example,2593")), std::nullopt);
    EXPECT_EQ(os::OpenFilePasswordStore(dir.file("secrets"))->Get(Account("ann", "a.example,2593")), std::nullopt)
        << "nothing of it in the file store";

    // The file store's moves to the keyring when it is read.
    EXPECT_EQ(again->Get(Account("old", "a.example,2593")), "kept");
    EXPECT_EQ(os::OpenFilePasswordStore(dir.file("secrets"))->Get(Account("old", "a.example,2593")), std::nullopt);
    EXPECT_EQ(os::OpenPasswordStore(dir.file("secrets"))->Get(Account("old", "a.example,2593")), "kept");

    ASSERT_TRUE(again->Put(Account("ann", "a.example,2593"), ""));
    EXPECT_EQ(store->Get(Account("ann", "a.example,2593")), std::nullopt);
    EXPECT_EQ(store->Get(Account("ann", "b.example,2593")), "two");
}

} // namespace
