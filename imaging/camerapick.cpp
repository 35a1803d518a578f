#include "imaging/camerapick.h"

namespace CameraPick {

qsizetype largest(const QList<QSize>& resolutions)
{
    qsizetype best = -1;
    qint64 bestArea = 0;
    for (qsizetype i = 0; i < resolutions.size(); ++i) {
        const QSize& r = resolutions[i];
        // 64 bits: a made-up format of two huge sides must not wrap to a small area.
        const qint64 area = qint64(r.width()) * r.height();
        if (best < 0 || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

qsizetype next(qsizetype index, qsizetype count)
{
    return count > 0 ? (index + 1) % count : 0;
}

} // namespace CameraPick
