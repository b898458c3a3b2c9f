/*
 * Implements the login XOR stream, the Blowfish stream and the Twofish keystream used on outgoing
 * bytes. Each keeps a state that advances with the bytes it handles, so every byte must pass
 * through once and in sending order, or the two ends of the connection fall out of step. Setup
 * comes first: LoginStreamSetup, Select and Init prepare the states that LoginStreamApply, Encrypt
 * and Xor then advance.
 */
#include "wire/cipher.h"

#include "wire/keys.h"
#include "report/report.h"

#include <gcrypt.h>
#include <openssl/crypto.h>

#include <cstring>

namespace {

bool GcryptReady()
{
    // The static runs this once. libgcrypt wants its version check before other calls, and secure
    // memory has to be turned off before initialization is declared finished.
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

} // namespace

void LoginStreamSetup(uint32_t seed, uint32_t* key1, uint32_t* key2)
{
    const ProtocolKeyValues* k = ProtocolKeys::Get();
    if (!k) {
        *key1 = *key2 = 0;
        return;
    }
    // Seed 0x12345678 gives inv 0xEDCBA987, so before the key values are mixed in the first word
    // is A987 5678 and the second EDCB 1234.
    const uint32_t inv = ~seed;
    *key1 = (((inv & 0xFFFFu) ^ k->loginKey[0]) << 16) | ((seed & 0xFFFFu) ^ k->loginKey[1]);
    *key2 = (((inv >> 16) ^ k->loginKey[2]) << 16) | ((seed >> 16) ^ k->loginKey[3]);
}

void LoginStreamApply(uint32_t* key1, uint32_t* key2, const uint8_t* in, uint8_t* out, size_t length)
{
    const ProtocolKeyValues* k = ProtocolKeys::Get();
    const uint32_t c1 = k ? k->loginMask[0] : 0, c2 = k ? k->loginMask[1] : 0, c3 = k ? k->loginMask[2] : 0;
    uint32_t k1 = *key1, k2 = *key2;
    for (size_t i = 0; i < length; ++i) {
        out[i] = static_cast<uint8_t>(in[i] ^ (k1 & 0xFF));
        // The lowest bit of k1 enters k2 at the top in both of its shifts, while k1 takes the
        // lowest bit of the old k2. Both new words are therefore computed before either is stored.
        const uint32_t carry = k1 << 31;
        const uint32_t n2 = ((((k2 >> 1) | carry) ^ c1) >> 1 | carry) ^ c2;
        const uint32_t n1 = ((k1 >> 1) | (k2 << 31)) ^ c3;
        k1 = n1;
        k2 = n2;
    }
    *key1 = k1;
    *key2 = k2;
}

ClientCrypt::ClientCrypt()
{
    std::memset(&m_schedule, 0, sizeof m_schedule);
    std::memset(m_iv, 0, sizeof m_iv);
}

ClientCrypt::~ClientCrypt()
{
    // OPENSSL_cleanse is used because the compiler may drop a plain memset on an object about to
    // die.
    OPENSSL_cleanse(&m_schedule, sizeof m_schedule);
    OPENSSL_cleanse(m_iv, sizeof m_iv);
    m_num = 0;
}

void ClientCrypt::Select(bool fromFirstTable, int keyIndex)
{
    if (keyIndex < 0)
        keyIndex = 0;
    m_keyIndex = keyIndex % kBlowfishTableSize;
    m_num = 0;
    const ProtocolKeyValues* k = ProtocolKeys::Get();
    const BF_KEY* schedule = ProtocolKeys::BlowfishSchedule(m_keyIndex);
    if (!k || !schedule) {
        std::memset(&m_schedule, 0, sizeof m_schedule);
        std::memset(m_iv, 0, sizeof m_iv);
        return;
    }
    m_schedule = *schedule;
    // Copied, since Encrypt writes its feedback into m_iv and the key tables must stay unchanged
    // for later connections.
    std::memcpy(m_iv, fromFirstTable ? k->blowfishIVA[m_keyIndex] : k->blowfishIVB[m_keyIndex], sizeof m_iv);
}

void ClientCrypt::Encrypt(const uint8_t* in, uint8_t* out, size_t length)
{
    if (length == 0)
        return;
    // m_num keeps the place inside the 8-byte block, so 5 bytes followed by 3 encipher exactly
    // like 8 at once.
    BF_cfb64_encrypt(in, out, static_cast<long>(length), &m_schedule, m_iv, &m_num, BF_ENCRYPT);
}

TwofishStream::~TwofishStream()
{
    if (m_handle)
        gcry_cipher_close(static_cast<gcry_cipher_hd_t>(m_handle));
    OPENSSL_cleanse(m_table, sizeof m_table);
}

bool TwofishStream::Init(const uint8_t seed[4])
{
    if (m_handle) {
        gcry_cipher_close(static_cast<gcry_cipher_hd_t>(m_handle));
        m_handle = nullptr;
    }
    gcry_cipher_hd_t h = nullptr;
    if (!GcryptReady() || gcry_cipher_open(&h, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0) != 0) {
        KSReport::error("TwofishStream::Init: the Twofish cipher is not available.\n");
        return false;
    }
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = seed[i % 4];
    gcry_error_t err = gcry_cipher_setkey(h, key, sizeof key);
    // The cipher handle holds its own expanded key, so this copy is wiped on success and failure
    // alike.
    OPENSSL_cleanse(key, sizeof key);
    if (err != 0) {
        gcry_cipher_close(h);
        KSReport::error("TwofishStream::Init: cannot set the Twofish key.\n");
        return false;
    }
    m_handle = h;
    for (int i = 0; i < 256; ++i)
        m_table[i] = static_cast<uint8_t>(i);
    refill();
    return true;
}

void TwofishStream::refill()
{
    // With no input buffer libgcrypt encrypts in place, so each new table is the encryption of the
    // one before.
    if (m_handle)
        gcry_cipher_encrypt(static_cast<gcry_cipher_hd_t>(m_handle), m_table, sizeof m_table, nullptr, 0);
}

// At position 250 with 10 bytes to do, 6 use the rest of the table, a refill follows and 4 more
// leave the position at 4. A table used up exactly is refilled only when the next byte comes.
void TwofishStream::Xor(uint8_t* data, size_t length)
{
    while (length > 0) {
        if (m_position >= 256) {
            refill();
            m_position = 0;
        }
        size_t run = static_cast<size_t>(256 - m_position);
        if (run > length)
            run = length;
        const uint8_t* key = m_table + m_position;
        for (size_t i = 0; i < run; ++i)
            data[i] ^= key[i];
        data += run;
        length -= run;
        m_position += static_cast<int>(run);
    }
}
