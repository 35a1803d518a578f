// Edits a notebook in a loop and saves after every edit, reporting each completed save
// on standard output, until it is killed. test_crash kills it at random moments.
//
// Edit k (counting on from what the saved state holds): item "e<k>" is created with a
// photo; every third edit also deletes item "e<k-2>"; the last subject records k.
#include <QCoreApplication>
#include <QStandardPaths>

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
    s.user.id = crashedits::USER;
    s.load();
    for (int k = s.lastSubject.toInt() + 1;; ++k) {
        Item it;
        it.id = crashedits::id(k);
        it.title = QStringLiteral("edit %1").arg(k);
        s.saveItem(it, true, {{QStringLiteral("img"), crashedits::photo(k)}});
        if (crashedits::deletes(k))
            s.deleteItems({crashedits::id(k - 2)});
        s.lastSubject = QString::number(k);
        s.persistNow();
        if (s.unsaved())
            return 1;
        std::printf("saved %d\n", k);
        std::fflush(stdout);
    }
}
