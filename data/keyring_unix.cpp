#include "data/tokenvault.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

void prepare(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
}

// A read is needed at once (at start-up), so it is waited for in a local loop, never
// longer than the limit. A job that outlives the wait deletes itself when it ends.
bool finishWithin(QKeychain::Job* job, int waitMs)
{
    prepare(job);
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
    explicit KeychainStore(int readWaitMs)
        : m_wait(readWaitMs)
    {
    }

    ~KeychainStore() override
    {
        // Jobs never started are ours to delete; the one running deletes itself, and
        // its answer goes nowhere once m_scope is gone.
        for (const Pending& p : std::as_const(m_queue))
            delete p.job;
    }

    // No time limit: the keyring may be showing the user a prompt to create or
    // unlock it, and the answer counts whenever it comes.
    void write(const QString& key, const QByteArray& secret, std::function<void(bool)> done) override
    {
        auto* job = new QKeychain::WritePasswordJob(service());
        job->setKey(key);
        job->setBinaryData(secret);
        enqueue(job, [done = std::move(done)](QKeychain::Job* j) {
            if (done)
                done(j->error() == QKeychain::NoError);
        });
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
        if (!finishWithin(job, m_wait))
            return std::nullopt;
        return data;
    }

    // Queued behind a write still waiting, so that a pad written late is removed too.
    void remove(const QString& key) override
    {
        auto* job = new QKeychain::DeletePasswordJob(service());
        job->setKey(key);
        enqueue(job, {});
    }

private:
    struct Pending
    {
        QKeychain::Job* job;
        std::function<void(QKeychain::Job*)> done;
    };

    static QString service()
    {
        return QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
    }

    void enqueue(QKeychain::Job* job, std::function<void(QKeychain::Job*)> done)
    {
        prepare(job);
        m_queue.append({job, std::move(done)});
        next();
    }

    // One job at a time: a removal must not overtake the write it follows.
    void next()
    {
        if (m_running || m_queue.isEmpty())
            return;
        const Pending p = m_queue.takeFirst();
        m_running = true;
        QObject::connect(p.job, &QKeychain::Job::finished, &m_scope, [this, done = p.done](QKeychain::Job* j) {
            m_running = false;
            const QPointer<QObject> alive(&m_scope);
            if (done)
                done(j);
            if (alive)
                next();
        });
        p.job->start();
    }

    int m_wait;
    QObject m_scope;
    QList<Pending> m_queue;
    bool m_running = false;
};

} // namespace

std::unique_ptr<SecretStore> keyringStore(int readWaitMs)
{
    return std::make_unique<KeychainStore>(readWaitMs);
}
