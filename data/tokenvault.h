#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A small secret held by the platform's keyring, outside the program's own files.
// A write may wait on the user (the keyring can ask for a password to create or
// unlock itself), so it answers through done, on the GUI thread, as late as the user
// takes; done does not run once the store is gone. Reads wait a bounded time (they
// are for start-up). Writes and removals run in the order they were asked for.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual void write(const QString& key, const QByteArray& secret, std::function<void(bool)> done) = 0;
    virtual std::optional<QByteArray> read(const QString& key) = 0;
    virtual void remove(const QString& key) = 0;
};

// Keeps secrets in memory only and answers at once; "answers" false plays a machine
// without a keyring.
class MemorySecretStore : public SecretStore
{
public:
    void write(const QString& key, const QByteArray& secret, std::function<void(bool)> done) override;
    std::optional<QByteArray> read(const QString& key) override;
    void remove(const QString& key) override;

    QHash<QString, QByteArray> entries;
    bool answers = true;
};

// The Secret Service through QtKeychain, never with its plain-text fallback. Reads
// give up after readWaitMs; writes wait for the keyring's answer.
// Null where the program is not built with it.
std::unique_ptr<SecretStore> keyringStore(int readWaitMs = 8000);

// Turns the session token into the text stored under "auth/token" and back.
// The stored text alone never reveals the token.
class TokenVault
{
public:
    virtual ~TokenVault() = default;
    // Hands done the text to store once the platform has answered (see SecretStore);
    // empty when the token cannot be protected (no keyring, or it refused).
    virtual void protect(const QString& token, std::function<void(const QString&)> done) = 0;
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
    void protect(const QString& token, std::function<void(const QString&)> done) override;
    QString unprotect(const QString& stored) override;
    void forget() override;

    SecretStore* store() const { return m_store.get(); }

private:
    std::unique_ptr<SecretStore> m_store;
};
