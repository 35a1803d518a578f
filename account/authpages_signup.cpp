// Registration, Google sign-in and the Google sign-up page of the sign-in window.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/authparts.h"
#include "account/authwindow.h"
#include "account/google.h"
#include "app/i18n.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "data/api.h"
#include "data/store.h"

using namespace AuthParts;

// Creates accounts in two ways, by a form and through Google. registerStep posts the form, opens
// the session in the store and moves to the verification page. google runs the browser sign-in,
// and googleAnswer trades the ID token for either a session or an invitation to sign up. In the
// second case it keeps the token in pendingIdToken and shows page 3, where googleSignupStep sends
// it again with the chosen user name and the consent. Page 3 therefore has to be entered through
// googleAnswer, and a cancel or a success there empties the token.
QFrame* AuthWindow::buildRegister()
{
    QWidget* body = nullptr;
    QFrame* f = card(T("회원가입"), T("계정을 만들면 오답이 서버에 안전하게 저장돼요."), body);
    auto* v = static_cast<QVBoxLayout*>(body->layout());

    regMsg = mkLabel(QString(), QStringLiteral("msgerr"));
    regMsg->setObjectName(QStringLiteral("regMsg"));
    regMsg->hide();
    v->addWidget(regMsg);

    regUser = input(QString());
    regUser->setObjectName(QStringLiteral("regUser"));
    v->addWidget(field(T("아이디"), regUser));
    regEmail = input(QString());
    regEmail->setObjectName(QStringLiteral("regEmail"));
    v->addWidget(field(T("이메일 (인증 메일이 가요 · 비밀번호 찾기에 쓰여요)"), regEmail));
    regPass = input(QString(), true);
    regPass->setObjectName(QStringLiteral("regPass"));
    v->addWidget(field(T("비밀번호 (8자 이상)"), regPass));
    regPass2 = input(QString(), true);
    regPass2->setObjectName(QStringLiteral("regPass2"));
    v->addWidget(field(T("비밀번호 확인"), regPass2));
    // legal creates the check box and stores it in regAgree through the reference, so the box can
    // be named only after this call.
    v->addWidget(legal(regAgree));
    regAgree->setObjectName(QStringLiteral("regAgree"));

    QPushButton* submit = wide(T("동의하고 가입하기"), QStringLiteral("pri"));
    submit->setObjectName(QStringLiteral("regBtn"));
    v->addWidget(submit);
    regGoogle = googleBtn(T("Google 계정으로 가입"));
    regGoogle->setObjectName(QStringLiteral("regGoogle"));
    v->addWidget(regGoogle);
    QPushButton* toLogin = link(T("로그인"));
    toLogin->setObjectName(QStringLiteral("regLoginLink"));
    v->addWidget(altRow(T("이미 계정이 있나요?"), toLogin));

    connect(toLogin, &QPushButton::clicked, this, [this] { go(0); });
    connect(regGoogle, &QPushButton::clicked, this, [this] { google(regMsg); });
    connect(submit, &QPushButton::clicked, this, [this, submit] { registerStep(submit); });
    return f;
}

// Posts the form and, on success, goes to the verification page directly instead of through
// afterToken, since it has its own message about the mail to show there.
void AuthWindow::registerStep(QPushButton* button)
{
    // Length, matching passwords and consent are the service's to check.
    QJsonObject body;
    body.insert(QStringLiteral("username"), regUser->text().trimmed());
    body.insert(QStringLiteral("email"), regEmail->text().trimmed());
    // The passwords go exactly as typed, while the name and address are trimmed: a space at either
    // end may be part of a password.
    body.insert(QStringLiteral("password"), regPass->text());
    body.insert(QStringLiteral("password2"), regPass2->text());
    body.insert(QStringLiteral("agree"), regAgree->isChecked());
    body.insert(QStringLiteral("device"), Api::I().device());
    send(button, T("동의하고 가입하기"), QStringLiteral("register"), body, [this](const ApiResult& r) {
        const QString failed = T("가입 중 오류가 발생했어요.");
        if (!r.ok) {
            setMsg(regMsg, r.error.isEmpty() ? failed : r.error, true);
            return;
        }
        // The account exists from here on, so the passwords leave the hidden fields even if
        // opening the session fails below. After a refused request they stay for another try.
        regPass->clear();
        regPass2->clear();
        // This must come before noteUnkept and showVerify, because both work from the session and
        // user it sets up.
        if (!Store::I().signedIn(r.json)) {
            setMsg(regMsg, failed, true);
            return;
        }
        noteUnkept(r.json);
        // A missing "verify_sent" counts as not sent, so the user is pointed to the resend button
        // rather than told to wait for a mail.
        showVerify(r.json.value(QStringLiteral("verify_sent")).toBool(false)
                       ? T("인증 메일을 보냈어요. 메일함을 확인하세요.")
                       : T("인증 메일을 보내지 못했어요. 잠시 뒤 아래에서 다시 보내 주세요."));
    });
}

// The card is built with an empty info line and name; googleAnswer fills both each time before it
// shows the page.
QFrame* AuthWindow::buildGoogleSignup()
{
    QWidget* body = nullptr;
    QFrame* f = card(T("Google 계정으로 가입"), QString(), body);
    auto* v = static_cast<QVBoxLayout*>(body->layout());

    gsMsg = mkLabel(QString(), QStringLiteral("msgerr"));
    gsMsg->setObjectName(QStringLiteral("gsMsg"));
    gsMsg->hide();
    v->addWidget(gsMsg);
    gsInfo = mkLabel(QString(), QStringLiteral("sub"));
    gsInfo->setObjectName(QStringLiteral("gsInfo"));
    v->addWidget(gsInfo);
    gsUser = input(QString());
    gsUser->setObjectName(QStringLiteral("gsUser"));
    v->addWidget(field(T("사용할 아이디"), gsUser));
    v->addWidget(legal(gsAgree));
    gsAgree->setObjectName(QStringLiteral("gsAgree"));

    QPushButton* create = wide(T("동의하고 가입하기"), QStringLiteral("pri"));
    create->setObjectName(QStringLiteral("gsBtn"));
    v->addWidget(create);
    QPushButton* cancel = wide(T("취소"));
    cancel->setObjectName(QStringLiteral("gsCancel"));
    v->addWidget(cancel);

    connect(cancel, &QPushButton::clicked, this, [this] {
        // Dropping the token ends this attempt: a new one has to start with another Google
        // sign-in.
        pendingIdToken.clear();
        go(0);
    });
    connect(create, &QPushButton::clicked, this, [this, create] { googleSignupStep(create); });
    return f;
}

// Sends the token kept by googleAnswer together with the name and consent from the page. The
// service has to get the token again because the first request only reported that no account was
// there yet.
void AuthWindow::googleSignupStep(QPushButton* button)
{
    QJsonObject body;
    body.insert(QStringLiteral("id_token"), pendingIdToken);
    body.insert(QStringLiteral("username"), gsUser->text().trimmed());
    body.insert(QStringLiteral("agree"), gsAgree->isChecked());
    body.insert(QStringLiteral("device"), Api::I().device());
    send(button, T("동의하고 가입하기"), QStringLiteral("google_signup"), body, [this](const ApiResult& r) {
        if (r.ok) {
            pendingIdToken.clear();
            afterToken(r.json);
        } else {
            // The kept token stays, so the user can try another name.
            setMsg(gsMsg, r.error.isEmpty() ? T("가입 중 오류가 발생했어요.") : r.error, true);
        }
    });
}

// msg is the message line of the page whose button was pressed, loginMsg or regMsg, so the outcome
// is shown where the user started.
void AuthWindow::google(QLabel* msg)
{
    msg->hide();
    toast(T("브라우저에서 Google 로그인을 마쳐 주세요…"), this);
    // The sign-in is our child: it ends with this window and then never calls back.
    GoogleSignIn::start(this, [this, msg](const QString& idToken, const QString& error) {
        // The user has just been in the browser, so the window asks to come to the front before it
        // shows the result.
        raise();
        activateWindow();
        // The error text "cancel" is a marker and not a message: it gets its own wording in the
        // non-error style. Other non-empty texts are shown as they are, and an empty one means
        // that idToken can be used.
        if (error == QLatin1String("cancel"))
            setMsg(msg, T("Google 로그인을 취소했어요."), false);
        else if (!error.isEmpty())
            setMsg(msg, error, true);
        else
            googleAnswer(msg, idToken);
    });
}

// An ok answer comes in two kinds: with a "signup" entry there is no account yet and page 3 opens,
// without it the answer carries a session for afterToken.
void AuthWindow::googleAnswer(QLabel* msg, const QString& idToken)
{
    QJsonObject body;
    body.insert(QStringLiteral("id_token"), idToken);
    body.insert(QStringLiteral("device"), Api::I().device());
    // This request has no button to lock and so bypasses send, which means it needs its own check
    // that the window still lives. The check covers msg too, as the label belongs to the window.
    const QPointer<AuthWindow> self(this);
    Api::I().post(QStringLiteral("google"), body, [self, msg, idToken](const ApiResult& r) {
        if (!self)
            return;
        if (!r.ok) {
            self->setMsg(msg, r.error.isEmpty() ? T("Google 로그인에 실패했어요.") : r.error, true);
            return;
        }
        if (!r.json.contains(QStringLiteral("signup"))) {
            self->afterToken(r.json);
            return;
        }
        const QJsonObject su = r.json.value(QStringLiteral("signup")).toObject();
        // The token is kept for googleSignupStep, which runs only after the user has confirmed a
        // name.
        self->pendingIdToken = idToken;
        self->gsInfo->setText(T("{email} 으로 새 계정을 만들어요.",
                                {{QStringLiteral("email"), su.value(QStringLiteral("email")).toString()}}));
        self->gsUser->setText(su.value(QStringLiteral("username")).toString());
        // The page is reused between attempts, so a consent ticked for an earlier one must not
        // carry over.
        self->gsAgree->setChecked(false);
        self->go(3);
    });
}
