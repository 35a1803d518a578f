/*
 * Turns the session token into text that can be stored, and back. On Windows the system's data
 * protection does this and the text holds everything needed; elsewhere PadVault masks the token
 * with a random pad and splits the result, the masked bytes going into the text and the pad into
 * the secret store. There both halves must come from the same protect call, which a random id
 * written into each of them shows. A failure comes out as an empty string in either direction.
 */
#include "data/tokenvault.h"

#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#endif

namespace {

const QString KEY = QStringLiteral("auth/token");
const QString PREFIX = QStringLiteral("p1:");
constexpr int ID_LEN = 16;

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    auto* g = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>(g->bounded(256));
    return b;
}

// The pad must be at least as long as the data. Applying the same pad twice gives the data back,
// so this serves both directions.
QByteArray xorWith(QByteArray data, const QByteArray& pad)
{
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ pad[i]);
    return data;
}

} // namespace

// Calls done before it returns, unlike a keyring that may answer later. With answers false nothing
// is stored and done gets false.
void MemorySecretStore::write(const QString& key, const QByteArray& secret, std::function<void(bool)> done)
{
    if (answers)
        entries.insert(key, secret);
    if (done)
        done(answers);
}

std::optional<QByteArray> MemorySecretStore::read(const QString& key)
{
    if (!answers || !entries.contains(key))
        return std::nullopt;
    return entries.value(key);
}

void MemorySecretStore::remove(const QString& key)
{
    if (answers)
        entries.remove(key);
}

PadVault::PadVault(std::unique_ptr<SecretStore> store)
    : m_store(std::move(store))
{
}

void PadVault::protect(const QString& token, std::function<void(const QString&)> done)
{
    const QByteArray plain = token.toUtf8();
    if (!m_store || plain.isEmpty()) {
        // No store or an empty token: done is still called, so the caller gets its answer in this
        // case too.
        done({});
        return;
    }
    // The id ties the stored text to the pad written with it, so a pad left from an
    // interrupted earlier write never decodes a wrong token.
    const QByteArray id = randomBytes(ID_LEN);
    const QByteArray pad = randomBytes(int(plain.size()));
    // The base64 alphabet has no colon, so the separator cannot occur inside either part.
    const QString sealed = PREFIX + QString::fromLatin1(id.toBase64()) + QLatin1Char(':')
                           + QString::fromLatin1(xorWith(plain, pad).toBase64());
    // The text is handed out only after the store took the pad; otherwise done gets an empty
    // string, and no text is kept that could not be undone.
    m_store->write(KEY, id + pad, [done = std::move(done), sealed](bool ok) { done(ok ? sealed : QString()); });
}

QString PadVault::unprotect(const QString& stored)
{
    if (!m_store || !stored.startsWith(PREFIX))
        return {};
    const QStringList parts = stored.mid(PREFIX.size()).split(QLatin1Char(':'));
    if (parts.size() != 2)
        return {};
    const auto id = QByteArray::fromBase64Encoding(parts[0].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto masked = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!id || !masked || id.decoded.size() != ID_LEN || masked.decoded.isEmpty())
        return {};
    const std::optional<QByteArray> secret = m_store->read(KEY);
    // The secret is the 16 bytes of the id followed by the pad. A 40-byte token therefore needs 56
    // bytes, and the id must match the one in the text. The length check also ensures xorWith has
    // a pad byte for every masked byte.
    if (!secret || secret->size() != ID_LEN + masked.decoded.size() || !secret->startsWith(id.decoded))
        return {};
    return QString::fromUtf8(xorWith(masked.decoded, secret->mid(ID_LEN)));
}

void PadVault::forget()
{
    if (m_store)
        m_store->remove(KEY);
}

#ifdef Q_OS_WIN
namespace {

// The per-user data protection of Windows: only this user on this machine can undo it.
class DpapiVault : public TokenVault
{
public:
    void protect(const QString& token, std::function<void(const QString&)> done) override
    {
        QByteArray plain = token.toUtf8();
        // The blob only points into plain, which has to outlive the call. With UI forbidden, the
        // call fails instead of showing a prompt.
        DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"VemraManager", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            done({});
            return;
        }
        const QByteArray sealed(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
        // Windows allocates the output, so it is copied first and then released with LocalFree.
        LocalFree(out.pbData);
        done(QString::fromLatin1(sealed.toBase64()));
    }

    QString unprotect(const QString& stored) override
    {
        const auto sealed = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!sealed || sealed.decoded.isEmpty())
            return {};
        QByteArray data = sealed.decoded;
        DATA_BLOB in{DWORD(data.size()), reinterpret_cast<BYTE*>(data.data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return {};
        const QString token = QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
        // Wipes the decrypted bytes before the memory goes back to the system; the token has been
        // copied out by then.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return token;
    }

    // Nothing is kept outside the stored text, so there is nothing to drop.
    void forget() override {}
};

} // namespace
#endif

#ifdef Q_OS_WIN
std::unique_ptr<SecretStore> keyringStore(int)
{
    return nullptr;
}
#endif

std::unique_ptr<TokenVault> TokenVault::platform()
{
#ifdef Q_OS_WIN
    return std::make_unique<DpapiVault>();
#else
    return std::make_unique<PadVault>(keyringStore());
#endif
}
