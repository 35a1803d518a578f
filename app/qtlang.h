#pragma once

#include <QString>

// Qt's own texts (the file and print dialogs, their standard buttons, the edit menu of
// text fields) in the interface language, from the translations Qt ships (Debian's
// qt6-translations-l10n). Replaces what an earlier call installed; a language Qt has
// no translation for shows them in English. Needs the application object.
void loadQtTranslations(const QString& code);
