/*
 * Checks the three stream ciphers of the connection, each against a second computation of the same
 * bytes. The login stream is undone by the test peer, the Blowfish feedback cipher is compared
 * with direct library calls, and the Twofish table with libgcrypt. The tests also cut one input
 * into uneven pieces, since the ciphers carry their state from call to call.
 */
#include "wire/cipher.h"

#include "wire/keys.h"
#include "support/net_keys.h"
#include "support/test_peer.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kstest::RandomBytes;

class CipherTest : public ::testing::Test {
protected:
    void SetUp() override { keys = kstest::LoadTestKeys(11); }
    void TearDown() override { ProtocolKeys::Unload(); }
    ProtocolKeyValues keys;
};

TEST_F(CipherTest, LoginStreamSetupTakesTheHalvesOfTheSeed)
{
    const uint32_t seed = 0x12345678;
    uint32_t k1, k2;
    LoginStreamSetup(seed, &k1, &k2);
    // The low half 0x5678 and its complement 0xA987 make k1, the high half 0x1234 and its
    // complement 0xEDCB make k2. Each 16-bit half is then XORed with its own word of the login
    // key.
    EXPECT_EQ(k1 >> 16, (0xA987u ^ keys.loginKey[0]));
    EXPECT_EQ(k1 & 0xFFFF, (0x5678u ^ keys.loginKey[1]));
    EXPECT_EQ(k2 >> 16, (0xEDCBu ^ keys.loginKey[2]));
    EXPECT_EQ(k2 & 0xFFFF, (0x1234u ^ keys.loginKey[3]));
}

TEST_F(CipherTest, LoginStreamIsTheSameForTheSameSeedAndThePeerUndoesIt)
{
    const Bytes plain = RandomBytes(5000, 1);
    Bytes a(plain.size()), b(plain.size());
    uint32_t a1, a2, b1, b2;
    LoginStreamSetup(0xC0A80001, &a1, &a2);
    LoginStreamSetup(0xC0A80001, &b1, &b2);
    LoginStreamApply(&a1, &a2, plain.data(), a.data(), plain.size());
    // The same stream in uneven pieces.
    size_t at = 0;
    // The pieces add up to 5000. The key pair is advanced through the pointers, so b1 and b2 carry
    // the stream across the calls.
    for (size_t piece : {1u, 7u, 62u, 1000u, 3930u}) {
        LoginStreamApply(&b1, &b2, plain.data() + at, b.data() + at, piece);
        at += piece;
    }
    ASSERT_EQ(at, plain.size());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, plain);

    kstest::PeerLoginStream peer(keys, 0xC0A80001);
    // Deciphers in place: from here a holds the plain bytes, and only b still holds the wire bytes
    // for the comparison below.
    peer.Decipher(a.data(), a.size());
    EXPECT_EQ(a, plain);

    // Another seed gives another stream.
    uint32_t c1, c2;
    Bytes c(plain.size());
    LoginStreamSetup(0xC0A80002, &c1, &c2);
    LoginStreamApply(&c1, &c2, plain.data(), c.data(), plain.size());
    EXPECT_NE(c, b);
}

TEST_F(CipherTest, ClientCryptKeepsTheFeedbackPositionAcrossCalls)
{
    const Bytes plain = RandomBytes(1000, 2);
    ClientCrypt whole, pieces;
    whole.Select(true, 1);
    pieces.Select(true, 1);
    Bytes a(plain.size()), b(plain.size());
    whole.Encrypt(plain.data(), a.data(), plain.size());
    size_t at = 0;
    // The cuts fall at 3, 8, 16 and 29, so both inside and on the borders of the 8-byte blocks.
    for (size_t piece : {3u, 5u, 8u, 13u, 971u}) {
        pieces.Encrypt(plain.data() + at, b.data() + at, piece);
        at += piece;
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(whole.feedbackPosition(), 1000 % 8);

    // The same as OpenSSL's CFB-64 with key 1 and IV A1.
    BF_KEY key;
    BF_set_key(&key, 6, keys.blowfishKey[1]);
    uint8_t iv[8];
    // A copy, because the library overwrites the IV with the feedback as it goes.
    std::memcpy(iv, keys.blowfishIVA[1], 8);
    int num = 0;
    Bytes c(plain.size());
    BF_cfb64_encrypt(plain.data(), c.data(), static_cast<long>(plain.size()), &key, iv, &num, BF_ENCRYPT);
    EXPECT_EQ(a, c);

    // Index 25 and above are taken modulo 25; table B differs from A.
    ClientCrypt wrapped, direct, otherTable;
    // 27 modulo 25 is 2, the index selected directly in the next line.
    wrapped.Select(true, 27);
    direct.Select(true, 2);
    otherTable.Select(false, 2);
    EXPECT_EQ(wrapped.keyIndex(), 2);
    Bytes w(64), d(64), o(64);
    wrapped.Encrypt(plain.data(), w.data(), 64);
    direct.Encrypt(plain.data(), d.data(), 64);
    otherTable.Encrypt(plain.data(), o.data(), 64);
    EXPECT_EQ(w, d);
    EXPECT_NE(o, d);
}

TEST_F(CipherTest, TwofishTableIsReEncryptedAtThe257thByte)
{
    const uint8_t seed[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    TwofishStream stream;
    ASSERT_TRUE(stream.Init(seed));

    // The same computed with libgcrypt directly.
    gcry_cipher_hd_t h;
    ASSERT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0), 0u);
    // The 16-byte key is the 4-byte seed written four times.
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = seed[i % 4];
    ASSERT_EQ(gcry_cipher_setkey(h, key, 16), 0u);
    uint8_t first[256], second[256];
    for (int i = 0; i < 256; ++i)
        first[i] = static_cast<uint8_t>(i);
    gcry_cipher_encrypt(h, first, 256, nullptr, 0);
    std::memcpy(second, first, 256);
    // The second table is the first one enciphered again, not a fresh 0 to 255.
    gcry_cipher_encrypt(h, second, 256, nullptr, 0);
    gcry_cipher_close(h);

    EXPECT_EQ(0, std::memcmp(stream.table(), first, 256));
    // XOR over zeros leaves the bare key stream, which can be compared with the table.
    Bytes zeros(256, 0);
    stream.Xor(zeros.data(), 256);
    EXPECT_EQ(0, std::memcmp(zeros.data(), first, 256));
    EXPECT_EQ(stream.position(), 256); // not refilled before it is needed
    EXPECT_EQ(0, std::memcmp(stream.table(), first, 256));

    uint8_t next[300] = {};
    stream.Xor(next, sizeof next);
    EXPECT_EQ(0, std::memcmp(next, second, 256));
    // The 300 bytes use up the second table and then 44 bytes of a third.
    EXPECT_EQ(stream.position(), 300 - 256);
}

} // namespace
