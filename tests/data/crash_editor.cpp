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
    User u;
    u.id = crashedits::USER;
    s.applyUser(u);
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
