/*
 * Holds the current palette and dark flag and applies them to the application. apply() is the one
 * place that sets both; the style sheet and the widgets that paint themselves read them through
 * P() and dark().
 */
#include "app/theme.h"

#include <QApplication>

#include <cmath>

#include "app/colorscheme.h"
#include "app/focusring.h"
#include "app/fonts.h"

namespace {

Palette g_pal;
bool g_dark = false;

// Filled by position: this set and the dark one must list their colours in the order of Palette's
// fields.
Palette lightSet()
{
    return {QColor(0xf5f6fa), QColor(0xffffff), QColor(0x161b2e), QColor(0x69708a),
            QColor(0xe4e7f0), QColor(0xd5d9e6), QColor(0x4a4fe0), QColor(0xeef0ff),
            QColor(0x3a3fc4), QColor(0x17915a), QColor(0xd03a4a), QColor(0xe0a21b)};
}

Palette darkSet()
{
    return {QColor(0x0f1220), QColor(0x181c2e), QColor(0xe9ebf6), QColor(0x9299b6),
            QColor(0x272c45), QColor(0x343a59), QColor(0x7b82ff), QColor(0x212654),
            QColor(0xa8adff), QColor(0x38c488), QColor(0xff6b79), QColor(0xf0b840)};
}

} // namespace

namespace Theme {

void init()
{
    apply(ColorScheme::systemDark());
}

void apply(bool dark)
{
    g_dark = dark;
    // Must come before styleSheet(), which reads the palette and the flag.
    g_pal = dark ? darkSet() : lightSet();
    Fonts::mapMissing();
    QApplication::setFont(font(14, 400));
    qApp->setStyleSheet(styleSheet());
    watchKeyboardFocus();
}

// The same object for the whole run: a kept reference sees the new colours after apply(), a copied
// colour does not.
const Palette& P()
{
    return g_pal;
}

bool dark()
{
    return g_dark;
}

// t is the share of a: 1 gives a, 0 gives b.
QColor mix(const QColor& a, const QColor& b, double t)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    auto ch = [t](float p, float q) { return float(p * t + q * (1 - t)); };
    return QColor::fromRgbF(ch(x.redF(), y.redF()), ch(x.greenF(), y.greenF()), ch(x.blueF(), y.blueF()),
                            ch(x.alphaF(), y.alphaF()));
}

QString css(const QColor& c)
{
    if (c.alpha() == 255)
        return c.name();
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QColor subjColor(const QString& subject)
{
    if (subject.isEmpty())
        return QColor(0x888888);
    int h = 0;
    // The remainder at each step keeps h below 360, so a long name cannot overflow: "AB" gives 65,
    // then (65 * 31 + 66) % 360 = 281.
    for (const QChar u : subject)
        h = (h * 31 + u.unicode()) % 360;
    return QColor::fromHslF(float(h / 360.0), 0.55f, 0.45f);
}

QColor statusColor(const QString& status)
{
    if (status == QLatin1String("learning"))
        return QColor(0xe8a317);
    if (status == QLatin1String("mastered"))
        return QColor(0x1f9d63);
    if (status == QLatin1String("new"))
        return QColor(0xd64545);
    return QColor(0x999999);
}

QFont font(double size, int weight)
{
    Fonts::mapMissing();
    QFont f;
    f.setFamilies(Fonts::uiFamilies());
    // Qt refuses a pixel size of 0 or less, so 0.4 becomes 1.
    f.setPixelSize(std::max(1L, std::lround(size)));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::PercentageSpacing, 99.5);
    f.setHintingPreference(QFont::PreferDefaultHinting);
    return f;
}

} // namespace Theme
