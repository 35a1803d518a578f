/*
 * Builds the sign-in window and the machinery its pages share. The constructor puts five cards
 * into pages, where the position is the page number, and leaves them hidden until showLogin or
 * showVerify picks one through go. A step such as login collects its fields and calls send, which
 * locks the button with busy, posts, unlocks it and passes the answer on; errors are shown with
 * setMsg. A successful login or Google sign-in ends in afterToken, which opens the session in
 * Store and then either emits signedIn or shows the verification page.
 */
#include "account/authwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>
#include <memory>

#include "account/authparts.h"
#include "app/focusring.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/langmenu.h"
#include "app/theme.h"
#include "app/toast.h"
#include "app/widgets.h"
#include "data/api.h"
#include "data/store.h"

using namespace AuthParts;

// The pages must be built before loadConfig is called, because its callback works on loginGoogle
// and regGoogle, which buildLogin and buildRegister create.
AuthWindow::AuthWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(T("Vemra"));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* top = new QWidget;
    QHBoxLayout* tr = row(8);
    tr->setContentsMargins(18, 12, 18, 0);
    top->setLayout(tr);
    tr->addStretch(1);
    QPushButton* lang = langButton();
    lang->setObjectName(QStringLiteral("langBtn"));
    connect(lang, &QPushButton::clicked, this,
            [this, lang] { popLangMenu(lang, [this] { emit langChanged(); }); });
    tr->addWidget(lang);
    v->addWidget(top);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* box = new QWidget;
    auto* c = new QVBoxLayout(box);
    c->setContentsMargins(16, 10, 16, 30);

    // The order is fixed: go(0) to go(4), the names below and the first-field table in go all
    // count on it. A new page has to be added to all of them.
    pages = {buildLogin(), buildRegister(), buildForgot(), buildGoogleSignup(), buildVerify()};
    c->addStretch(1);
    static const char* const names[] = {"loginPage", "registerPage", "forgotPage", "googleSignupPage", "verifyPage"};
    for (int i = 0; i < pages.size(); ++i) {
        QWidget* p = pages[i];
        p->setObjectName(QLatin1String(names[i]));
        p->setFixedWidth(440);
        // Nothing is chosen yet; whoever creates the window must call showLogin or showVerify to
        // get a page.
        p->hide();
        c->addWidget(p, 0, Qt::AlignHCenter);
    }

    auto* foot = new QWidget;
    QHBoxLayout* fr = row(14);
    foot->setLayout(fr);
    QPushButton* terms = link(T("이용약관"));
    QPushButton* privacy = link(T("개인정보 처리방침"));
    terms->setObjectName(QStringLiteral("termsLink"));
    privacy->setObjectName(QStringLiteral("privacyLink"));
    connect(terms, &QPushButton::clicked, this, [] { openLegal(QStringLiteral("terms")); });
    connect(privacy, &QPushButton::clicked, this, [] { openLegal(QStringLiteral("privacy")); });
    fr->addStretch(1);
    fr->addWidget(terms);
    fr->addWidget(privacy);
    fr->addStretch(1);
    c->addSpacing(14);
    c->addWidget(foot);
    c->addStretch(1);

    scroll->setWidget(box);
    v->addWidget(scroll, 1);
    resize(980, 760);

    // Until the configuration has answered, both Google buttons show.
    const QPointer<AuthWindow> self(this);
    Store::I().loadConfig([self] {
        if (!self)
            return;
        const QJsonObject& cfg = Store::I().config;
        // An empty configuration keeps the buttons, as nothing is known then. One that has arrived
        // with an empty or missing "google_client_id" hides both.
        const bool show = !cfg.value(QStringLiteral("google_client_id")).toString().isEmpty() || cfg.isEmpty();
        self->loginGoogle->setVisible(show);
        // The sign-up button also needs "allow_register", and a missing entry counts as allowed.
        // With a client id and "allow_register" false, only the login page keeps its Google
        // button.
        self->regGoogle->setVisible(show && cfg.value(QStringLiteral("allow_register")).toBool(true));
    });
}

AuthWindow::~AuthWindow() = default;

// Makes the frame, logo and headings common to the pages. The caller gets body back through the
// reference and adds its own widgets to that widget's vertical layout; the frame owns body.
QFrame* AuthWindow::card(const QString& title, const QString& sub, QWidget*& body)
{
    auto* f = new QFrame;
    f->setProperty("cls", QStringLiteral("authcard"));
    auto* v = new QVBoxLayout(f);
    v->setContentsMargins(34, 30, 34, 30);
    v->setSpacing(12);

    auto* head = new QWidget;
    QHBoxLayout* h = row(10);
    head->setLayout(h);
    auto* logo = new QLabel;
    logo->setPixmap(Theme::logoPix(32));
    QLabel* name = mkLabel(T("Vemra"));
    name->setStyleSheet(QStringLiteral("font-size:17px;font-weight:700;"));
    h->addWidget(logo);
    h->addWidget(name);
    h->addStretch(1);
    v->addWidget(head);

    v->addSpacing(6);
    v->addWidget(mkLabel(title, QStringLiteral("h2")));
    if (!sub.isEmpty())
        v->addWidget(mkLabel(sub, QStringLiteral("sub")));

    body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(0, 4, 0, 0);
    b->setSpacing(10);
    v->addWidget(body);
    return f;
}

// Shows one page and clears the messages of the others, so an old error does not reappear on a
// later visit. An index outside the list would hide all pages.
void AuthWindow::go(int index)
{
    for (int i = 0; i < pages.size(); ++i)
        pages[i]->setVisible(i == index);
    // go(4) spares verifyMsg, while go(0) hides all five lines. Callers that want a message on the
    // new page must therefore set it after go, as showLogin does.
    for (QLabel* m : {loginMsg, regMsg, forgotMsg, gsMsg, verifyMsg}) {
        if (m != verifyMsg || index != 4)
            m->hide();
    }
    // Typing goes into the page's first field at once.
    QLineEdit* first[] = {loginUser, regUser, forgotUser, gsUser, nullptr};
    // Page 4 has no entry in the table because its address field starts out hidden, so the focus
    // is not moved there.
    if (index >= 0 && index < int(std::size(first)) && first[index])
        first[index]->setFocus(Qt::OtherFocusReason);
}

// Shows text in the error or the normal style; an empty text hides the line.
void AuthWindow::setMsg(QLabel* label, const QString& text, bool isErr)
{
    label->setProperty("cls", isErr ? QStringLiteral("msgerr") : QStringLiteral("msgok"));
    label->setText(text);
    label->setVisible(!text.isEmpty());
    // Qt does not apply style sheet rules again when a dynamic property changes, so without this
    // the line would keep the colours of its previous kind.
    repolish(label);
    if (text.isEmpty())
        return;
    // The line sits at the top of its card: scroll it into view once laid out.
    const QPointer<QLabel> l(label);
    QTimer::singleShot(0, this, [this, l] {
        // The page may have changed before the timer fires, so a label that is gone or hidden is
        // left alone.
        if (l && l->isVisible() && scroll)
            scroll->ensureWidgetVisible(l, 0, 16);
    });
}

// Calls come in pairs around a request. The second one has to pass the caption, because the
// button's own text was overwritten by the first and is not remembered here.
void AuthWindow::busy(QPushButton* button, bool on, const QString& caption)
{
    // A disabled button hands its focus to the next control, where a second Space would
    // start something else: the focus waits on the card meanwhile and comes back after.
    if (on && button->hasFocus()) {
        const bool ring = keyboardFocused(button);
        // The property holds 2 for focus with a visible keyboard ring and 1 for focus without it.
        // When it is not set it reads as 0, meaning the button had no focus to give back.
        button->setProperty("busyFocus", ring ? 2 : 1);
        // The walk up the parents ends at the card that contains the button, which is an entry of
        // pages.
        for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
            if (pages.contains(w)) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    button->setEnabled(!on);
    button->setText(noMnemonic(on ? T("처리 중…") : caption));
    if (!on) {
        const int had = button->property("busyFocus").toInt();
        button->setProperty("busyFocus", QVariant());
        QWidget* now = QApplication::focusWidget();
        // The focus returns only if it is still on a card or nowhere. If the user has clicked into
        // a field meanwhile, it stays there. A stored 2 comes back as Tab focus, so the ring shows
        // again.
        if (had && button->isVisible() && (!now || pages.contains(now)))
            button->setFocus(had == 2 ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
}

void AuthWindow::send(QPushButton* button, const QString& caption, const QString& action, const QJsonObject& body,
                      const std::function<void(const ApiResult&)>& answer)
{
    busy(button, true);
    const QPointer<AuthWindow> self(this);
    Api::I().post(action, body, [self, button, caption, answer](const ApiResult& r) {
        // The button is a child of the window, so this one check covers both.
        if (!self)
            return;
        // The button is released before answer runs, so a page switch made by answer has the last
        // word on the focus.
        self->busy(button, false, caption);
        answer(r);
    });
}

// Builds the consent block for the registration and Google sign-up pages. Each passes its own
// member to receive the new check box, whose state is read when the form is sent.
QWidget* AuthWindow::legal(QCheckBox*& box)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    box = new QCheckBox(noMnemonic(bidiIsolated(T("(필수) 이용약관 및 개인정보 처리방침에 동의합니다."))));
    v->addWidget(box);

    auto* links = new QWidget;
    QHBoxLayout* h = row(12);
    links->setLayout(h);
    h->addSpacing(24); // under the box's text; a spacing item follows the layout direction
    QPushButton* terms = link(T("이용약관 보기"));
    QPushButton* privacy = link(T("개인정보 처리방침 보기"));
    connect(terms, &QPushButton::clicked, this, [] { openLegal(QStringLiteral("terms")); });
    connect(privacy, &QPushButton::clicked, this, [] { openLegal(QStringLiteral("privacy")); });
    h->addWidget(terms);
    h->addWidget(privacy);
    h->addStretch(1);
    v->addWidget(links);

    v->addWidget(mkLabel(T("서버는 개인이 운영하며 안정성을 보장하지 않아요. 점검·장애로 서비스가 멈추거나 데이터가 "
                           "손실될 수 있으니, 중요한 오답은 앱의 .err 내보내기로 정기 백업하세요."),
                         QStringLiteral("hint")));
    return w;
}

// The order matters: go hides loginMsg, so the message has to be set after it.
void AuthWindow::showLogin(const QString& msg, bool isErr)
{
    go(0);
    setMsg(loginMsg, msg, isErr);
    loginUser->setFocus(Qt::OtherFocusReason);
}

QFrame* AuthWindow::buildLogin()
{
    QWidget* body = nullptr;
    QFrame* f = card(T("로그인"), T("내 오답을 어디서든 이어서 관리하세요."), body);
    auto* v = static_cast<QVBoxLayout*>(body->layout());

    loginMsg = mkLabel(QString(), QStringLiteral("msgerr"));
    loginMsg->setObjectName(QStringLiteral("loginMsg"));
    loginMsg->hide();
    v->addWidget(loginMsg);

    loginUser = input(QString());
    loginUser->setObjectName(QStringLiteral("loginUser"));
    v->addWidget(field(T("아이디 또는 이메일"), loginUser));
    loginPass = input(QString(), true);
    loginPass->setObjectName(QStringLiteral("loginPass"));
    v->addWidget(field(T("비밀번호"), loginPass));

    // Read once: a window built after a configuration arrived names its figure.
    const int days = Store::I().config.value(QStringLiteral("remember_days")).toInt(30);
    remember = new QCheckBox(noMnemonic(T("로그인 상태 유지 ({n}일)", {{QStringLiteral("n"), days}})));
    remember->setObjectName(QStringLiteral("remember"));
    remember->setChecked(true);
    v->addWidget(remember);

    QPushButton* submit = wide(T("로그인"), QStringLiteral("pri"));
    submit->setObjectName(QStringLiteral("loginBtn"));
    v->addWidget(submit);
    loginGoogle = googleBtn(T("Google 계정으로 로그인"));
    loginGoogle->setObjectName(QStringLiteral("loginGoogle"));
    v->addWidget(loginGoogle);

    QPushButton* forgot = link(T("비밀번호를 잊으셨나요?"));
    forgot->setObjectName(QStringLiteral("forgotLink"));
    v->addWidget(altRow(QString(), forgot));
    QPushButton* signup = link(T("회원가입"));
    signup->setObjectName(QStringLiteral("signupLink"));
    v->addWidget(altRow(T("계정이 없나요?"), signup));

    connect(forgot, &QPushButton::clicked, this, [this] {
        go(2);
        // After a successful request forgotStep leaves the confirmation showing, so each visit
        // switches back to the form. The name typed on the login page is carried over.
        forgotForm->show();
        forgotDone->hide();
        forgotUser->setText(loginUser->text());
    });
    connect(signup, &QPushButton::clicked, this, [this] { go(1); });
    connect(submit, &QPushButton::clicked, this, [this, submit] { login(submit); });
    connect(loginPass, &QLineEdit::returnPressed, this, [this, submit] { login(submit); });
    // Return in the name field moves on to the password; only Return there submits.
    connect(loginUser, &QLineEdit::returnPressed, this, [this] { loginPass->setFocus(Qt::OtherFocusReason); });
    connect(loginGoogle, &QPushButton::clicked, this, [this] { google(loginMsg); });
    return f;
}

// Checks for empty fields before posting, so an incomplete form costs no request. The name is
// trimmed first, so one made of spaces counts as empty, while a password of spaces is sent as it
// is.
void AuthWindow::login(QPushButton* button)
{
    const QString u = loginUser->text().trimmed();
    const QString p = loginPass->text();
    if (u.isEmpty() || p.isEmpty()) {
        setMsg(loginMsg, T("아이디와 비밀번호를 입력하세요."), true);
        return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("username"), u);
    body.insert(QStringLiteral("password"), p);
    body.insert(QStringLiteral("remember"), remember->isChecked());
    body.insert(QStringLiteral("device"), Api::I().device());
    send(button, T("로그인"), QStringLiteral("login"), body, [this](const ApiResult& r) {
        if (r.ok) {
            // The password is wiped only after success; after a refusal it stays so that it can be
            // corrected.
            loginPass->clear();
            afterToken(r.json);
        } else {
            setMsg(loginMsg, r.error.isEmpty() ? T("로그인하지 못했어요.") : r.error, true);
        }
    });
}

void AuthWindow::noteUnkept(const QJsonObject& reply)
{
    const QJsonValue asked = reply.value(QStringLiteral("remember"));
    // Only an explicit false ends the matter here. A reply without "remember", or with a value
    // that is not a boolean, counts as having asked.
    if (!(asked.isBool() ? asked.toBool() : true))
        return;
    const QPointer<AuthWindow> self(this);
    // The window is looked up when the notice is shown and not now: this one if it is still
    // visible, otherwise the active one, since the main window may have taken over by then.
    auto tell = [self] {
        QWidget* w = self && self->isVisible() ? self.data() : QApplication::activeWindow();
        toast(T("이 컴퓨터에는 로그인 상태를 저장할 수 없어요. 다음에 열 때 다시 로그인해 주세요."), w);
    };
    if (Api::I().keeping()) {
        // The keyring may be asking the user to create or unlock it, for as long as
        // the user takes: only a refusal is worth a word, and only to this session.
        const SessionGuard g(nullptr);
        // The handler has to disconnect itself, but the connection exists only after connect
        // returns. The shared pointer lets the copy inside the lambda see the value assigned
        // afterwards. With qApp as context, the handler also outlives this window.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&Api::I(), &Api::keepAnswered, qApp, [once, g, tell](bool kept) {
            QObject::disconnect(*once);
            if (!kept && g.ok())
                tell();
        });
        return;
    }
    if (Api::I().remembered())
        return;
    // After the switch: the main window may take this one's place right away.
    QTimer::singleShot(0, qApp, tell);
}

// Common end of the password login, the Google login and the Google sign-up. The store must open
// the session first, because noteUnkept and the verified check depend on it.
void AuthWindow::afterToken(const QJsonObject& reply)
{
    // An ok answer that opens no session (no token or no user) is no sign-in.
    if (!Store::I().signedIn(reply)) {
        showLogin(T("로그인하지 못했어요."), true);
        return;
    }
    noteUnkept(reply);
    if (Store::I().user.verified)
        emit signedIn();
    else
        showVerify(QString());
}
