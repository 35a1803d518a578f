/*
 * Stacks a scroll area and an optional footer in one margin-free vertical layout, so the body
 * scrolls while the buttons stay in place. The constructor builds the scroll area and the title
 * row; callers then fill body and call buttons() if they want a footer. Measuring waits for the
 * first show event, when those parts are in place, and is not repeated for content added later.
 */
#include "app/dlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"

Dlg::Dlg(QWidget* parent, const QString& title, const QString& icon, int width)
    : QDialog(parent), prefWidth(width)
{
    setWindowTitle(title.isEmpty() ? T(QStringLiteral("Vemra")) : title);
    setProperty("sheet", QStringLiteral("1"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    content = new QWidget;
    content->setObjectName(QStringLiteral("dlgContent"));
    body = new QVBoxLayout(content);
    body->setContentsMargins(24, 22, 24, 14);
    body->setSpacing(14);

    if (!title.isEmpty()) {
        auto* head = new QWidget;
        auto* h = new QHBoxLayout(head);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        if (!icon.isEmpty()) {
            auto* ic = new QLabel;
            ic->setPixmap(Theme::pix(icon, 23, Theme::P().ac, false, 0));
            h->addWidget(ic);
        }
        QLabel* heading = mkLabel(title, QStringLiteral("h3"));
        heading->setWordWrap(true);
        h->addWidget(heading, 1);
        body->addWidget(head);
    }

    // The content has its layout before this call: QScrollArea does not show a widget whose layout
    // is added afterwards.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // The selector names this one widget, so the background does not spread to the controls inside
    // it.
    setStyleSheet(QStringLiteral("#dlgContent{background:%1;}").arg(Theme::P().card.name()));
}

QLayout* Dlg::buttons()
{
    // Until the first call there is no footer, and showEvent counts no height for one.
    if (!footerRow) {
        footer = new QWidget;
        footer->setObjectName(QStringLiteral("dlgFooter"));
        footer->setStyleSheet(QStringLiteral("#dlgFooter{background:%1;}").arg(Theme::P().card.name()));
        footerRow = new QHBoxLayout;
        footerRow->setSpacing(8);
        footerRow->setContentsMargins(24, 6, 24, 20);
        footerRow->addStretch(1);
        footer->setLayout(footerRow);
        layout()->addWidget(footer);
    }
    return footerRow;
}

void Dlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Later shows keep the size and place the user may have given the dialog.
    if (sized)
        return;
    sized = true;

    content->adjustSize();
    const QSize hint = content->sizeHint();
    // Wide content overrides the preferred width: 440 against a hint of 500 gives 500, against 300
    // it stays 440.
    int w = std::max(prefWidth > 0 ? prefWidth : 440, hint.width());
    int h = hint.height();
    // The hint's height may belong to another width, so wrapping text is measured again at the
    // width chosen.
    if (content->hasHeightForWidth())
        h = std::max(h, content->heightForWidth(w));
    const int total = h + (footer ? footer->sizeHint().height() : 0) + 2;

    int maxW = 1228, maxH = 736;
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        // With 1000 by 800 available the limits are 960 by 736.
        maxW = int(avail.width() * 0.96);
        maxH = int(avail.height() * 0.92);
    }
    const int H = std::min(total, maxH);
    if (H < h)
        w += 12; // the content scrolls: room for the vertical bar
    const int W = std::min(w, maxW);
    resize(W, H);
    if (QWidget* p = parentWidget())
        move(p->window()->geometry().center() - QPoint(W / 2, H / 2));
}
