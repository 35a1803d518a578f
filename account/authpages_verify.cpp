// The e-mail verification page of the sign-in window.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/authparts.h"
#include "account/authwindow.h"
#include "app/i18n.h"
#include "app/widgets.h"
#include "data/api.h"
#include "data/store.h"

using namespace AuthParts;

// Keeps a signed-in user whose address is not verified on one page until the service reports it
// verified. The page is entered through showVerify, which reads the address from Store, so the
// store must have its user first. From there resendStep, refreshStep and addressStep ask the
// service, and an answer ends in a message here or in the signedIn signal. logoutStep leads back
// to the login page. Answers can arrive late, so the callbacks that do not go through send test a
// QPointer to the window before they touch it.
QFrame* AuthWindow::buildVerify()
{
    QWidget* body = nullptr;
    QFrame* f = card(T("이메일 인증"), QString(), body);
    auto* v = static_cast<QVBoxLayout*>(body->layout());

    verifyMsg = mkLabel(QString(), QStringLiteral("msgok"));
    verifyMsg->setObjectName(QStringLiteral("verifyMsg"));
    verifyMsg->hide();
    v->addWidget(verifyMsg);
    verifyInfo = mkLabel(QString(), QStringLiteral("sub"));
    verifyInfo->setObjectName(QStringLiteral("verifyInfo"));
    v->addWidget(verifyInfo);

    QPushButton* resend = wide(T("인증 메일 다시 보내기"), QStringLiteral("pri"));
    resend->setObjectName(QStringLiteral("resendBtn"));
    v->addWidget(resend);
    QPushButton* refresh = wide(T("인증했어요 · 새로고침"));
    refresh->setObjectName(QStringLiteral("refreshBtn"));
    v->addWidget(refresh);
    changeEmail = link(T("이메일 주소 바꾸기"));
    changeEmail->setObjectName(QStringLiteral("changeEmail"));
    v->addWidget(altRow(QString(), changeEmail));

    emailBox = new QWidget;
    emailBox->setObjectName(QStringLiteral("emailBox"));
    auto* eb = new QVBoxLayout(emailBox);
    eb->setContentsMargins(0, 0, 0, 0);
    eb->setSpacing(10);
    verifyEmail = input(QString());
    verifyEmail->setObjectName(QStringLiteral("verifyEmail"));
    eb->addWidget(field(T("이메일"), verifyEmail));
    QPushButton* save = wide(T("저장하고 인증 메일 보내기"));
    save->setObjectName(QStringLiteral("saveEmailBtn"));
    eb->addWidget(save);
    emailBox->hide();
    v->addWidget(emailBox);

    QPushButton* logout = link(T("로그아웃"));
    logout->setObjectName(QStringLiteral("logoutLink"));
    v->addWidget(altRow(QString(), logout));

    connect(changeEmail, &QPushButton::clicked, this, [this] {
        // isHidden tells whether the box itself was hidden, so each click flips it. The field is
        // refilled from the store at every click, which drops an unsaved edit.
        emailBox->setVisible(emailBox->isHidden());
        verifyEmail->setText(Store::I().user.email);
    });
    connect(resend, &QPushButton::clicked, this, [this, resend] { resendStep(resend); });
    connect(refresh, &QPushButton::clicked, this, [this, refresh] { refreshStep(refresh); });
    connect(save, &QPushButton::clicked, this, [this, save] { addressStep(save); });
    connect(logout, &QPushButton::clicked, this, [this] { logoutStep(); });
    return f;
}

// Opens page 4, or refreshes it when it is already open, as addressStep does after a change.
// Without a stored address the info line has only its second sentence and the link offers to enter
// an address instead of changing it.
void AuthWindow::showVerify(const QString& msg)
{
    go(4);
    const QString e = Store::I().user.email;
    const QString need = T("Vemra를 쓰려면 이메일 인증이 필요해요.");
    // The first sentence shows in Korean in every language: set apart, it keeps its
    // place before the second in a right-to-left paragraph.
    verifyInfo->setText(e.isEmpty() ? need
                                    : bidiIsolated(T("{email} 으로 보낸 메일의 링크를 누르면 인증이 끝나요.",
                                                     {{QStringLiteral("email"), e}}))
                                          + QLatin1Char(' ') + need);
    changeEmail->setText(noMnemonic(e.isEmpty() ? T("이메일 입력") : T("이메일 주소 바꾸기")));
    // This follows go, which leaves verifyMsg alone for page 4; an empty msg hides the line, so a
    // message from an earlier visit does not linger.
    setMsg(verifyMsg, msg, false);
}

// The answer has three outcomes: an error, a mail sent again, or the news that the address is
// already verified. The last one fetches the user anew and then leaves the page.
void AuthWindow::resendStep(QPushButton* button)
{
    const QString caption = T("인증 메일 다시 보내기");
    send(button, caption, QStringLiteral("verify_resend"), QJsonObject(), [this](const ApiResult& r) {
        if (!r.ok) {
            setMsg(verifyMsg, r.error, true);
            return;
        }
        if (!r.json.value(QStringLiteral("verified")).toBool(false)) {
            setMsg(verifyMsg, r.json.value(QStringLiteral("message")).toString(), false);
            return;
        }
        // The server has just said verified: a failed "me" (a brief network loss) must
        // not keep the user on this page. The store then holds its user as verified.
        const QPointer<AuthWindow> self(this);
        // The number identifies the session that asks. If the user logs out and signs in again
        // before "me" answers, the numbers differ and the late answer is ignored.
        const quint64 session = Store::I().session();
        Store::I().refreshMe([self, session](const ApiResult& me) {
            Store& st = Store::I();
            if (!self || st.session() != session || st.user.id == 0)
                return; // a 401 ended the session: the login page is up
            if (me.ok && !st.user.verified) {
                self->checkedMe(me); // the server itself takes the "verified" back
                return;
            }
            // If the user is still unverified here, "me" has failed. The flag is set on a copy and
            // handed to applyUser, so the change goes through the store before signedIn is
            // emitted.
            if (!st.user.verified) {
                User u = st.user;
                u.verified = true;
                st.applyUser(u);
            }
            emit self->signedIn();
        });
    });
}

// The request goes through Store rather than Api::post, so send cannot be used and this method
// does the same work itself: lock the button, check the window, restore the caption, then read the
// answer.
void AuthWindow::refreshStep(QPushButton* button)
{
    busy(button, true);
    const QPointer<AuthWindow> self(this);
    Store::I().refreshMe([self, button](const ApiResult& r) {
        if (!self)
            return;
        self->busy(button, false, T("인증했어요 · 새로고침"));
        self->checkedMe(r);
    });
}

// Reads the verified flag from the store and not from r, so it may be called only once refreshMe
// has applied the answer.
void AuthWindow::checkedMe(const ApiResult& r)
{
    if (!r.ok)
        setMsg(verifyMsg, r.error, true);
    else if (Store::I().user.verified)
        emit signedIn();
    else
        setMsg(verifyMsg, T("아직 인증되지 않았어요. 메일의 링크를 눌러 주세요."), true);
}

void AuthWindow::addressStep(QPushButton* button)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), verifyEmail->text().trimmed());
    send(button, T("저장하고 인증 메일 보내기"), QStringLiteral("verify_email"), body, [this](const ApiResult& r) {
        if (!r.ok) {
            setMsg(verifyMsg, r.error, true);
            return;
        }
        emailBox->hide();
        const QString message = r.json.value(QStringLiteral("message")).toString();
        const User u = User::fromJson(r.json.value(QStringLiteral("user")).toObject());
        // An id of 0 stands for no user, which is what a reply without a "user" object is taken
        // for.
        if (u.id != 0) {
            // The store takes the new user before showVerify runs, because the info line gets its
            // address from there.
            Store::I().applyUser(u);
            showVerify(message);
            return;
        }
        // An answer without the user: keep the one we have and ask for it again, so the
        // page names the new address once the server tells it.
        showVerify(message);
        const QPointer<AuthWindow> self(this);
        Store::I().refreshMe([self, message](const ApiResult& me) {
            // showVerify switches to page 4, so it must not run if the user has logged out or gone
            // on meanwhile. value(4) gives null instead of failing if the list is too short.
            if (self && me.ok && self->pages.value(4) && self->pages[4]->isVisible())
                self->showVerify(message);
        });
    });
}

// The login page appears only when the store calls back, so the verification page stays up while
// the logout is running.
void AuthWindow::logoutStep()
{
    const QPointer<AuthWindow> self(this);
    Store::I().logout([self] {
        if (!self)
            return;
        self->go(0);
        self->loginMsg->clear();
        self->loginMsg->hide();
        self->loginUser->setFocus(Qt::OtherFocusReason);
    });
}
