#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// A small secret held by the platform's keyring, outside the program's own files.
// Every call waits for the keyring a bounded time and gives up when it does not answer.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual bool write(const QString& key, const QByteArray& secret) = 0;
    virtual std::optional<QByteArray> read(const QString& key) = 0;
    virtual void remove(const QString& key) = 0;
};

// Keeps secrets in memory only; "answers" false plays a machine without a keyring.
class MemorySecretStore : public SecretStore
{
public:
    bool write(const QString& key, const QByteArray& secret) override;
    std::optional<QByteArray> read(const QString& key) override;
    void remove(const QString& key) override;

    QHash<QString, QByteArray> entries;
    bool answers = true;
};

// The Secret Service through QtKeychain, never with its plain-text fallback.
// Null where the program is not built with it.
std::unique_ptr<SecretStore> keyringStore(int waitMs = 8000);

// Turns the session token into the text stored under "auth/token" and back.
// The stored text alone never reveals the token.
class TokenVault
{
public:
    virtual ~TokenVault() = default;
    // The text to store; empty when the token cannot be protected (no keyring).
    virtual QString protect(const QString& token) = 0;
    // The token; empty when the text cannot be unprotected.
    virtual QString unprotect(const QString& stored) = 0;
    // Drops whatever the platform keeps for the remembered token.
    virtual void forget() = 0;

    // The current platform's protection: per-user data protection on Windows,
    // a keyring-held one-time pad elsewhere.
    static std::unique_ptr<TokenVault> platform();
};

// The token XOR a random pad of its own length; the pad lives in the keyring, the
// result in the settings. A new pad for every token, so a pad is never reused.
class PadVault : public TokenVault
{
public:
    explicit PadVault(std::unique_ptr<SecretStore> store);
    QString protect(const QString& token) override;
    QString unprotect(const QString& stored) override;
    void forget() override;

    SecretStore* store() const { return m_store.get(); }

private:
    std::unique_ptr<SecretStore> m_store;
};
