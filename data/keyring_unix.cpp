#include "data/tokenvault.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// QtKeychain's jobs are asynchronous; the token is needed at once (at start-up and
// at sign-in), so each job is waited for in a local loop, never longer than the limit.
// A job that outlives the wait deletes itself when it finally ends.
bool finish(QKeychain::Job* job, int waitMs)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    bool good = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        done = true;
        good = j->error() == QKeychain::NoError;
        loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done && good;
}

class KeychainStore : public SecretStore
{
public:
    explicit KeychainStore(int waitMs)
        : m_wait(waitMs)
    {
    }

    bool write(const QString& key, const QByteArray& secret) override
    {
        auto* job = new QKeychain::WritePasswordJob(service());
        job->setKey(key);
        job->setBinaryData(secret);
        return finish(job, m_wait);
    }

    std::optional<QByteArray> read(const QString& key) override
    {
        auto* job = new QKeychain::ReadPasswordJob(service());
        job->setKey(key);
        QByteArray data;
        QObject scope; // a late answer must not write into this frame
        QObject::connect(job, &QKeychain::Job::finished, &scope, [&data](QKeychain::Job* j) {
            if (j->error() == QKeychain::NoError)
                data = static_cast<QKeychain::ReadPasswordJob*>(j)->binaryData();
        });
        if (!finish(job, m_wait))
            return std::nullopt;
        return data;
    }

    void remove(const QString& key) override
    {
        auto* job = new QKeychain::DeletePasswordJob(service());
        job->setKey(key);
        finish(job, m_wait);
    }

private:
    static QString service()
    {
        return QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
    }

    int m_wait;
};

} // namespace

std::unique_ptr<SecretStore> keyringStore(int waitMs)
{
    return std::make_unique<KeychainStore>(waitMs);
}
