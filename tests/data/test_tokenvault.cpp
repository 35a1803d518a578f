/*
 * Tests how a sign-in token is kept between runs: sealed text goes into QSettings and its pad into
 * a keyring, so neither place alone gives the token back. Most tests drive the Api singleton
 * through setToken and loadToken, with an in-memory keyring, or one whose answers are held back,
 * behind a PadVault. Since the Api and QSettings are shared by all tests, init resets both before
 * each one. The last two slots are halves of one test: realKeyring starts this binary again in a
 * private session, where keyringChild talks to a real keyring.
 */
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <csignal>
#include <unistd.h>

#include "data/api.h"
#include "data/tokenvault.h"
#include "tests/support/heldkeyring.h"
#include "tests/support/diskscan.h"
#include "tests/support/testmain.h"

namespace {

// Names both the QSettings entry with the sealed text and the keyring entry with the pad.
const QString KEY = QStringLiteral("auth/token");

QString randomToken()
{
    // Two 64-bit numbers in hex give up to 32 characters, so a hit in a disk scan can hardly be
    // chance.
    return QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                               + QByteArray::number(QRandomGenerator::global()->generate64(), 16));
}

// The stored text from a vault whose keyring answers at once.
QString protectNow(TokenVault& v, const QString& token)
{
    // The placeholder tells a callback that never ran from one that delivered an empty string,
    // which means the keyring refused. The lambda writes to this local by reference, so a vault
    // that answers after the return must not be used here.
    QString out = QStringLiteral("(no answer)");
    v.protect(token, [&out](const QString& sealed) { out = sealed; });
    return out;
}

} // namespace

class TestTokenVault : public QObject
{
    Q_OBJECT

    MemorySecretStore* keyring = nullptr; // owned by the vault the Api holds

    QString settingsFile() const { return QSettings().fileName(); }

private slots:
    void init()
    {
        auto store = std::make_unique<MemorySecretStore>();
        // The raw pointer is taken before the move, as the store then belongs to the vault. Tests
        // that install a vault of their own must use their own pointer, because this one's store
        // goes with the replaced vault.
        keyring = store.get();
        Api::I().setVault(std::make_unique<PadVault>(std::move(store)));
        QSettings().remove(KEY);
        Api::I().token.clear();
    }

    void padRoundTrip()
    {
        auto store = std::make_unique<MemorySecretStore>();
        MemorySecretStore* mem = store.get();
        PadVault v(std::move(store));
        const QString token = QStringLiteral("tok-한글-0123456789abcdef");

        const QString first = protectNow(v, token);
        QVERIFY(!first.isEmpty());
        QVERIFY(!first.contains(token));
        // Looks at the other half: the pad in the keyring must not show the token either.
        QVERIFY(!mem->entries.value(KEY).contains(token.toUtf8()));
        QCOMPARE(v.unprotect(first), token);

        // A new pad for every token: the old stored text no longer opens.
        const QString second = protectNow(v, token);
        QVERIFY(second != first);
        QCOMPARE(v.unprotect(second), token);
        QCOMPARE(v.unprotect(first), QString());

        QString tampered = second;
        // Swaps the last character but one for A, or for B if it already is A, so the text is sure
        // to change.
        tampered[tampered.size() - 2] = tampered.at(tampered.size() - 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QVERIFY(v.unprotect(tampered) != token);
        QCOMPARE(v.unprotect(QStringLiteral("plain-token")), QString());
        QCOMPARE(v.unprotect(QStringLiteral("p1:x:y")), QString());

        v.forget();
        QCOMPARE(v.unprotect(second), QString());
        QVERIFY(mem->entries.isEmpty());

        // With a silent keyring the callback still has to run, and with an empty string: the
        // placeholder from protectNow would fail the comparison.
        mem->answers = false;
        QCOMPARE(protectNow(v, token), QString());
    }

    void remembered()
    {
        const QString token = randomToken();
        Api::I().setToken(token, true);
        QCOMPARE(Api::I().token, token);
        QVERIFY(QSettings().contains(KEY));
        QVERIFY(filesHolding(QString::fromLocal8Bit(qgetenv("HOME")), token.toUtf8()).isEmpty());

        // Emptied first, so the token can come back only from what was stored.
        Api::I().token.clear();
        Api::I().loadToken();
        QCOMPARE(Api::I().token, token);

        // A keyring that lost its entry: no token, the user signs in again.
        keyring->entries.clear();
        // The token is still in memory here, so the empty result shows that loadToken clears it
        // when the pad is gone.
        Api::I().loadToken();
        QCOMPARE(Api::I().token, QString());
    }

    void notRemembered_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("keyringAnswers");
        QTest::newRow("remember off") << "tok-a" << false << true;
        QTest::newRow("empty token, remember on") << "" << true << true;
        QTest::newRow("no keyring answers") << "tok-b" << true << false;
    }
    void notRemembered()
    {
        QFETCH(QString, token);
        QFETCH(bool, remember);
        QFETCH(bool, keyringAnswers);
        // Each row starts from a token that was kept, so the checks below prove that the old entry
        // is removed and not just that no new one is written.
        Api::I().setToken(QStringLiteral("earlier"), true);
        QVERIFY(QSettings().contains(KEY));

        keyring->answers = keyringAnswers;
        Api::I().setToken(token, remember);
        QCOMPARE(Api::I().token, token);
        QVERIFY(!QSettings().contains(KEY));
        // Answers again before the load, so an empty token there is not merely due to a silent
        // keyring.
        keyring->answers = true;
        if (keyringAnswers)
            QVERIFY(keyring->entries.isEmpty());

        Api::I().loadToken();
        QCOMPARE(Api::I().token, QString());
    }

    // A keyring that first asks the user (to create or unlock it) answers whenever the
    // user is done: the token is kept only then, only when the keyring agreed, and
    // never for a session that ended or changed meanwhile.
    void lateKeyringAnswer_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("meanwhile"); // "", "signout" or "other"
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept") << true << "" << true;
        QTest::newRow("refused") << false << "" << false;
        QTest::newRow("signed out meanwhile") << true << "signout" << false;
        QTest::newRow("another sign-in meanwhile") << true << "other" << false;
    }
    void lateKeyringAnswer()
    {
        QFETCH(bool, yes);
        QFETCH(QString, meanwhile);
        QFETCH(bool, kept);
        auto store = std::make_unique<HeldKeyring>();
        HeldKeyring* held = store.get();
        Api::I().setVault(std::make_unique<PadVault>(std::move(store)));
        // Set up before setToken, so no answer can slip past uncounted.
        QSignalSpy answered(&Api::I(), &Api::keepAnswered);
        const QString token = randomToken();

        Api::I().setToken(token, true);
        QVERIFY(Api::I().keeping());
        QVERIFY(!Api::I().remembered());
        QVERIFY(!QSettings().contains(KEY));
        QCOMPARE(Api::I().token, token); // the session goes on meanwhile

        const QString other = randomToken();
        if (meanwhile == QLatin1String("signout"))
            Api::I().setToken(QString(), false);
        else if (meanwhile == QLatin1String("other"))
            Api::I().setToken(other, false);
        QVERIFY(held->answer(yes));
        // A refusal is announced too, so both rows without an interruption expect one signal. An
        // answer for a session that is over expects none.
        QCOMPARE(answered.size(), meanwhile.isEmpty() ? 1 : 0);
        if (!answered.isEmpty())
            QCOMPARE(answered.first().first().toBool(), kept);
        QVERIFY(!Api::I().keeping());
        QCOMPARE(QSettings().contains(KEY), kept);
        QCOMPARE(Api::I().remembered(), kept);
        // A pad written for a session that ended is removed behind it.
        if (!meanwhile.isEmpty())
            QVERIFY(held->entries.isEmpty());

        Api::I().token.clear();
        Api::I().loadToken();
        QCOMPARE(Api::I().token, kept ? token : QString());
    }

    // Two sign-ins in a row, both to be remembered: the second's answer decides.
    void laterSignInWins()
    {
        auto store = std::make_unique<HeldKeyring>();
        HeldKeyring* held = store.get();
        Api::I().setVault(std::make_unique<PadVault>(std::move(store)));
        const QString first = randomToken(), second = randomToken();
        Api::I().setToken(first, true);
        Api::I().setToken(second, true);
        QCOMPARE(held->waiting(), 2);
        // Answers the first sign-in, which the second has replaced: nothing may be stored yet and
        // the Api must still be waiting.
        QVERIFY(held->answer(true));
        QVERIFY(Api::I().keeping());
        QVERIFY(!QSettings().contains(KEY));
        QVERIFY(held->answer(true));
        QVERIFY(QSettings().contains(KEY));
        Api::I().token.clear();
        Api::I().loadToken();
        QCOMPARE(Api::I().token, second);
    }

    // The Secret Service of a real gnome-keyring, in a private D-Bus session. The
    // test runs itself again inside that session (keyringChild) and skips when no
    // keyring can be started there.
    void realKeyring()
    {
        // The child inherits this variable, so the guard keeps it from starting yet another
        // session.
        if (qEnvironmentVariableIsSet("VEMRA_KEYRING_CHILD"))
            QSKIP("runs in the outer process only");
        const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (session.isEmpty() || daemon.isEmpty())
            QSKIP("dbus-run-session or gnome-keyring-daemon is not installed");

        const QString token = randomToken();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without the inherited address nothing in the child can reach the user's own bus and
        // keyring; dbus-run-session sets a new one.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("VEMRA_KEYRING_CHILD"), QStringLiteral("1"));
        // The outer process picks the token because it scans for the same bytes once the child is
        // done.
        env.insert(QStringLiteral("VEMRA_TEST_TOKEN"), token);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the child between fork and exec, so only async-signal-safe calls belong here.
        // setsid makes the child's pid its group id too, which the kill below relies on.
        p.setChildProcessModifier([] { ::setsid(); }); // one group to end at once
        // The daemon reads its password from the pipe, and a failed start becomes exit code 77. sh
        // -c takes the first argument after the script as $0, here the path of this binary, so the
        // path needs no quoting inside the script. exec replaces the shell, so the test's exit
        // code comes through unchanged.
        const QString script = QStringLiteral(
            "printf vemra-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77; "
            "exec \"$0\" keyringChild");
        p.start(session, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                          QCoreApplication::applicationFilePath()});
        if (!p.waitForStarted(5000))
            QSKIP("dbus-run-session did not start");
        if (!p.waitForFinished(60000)) {
            ::kill(-pid_t(p.processId()), SIGKILL);
            // Collects the killed process before p is destroyed.
            p.waitForFinished(5000);
            QSKIP("the keyring session did not finish in time");
        }
        const QByteArray out = p.readAll();
        // A skipped test still exits with 0, so the child reports a silent keyring by a marker in
        // its output.
        if (p.exitCode() == 77 || out.contains("KEYRING-UNAVAILABLE"))
            QSKIP("no keyring could be started");
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, out.constData());
        // Exit code 0 would also come from a skip; the PASS line proves that the child's checks
        // ran.
        QVERIFY2(out.contains("PASS   : TestTokenVault::keyringChild()"), out.constData());

        // The keyring's own files live in this process's home.
        const QStringList hits = filesHolding(QString::fromLocal8Bit(qgetenv("HOME")), token.toUtf8());
        QVERIFY2(hits.isEmpty(), qPrintable(hits.join(QLatin1Char(' '))));
    }

    void keyringChild()
    {
        if (!qEnvironmentVariableIsSet("VEMRA_KEYRING_CHILD"))
            QSKIP("runs inside the keyring session only");
        const QString token = qEnvironmentVariable("VEMRA_TEST_TOKEN");
        QVERIFY(!token.isEmpty());

        // Is anyone answering? Without a keyring the token is simply not remembered.
        std::unique_ptr<SecretStore> probe = keyringStore(10000);
        std::optional<bool> wrote;
        probe->write(QStringLiteral("probe"), "x", [&wrote](bool ok) { wrote = ok; });
        // Keeps the event loop turning while it waits, so the callback can arrive. An empty
        // optional means no answer yet, false means refused.
        QTRY_VERIFY_WITH_TIMEOUT(wrote.has_value(), 20000);
        if (!*wrote) {
            qInfo("KEYRING-UNAVAILABLE");
            QSKIP("no Secret Service answered");
        }
        probe->remove(QStringLiteral("probe"));

        auto store = keyringStore(10000);
        SecretStore* keyring = store.get();
        Api::I().setVault(std::make_unique<PadVault>(std::move(store)));
        Api::I().setToken(token, true);
        // keeping() ends on a refusal as well, so the settings check that follows is what shows
        // the token was kept.
        QTRY_VERIFY_WITH_TIMEOUT(!Api::I().keeping(), 20000);
        QVERIFY(QSettings().contains(KEY));
        Api::I().token.clear();
        Api::I().loadToken();
        QCOMPARE(Api::I().token, token);
        const QStringList hits = filesHolding(QString::fromLocal8Bit(qgetenv("HOME")), token.toUtf8());
        QVERIFY2(hits.isEmpty(), qPrintable(hits.join(QLatin1Char(' '))));

        Api::I().setToken(QString(), false);
        QVERIFY(!QSettings().contains(KEY));
        // The store's jobs run in order: once a later write has answered, the pad's
        // removal is done.
        std::optional<bool> after;
        keyring->write(QStringLiteral("probe"), "y", [&after](bool ok) { after = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(after.has_value(), 20000);
        keyring->remove(QStringLiteral("probe"));
        // Asks through a new store, so the answer does not rest on anything the vault's store
        // holds in memory.
        QVERIFY(!keyringStore(10000)->read(KEY).has_value());
    }
};

VEMRA_TEST_MAIN(TestTokenVault)
#include "test_tokenvault.moc"
