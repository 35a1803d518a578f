/*
 * Makes four different calls against a plain-HTTP base and expects each to fail with the same
 * https error, reported through its callback after the call has returned.
 */
#include "data/api.h"
#include "tests/support/testmain.h"

// Runs with VEMRA_API_BASE set to plain HTTP on a non-loopback host (see CMakeLists.txt).
class TestApiInsecure : public QObject
{
    Q_OBJECT

private slots:
    void refusedWithoutSending()
    {
        QCOMPARE(Api::base(), QStringLiteral("http://192.0.2.1:9/"));
        Api::I().token = QStringLiteral("never-sent");
        QList<ApiResult> results;
        // Stays true while the calls are made, so a callback run synchronously fails its check and
        // adds no result.
        bool inside = true;
        auto cb = [&](const ApiResult& r) {
            QVERIFY(!inside);
            results << r;
        };
        Api::I().get(QStringLiteral("me"), cb);
        Api::I().post(QStringLiteral("login"), {{"password", "pw"}}, cb);
        Api::I().putItem({}, {}, {}, cb);
        Api::I().blob(QStringLiteral("i"), QStringLiteral("img"), {}, cb);
        inside = false;
        // Spins the event loop so the deferred callbacks can run.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 4, 2000);
        for (const ApiResult& r : results) {
            QVERIFY(!r.ok);
            QVERIFY(!r.net);
            QCOMPARE(r.status, 0);
            QCOMPARE(r.error, QStringLiteral("보안 연결(https)이 아닌 서버 주소는 쓸 수 없어요."));
        }
    }
};

VEMRA_TEST_MAIN(TestApiInsecure)
#include "test_api_insecure.moc"
