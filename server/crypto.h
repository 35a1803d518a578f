#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace crypto {

std::string randomBytes(size_t n);
// A fresh secret of 256 random bits, written in base64url: session tokens, link tokens.
std::string newToken();

std::string b64url(const std::string& bytes);
// Strict: only the URL-safe alphabet, no padding; false on anything else.
bool unb64url(const std::string& text, std::string& bytes);

std::string sha256(const std::string& bytes); // 32 raw bytes
std::string hex(const std::string& bytes);
bool equalConst(const std::string& a, const std::string& b); // constant time for equal sizes

// Salted PBKDF2-HMAC-SHA256; the record carries its own iteration count.
std::string hashPassword(const std::string& password, int iterations);
bool checkPassword(const std::string& password, const std::string& record);
int passwordIterations(const std::string& record);

// The signing key of the Google stand-in: RSA 2048, kept as PEM beside the database.
class RsaKey
{
public:
    RsaKey();
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    // Loads the key from path, or makes one and writes it there (mode 0600).
    bool loadOrCreate(const std::string& path, std::string& error);

    std::string kid() const { return m_kid; }
    std::string signRs256(const std::string& data) const;
    bool verifyRs256(const std::string& data, const std::string& signature) const;
    std::string modulus() const;  // big-endian bytes
    std::string exponent() const; // big-endian bytes

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    std::string m_kid;
};

} // namespace crypto
