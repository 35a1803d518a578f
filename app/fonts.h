#pragma once

#include <QStringList>

namespace Fonts {

// Interface families, most preferred first.
const QStringList& uiFamilies();
// Maps every family the program asks for (interface, ink text, worksheet pages) that
// this system lacks to one installed Korean face, so all of them look alike. Runs once;
// needs the GUI application.
void mapMissing();

} // namespace Fonts
