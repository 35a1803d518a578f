#include "app/fonts.h"

#include <QFont>
#include <QFontDatabase>

namespace Fonts {

const QStringList& uiFamilies()
{
    static const QStringList f{QStringLiteral("Pretendard Variable"), QStringLiteral("Pretendard"),
                               QStringLiteral("Noto Sans KR"), QStringLiteral("Malgun Gothic"),
                               QStringLiteral("Segoe UI")};
    return f;
}

void mapMissing()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The faces named by the interface, the ink text and the worksheet pages ship with
    // Windows or macOS; elsewhere one installed Korean face stands in for all of them.
    const QString face = QStringLiteral("Noto Sans CJK KR");
    if (!QFontDatabase::hasFamily(face))
        return;
    QStringList wanted = uiFamilies();
    wanted << QStringLiteral("Apple SD Gothic Neo");
    for (const QString& family : wanted) {
        if (!QFontDatabase::hasFamily(family))
            QFont::insertSubstitution(family, face);
    }
}

} // namespace Fonts
