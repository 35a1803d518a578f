// The keyboard shortcuts reference card.

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "account/dialogs.h"
#include "app/dlg.h"
#include "app/i18n.h"
#include "app/widgets.h"

// Shows a table of texts and binds no key itself, so a shortcut that is changed where it is
// handled has to be changed here by hand as well.
void Dialogs::shortcuts(QWidget* parent)
{
    struct Row
    {
        QString what;
        // One entry for each key cap, drawn side by side without a plus sign: "Ctrl" and "V" make
        // two caps.
        QStringList keys;
    };
    struct Section
    {
        QString title;
        QList<Row> rows;
    };
    // Built anew on each call and not static, because both the translations and the arrow order
    // depend on the language and layout direction in force when the card opens.
    const QList<Section> sections{
        {T(QStringLiteral("어디서나")),
         {{T(QStringLiteral("홈 대시보드")), {QStringLiteral("G")}},
          {T(QStringLiteral("검색")), {QStringLiteral("/")}},
          {T(QStringLiteral("사진 가져오기")), {QStringLiteral("N")}},
          {T(QStringLiteral("캡처 붙여넣기")), {QStringLiteral("Ctrl"), QStringLiteral("V")}},
          {T(QStringLiteral("복습 시작")), {QStringLiteral("R")}},
          {T(QStringLiteral("지금 동기화")), {QStringLiteral("F5")}},
          {T(QStringLiteral("이 도움말")), {QStringLiteral("?")}}}},
        {T(QStringLiteral("복습 중")),
         {{T(QStringLiteral("정답 보기")), {QStringLiteral("Space")}},
          {T(QStringLiteral("틀렸어요")), {QStringLiteral("1")}},
          {T(QStringLiteral("맞았어요")), {QStringLiteral("2")}}}},
        // Right to left, → goes back: the key read first matches "previous".
        {T(QStringLiteral("오답 보기")),
         {{T(QStringLiteral("이전 / 다음 오답")),
           QGuiApplication::isRightToLeft() ? QStringList{QStringLiteral("→"), QStringLiteral("←")}
                                            : QStringList{QStringLiteral("←"), QStringLiteral("→")}}}},
    };

    Dlg d(parent, T(QStringLiteral("단축키")), QStringLiteral("keyboard"), 400);
    for (const Section& s : sections) {
        QLabel* h = mkLabel(s.title);
        h->setStyleSheet(QStringLiteral("font-weight:700;"));
        d.body->addWidget(h);
        for (const Row& r : s.rows) {
            auto* w = new QWidget;
            QHBoxLayout* lay = row(4);
            w->setLayout(lay);
            // An English fallback ("Sync now") lines up with the others in a right-to-left card.
            lay->addWidget(mkLabel(bidiIsolated(r.what)), 1);
            // The description before these has taken the spare width, so the caps gather at the
            // far end of the row in the order of the list.
            for (const QString& k : r.keys)
                lay->addWidget(mkLabel(k, QStringLiteral("kbd")));
            d.body->addWidget(w);
        }
    }
    QPushButton* close = mkBtn(T(QStringLiteral("닫기")));
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::accept);
    d.buttons()->addWidget(close);
    // Blocks until the card is closed. The dialog lives on the stack and takes the row widgets
    // with it on return.
    d.exec();
}
