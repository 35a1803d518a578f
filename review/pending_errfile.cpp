// Placeholder until the backup files land; the file goes with them.
#include "review/errfile.h"

int ErrFile::importFiles(const QList<QString>&, QWidget*)
{
    return 0;
}

void ErrFile::exportDialog(QWidget*) {}
void ErrFile::importDialog(QWidget*) {}
