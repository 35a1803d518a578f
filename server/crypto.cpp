/*
 * Wraps OpenSSL for random tokens, base64, SHA-256, password records and the RSA signing key. A
 * password becomes a text record that carries its own cost and salt, and checkPassword recomputes
 * the hash from these. Binary data travels in std::string, by length and not by terminator.
 * loadOrCreate has to succeed before an RsaKey can sign, verify or give its numbers. Failure is an
 * exception in randomBytes and pbkdf2, and false or an empty string in the decoding and key
 * methods.
 */
#include "server/crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace crypto {

namespace {

const char* const B64URL = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Standard base64 differs from base64url in two characters and the padding: the byte 0xff is "_w"
// there and "/w==" here.
std::string b64std(const std::string& bytes)
{
    std::string out = b64url(bytes);
    for (char& c : out)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (out.size() % 4)
        out += '=';
    return out;
}

bool unb64std(const std::string& text, std::string& bytes)
{
    std::string t = text;
    while (!t.empty() && t.back() == '=')
        t.pop_back();
    for (char& c : t) {
        // The URL characters are refused before the mapping; otherwise unb64url would accept them
        // as if they were standard ones.
        if (c == '-' || c == '_')
            return false;
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return unb64url(t, bytes);
}

// The number as big-endian bytes without leading zeros; empty when the key has no such parameter.
std::string bnBytes(EVP_PKEY* key, const char* name)
{
    BIGNUM* bn = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &bn))
        return {};
    std::string out(size_t(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
}

} // namespace

// Throws instead of returning a buffer of zeros, so no token or salt is ever made without
// randomness.
std::string randomBytes(size_t n)
{
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

// 32 bytes, 256 bits, make 43 characters: 40 for the first 30 bytes and 3 for the last two.
std::string newToken()
{
    return b64url(randomBytes(32));
}

std::string b64url(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes make one 24-bit number, read as four 6-bit indexes: "Man" is 0x4d616e and
        // gives "TWFu".
        const uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8 | b[i + 2];
        out += B64URL[v >> 18 & 63];
        out += B64URL[v >> 12 & 63];
        out += B64URL[v >> 6 & 63];
        out += B64URL[v & 63];
    }
    // One byte left over needs two characters and two bytes need three. No padding is added; the
    // length tells the cases apart.
    if (bytes.size() - i == 1) {
        const uint32_t v = uint32_t(b[i]) << 16;
        out += B64URL[v >> 18 & 63];
        out += B64URL[v >> 12 & 63];
    } else if (bytes.size() - i == 2) {
        const uint32_t v = uint32_t(b[i]) << 16 | uint32_t(b[i + 1]) << 8;
        out += B64URL[v >> 18 & 63];
        out += B64URL[v >> 12 & 63];
        out += B64URL[v >> 6 & 63];
    }
    return out;
}

// Accepts what b64url writes and nothing else: "TQ" decodes to "M", while "TR" is refused for its
// nonzero leftover bits. On false, bytes may hold a partial result.
bool unb64url(const std::string& text, std::string& bytes)
{
    // A single character beyond whole groups of four carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1)
        return false;
    bytes.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '-')
            v = 62;
        else if (c == '_')
            v = 63;
        else
            return false;
        // Used bits are not cleared but shift out at the top. Only the low bits count, at most 12
        // before a byte is taken.
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((acc >> bits) & 0xff);
        }
    }
    // Leftover bits must be zero, so every text has one decoding.
    return (acc & ((1u << bits) - 1)) == 0;
}

// The raw 32 bytes; hex turns them into text.
std::string sha256(const std::string& bytes)
{
    std::string out(32, '\0');
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(out.data()), &n, EVP_sha256(),
               nullptr);
    return out;
}

std::string hex(const std::string& bytes)
{
    static const char* const D = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        out += D[c >> 4];
        out += D[c & 15];
    }
    return out;
}

// The comparison takes the same time wherever the bytes differ, so timing does not show how much
// of a guess was right.
bool equalConst(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {

std::string pbkdf2(const std::string& password, const std::string& salt, int iterations)
{
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw std::runtime_error("pbkdf2");
    return out;
}

struct Record
{
    int iterations = 0;
    std::string salt, hash;
};

// A malformed record gives false, never an exception, and may leave r partly filled.
bool parseRecord(const std::string& rec, Record& r)
{
    // pbkdf2_sha256$ITER$SALT$HASH (salt and hash in standard base64)
    const std::string tag = "pbkdf2_sha256$";
    if (rec.compare(0, tag.size(), tag) != 0)
        return false;
    const size_t a = tag.size();
    const size_t b = rec.find('$', a);
    if (b == std::string::npos)
        return false;
    const size_t c = rec.find('$', b + 1);
    if (c == std::string::npos)
        return false;
    try {
        // stoi throws for text that is no number and for one too large for an int; both mean a bad
        // record.
        r.iterations = std::stoi(rec.substr(a, b - a));
    } catch (...) {
        return false;
    }
    // The hash must be 32 bytes, the length pbkdf2 produces, or the comparison could never
    // succeed.
    return r.iterations > 0 && unb64std(rec.substr(b + 1, c - b - 1), r.salt)
           && unb64std(rec.substr(c + 1), r.hash) && r.hash.size() == 32;
}

} // namespace

// The salt is new each time, so the same password gives a different record on every call and
// records cannot be compared as text.
std::string hashPassword(const std::string& password, int iterations)
{
    const std::string salt = randomBytes(16);
    return "pbkdf2_sha256$" + std::to_string(iterations) + "$" + b64std(salt) + "$"
           + b64std(pbkdf2(password, salt, iterations));
}

// Uses the iterations stored in the record, so a changed setting does not lock out older
// passwords. An unreadable record gives false without any hashing.
bool checkPassword(const std::string& password, const std::string& record)
{
    Record r;
    if (!parseRecord(record, r))
        return false;
    return equalConst(pbkdf2(password, r.salt, r.iterations), r.hash);
}

// 0 for an unreadable record, lower than any real cost.
int passwordIterations(const std::string& record)
{
    Record r;
    return parseRecord(record, r) ? r.iterations : 0;
}

// Owns the key. EVP_PKEY_free accepts null, so an object whose load failed is destroyed without
// trouble.
struct RsaKey::Impl
{
    EVP_PKEY* key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

RsaKey::RsaKey() : m(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, as unique_ptr needs that to delete it.
RsaKey::~RsaKey() = default;

// Reuses the stored key, so signatures made before a restart still verify, or makes one on the
// first start. Call it once per object: m->key is assigned without freeing a former key.
bool RsaKey::loadOrCreate(const std::string& path, std::string& error)
{
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        m->key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        // A file that opens but holds no RSA key is an error. It is not replaced, since a new key
        // would invalidate earlier signatures.
        if (!m->key || EVP_PKEY_get_base_id(m->key) != EVP_PKEY_RSA) {
            error = "unreadable signing key " + path;
            return false;
        }
    } else {
        m->key = EVP_RSA_gen(2048);
        if (!m->key) {
            error = "cannot make a signing key";
            return false;
        }
        // Written under another name and renamed when complete, so path never holds half a key.
        // Mode 0600 gives a new file to its owner alone.
        const std::string tmp = path + ".tmp";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        // fflush has to come before fsync: it moves the stdio buffer to the kernel, which fsync
        // then writes to disk.
        const bool ok = out && PEM_write_PrivateKey(out, m->key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                        && std::fflush(out) == 0 && ::fsync(fd) == 0;
        // fclose closes fd as well; it is closed by itself only when fdopen failed.
        if (out)
            std::fclose(out);
        else if (fd >= 0)
            ::close(fd);
        if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
            error = "cannot write the signing key " + path;
            return false;
        }
    }
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(m->key, &der);
    if (n <= 0) {
        error = "bad signing key";
        return false;
    }
    // The id comes from the public key, so the same key has the same id after each start. 16
    // characters stand for 12 bytes of the hash.
    m_kid = b64url(sha256(std::string(reinterpret_cast<char*>(der), size_t(n)))).substr(0, 16);
    OPENSSL_free(der);
    return true;
}

std::string RsaKey::signRs256(const std::string& data) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    std::string sig;
    // The call without a buffer only asks for the greatest size. The second one signs and sets len
    // to the real length, to which sig is then cut. A failure returns an empty string.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m->key) == 1
        && EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size())
               == 1) {
        sig.resize(len);
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(data.data()), data.size())
            != 1)
            sig.clear();
        sig.resize(sig.empty() ? 0 : len);
    }
    EVP_MD_CTX_free(ctx);
    return sig;
}

bool RsaKey::verifyRs256(const std::string& data, const std::string& signature) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Compared with 1 because OpenSSL may also return a negative value for an error, which would
    // count as true.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, m->key) == 1
                    && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                                        signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                                        data.size())
                           == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// Raw big-endian bytes, the form a JSON Web Key carries as base64url.
std::string RsaKey::modulus() const
{
    return bnBytes(m->key, OSSL_PKEY_PARAM_RSA_N);
}

// For the usual 65537 these are three bytes: 1, 0, 1.
std::string RsaKey::exponent() const
{
    return bnBytes(m->key, OSSL_PKEY_PARAM_RSA_E);
}

} // namespace crypto
