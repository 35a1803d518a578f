// Edits a notebook in a loop, syncing it with the web service, until it is killed;
// every second edit is followed by a save it reports on standard output ("saved k"),
// the others only by a short turn of the event loop. test_crash kills it at random
// moments. The account comes in CRASH_USER and CRASH_TOKEN, the service in
// VEMRA_API_BASE.
#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

#include "data/store.h"
#include "tests/support/crashedits.h"
#include "tests/support/sandbox.h"

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true); // the folders of the test that started us
    QCoreApplication app(argc, argv);
    testAppIdentity();

    Store s;
    // Set directly rather than through applyUser: that caches the user in QSettings, and
    // a kill between creating and filling QSettings' lock file makes the next start wait
    // out the lock's 30 s stale time.
    s.user.id = qEnvironmentVariableIntValue("CRASH_USER");
    Api::I().setToken(qEnvironmentVariable("CRASH_TOKEN"), false);
    s.openSession();
    for (int k = s.lastSubject.toInt() + 1;; ++k) {
        using namespace crashedits;
        Item it;
        it.id = id(k);
        it.title = QString::number(k);
        s.saveItem(it, true, {{QStringLiteral("img"), photo(k)}});
        if (reshoots(k)) {
            if (const Item* prev = s.item(id(k - 1))) {
                Item again = *prev;
                again.title = QString::number(k);
                s.saveItem(again, true, {{QStringLiteral("img"), photo(k)}});
            }
        }
        if (deletes(k))
            s.deleteItems({id(k - 2)});
        s.lastSubject = QString::number(k);
        s.persist();
        if (k % 2 == 0) {
            s.persistNow();
            if (s.unsaved())
                return 1;
            std::printf("saved %d\n", k);
            std::fflush(stdout);
        } else {
            QEventLoop turn;
            QTimer::singleShot(k % 7 * 3, &turn, &QEventLoop::quit);
            turn.exec();
        }
    }
}
