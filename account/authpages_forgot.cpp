// The password-reset page of the sign-in window.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/authparts.h"
#include "account/authwindow.h"
#include "app/i18n.h"
#include "app/widgets.h"
#include "data/api.h"

using namespace AuthParts;

namespace {

// Runs the password-reset card, from the request to its confirmation. buildForgot stacks a message
// line, a form panel and a done panel that starts hidden; panel makes the two containers with the
// same spacing. The send button and Return in the field both lead to forgotStep, which posts the
// name through send and swaps the panels when the answer is ok. The swap goes one way here: the
// forgot link on the login page puts the form back before the next visit.
QWidget* panel()
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    return w;
}

} // namespace

QFrame* AuthWindow::buildForgot()
{
    QWidget* body = nullptr;
    // card creates body and gives it a QVBoxLayout, which is what makes the cast on the next line
    // valid.
    QFrame* f = card(T("비밀번호 찾기"), QString(), body);
    auto* v = static_cast<QVBoxLayout*>(body->layout());

    forgotMsg = mkLabel(QString(), QStringLiteral("msgerr"));
    forgotMsg->setObjectName(QStringLiteral("forgotMsg"));
    forgotMsg->hide();
    v->addWidget(forgotMsg);

    forgotForm = panel();
    forgotForm->setObjectName(QStringLiteral("forgotForm"));
    forgotForm->layout()->addWidget(
        mkLabel(T("가입한 아이디 또는 이메일을 입력하면 재설정 링크를 메일로 보내 드려요."), QStringLiteral("sub")));
    forgotUser = input(QString());
    forgotUser->setObjectName(QStringLiteral("forgotUser"));
    forgotForm->layout()->addWidget(field(T("아이디 또는 이메일"), forgotUser));
    QPushButton* send = wide(T("재설정 메일 보내기"), QStringLiteral("pri"));
    send->setObjectName(QStringLiteral("forgotBtn"));
    forgotForm->layout()->addWidget(send);
    v->addWidget(forgotForm);

    forgotDone = panel();
    forgotDone->setObjectName(QStringLiteral("forgotDone"));
    forgotDoneText = mkLabel(QString(), QStringLiteral("msgok"));
    forgotDoneText->setObjectName(QStringLiteral("forgotDoneText"));
    forgotDone->layout()->addWidget(forgotDoneText);
    QPushButton* done = wide(T("로그인으로"));
    done->setObjectName(QStringLiteral("forgotDoneBtn"));
    forgotDone->layout()->addWidget(done);
    forgotDone->hide();
    v->addWidget(forgotDone);

    QPushButton* back = link(T("로그인으로 돌아가기"));
    back->setObjectName(QStringLiteral("forgotBack"));
    v->addWidget(altRow(QString(), back));

    connect(done, &QPushButton::clicked, this, [this] { go(0); });
    connect(back, &QPushButton::clicked, this, [this] { go(0); });
    connect(send, &QPushButton::clicked, this, [this, send] { forgotStep(send); });
    connect(forgotUser, &QLineEdit::returnPressed, this, [this, send] { forgotStep(send); });
    return f;
}

// A failed answer leaves the form and its typed text in place for another try. An ok answer hides
// any earlier error, fills the confirmation and replaces the form with it.
void AuthWindow::forgotStep(QPushButton* button)
{
    QJsonObject body;
    body.insert(QStringLiteral("username"), forgotUser->text().trimmed());
    send(button, T("재설정 메일 보내기"), QStringLiteral("forgot"), body, [this](const ApiResult& r) {
        if (!r.ok) {
            setMsg(forgotMsg, r.error, true);
            return;
        }
        forgotMsg->hide();
        // The same text whether an account matched or not.
        const int minutes = r.json.value(QStringLiteral("minutes")).toInt(60);
        // If the answer has no whole number under "minutes", the text says 60.
        forgotDoneText->setText(
            T("입력한 정보와 일치하는 계정이 있으면, 가입한 이메일로 비밀번호 재설정 링크를 보냈어요. "
              "메일함(스팸함 포함)을 확인하세요.")
            + QStringLiteral("\n\n") + T("링크는 {n}분 동안 유효해요.", {{QStringLiteral("n"), minutes}})
            + QLatin1Char(' ') + bidiIsolated(T("메일의 링크에서 새 비밀번호를 정한 뒤 앱에서 로그인하세요.")));
        forgotForm->hide();
        forgotDone->show();
    });
}
