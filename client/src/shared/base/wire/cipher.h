#pragma once
// The client's stream ciphers. A login connection XORs every byte after the
// seed with the login key stream as it is appended; a game connection
// enciphers what it flushes with Blowfish CFB-64 (key rotated every 21,036
// bytes) and then XORs it with a Twofish keystream. Constants and tables come
// from the protocol key file (wire/keys.h).
#include <cstddef>
#include <cstdint>

#include <openssl/blowfish.h>

// Login key stream.
// Sets up both state words from the seed (the value sent as the first 4 bytes).
// Without loaded keys both words are 0.
void LoginStreamSetup(uint32_t seed, uint32_t* key1, uint32_t* key2);
// XORs length bytes with the stream while copying them (in may equal out).
void LoginStreamApply(uint32_t* key1, uint32_t* key2, const uint8_t* in, uint8_t* out, size_t length);

// Bytes enciphered under one Blowfish key before the next one is selected.
inline constexpr int kBlowfishRotationBytes = 21036;

// The Blowfish state of one connection.
class ClientCrypt {
public:
    ClientCrypt();
    ~ClientCrypt();
    ClientCrypt(const ClientCrypt&) = delete;
    ClientCrypt& operator=(const ClientCrypt&) = delete;

    // Takes key index (reduced modulo 25) with a fresh feedback register from
    // IV table A (flag set) or B, feedback position 0. Without loaded keys the
    // state is all zero.
    void Select(bool fromFirstTable, int keyIndex);
    // Blowfish CFB-64 encryption that keeps the feedback position (in may
    // equal out).
    void Encrypt(const uint8_t* in, uint8_t* out, size_t length);

    int keyIndex() const { return m_keyIndex; }
    int feedbackPosition() const { return m_num; }

private:
    BF_KEY m_schedule;
    uint8_t m_iv[16];
    int m_num = 0;
    int m_keyIndex = 0;
};

// Twofish-128 in ECB mode over a 256-byte table makes the keystream.
class TwofishStream {
public:
    TwofishStream() = default;
    ~TwofishStream();
    TwofishStream(const TwofishStream&) = delete;
    TwofishStream& operator=(const TwofishStream&) = delete;

    // position = 0.
    void Reset() { m_position = 0; }
    // Key = the 4 seed bytes as sent, four times; table = E(0, 1, ..., 255).
    // The position is left as it is. Returns false when the cipher is missing.
    bool Init(const uint8_t seed[4]);
    // XORs data in place; the table is re-encrypted each time it is used up.
    void Xor(uint8_t* data, size_t length);

    int position() const { return m_position; }
    const uint8_t* table() const { return m_table; }

private:
    void refill();

    void* m_handle = nullptr; // gcry_cipher_hd_t
    uint8_t m_table[256] = {};
    int m_position = 0;
};
