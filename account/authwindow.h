#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
struct ApiResult;

// The window shown while nobody is signed in, or while the signed-in user's address is
// not verified yet. Five pages, one visible at a time: 0 login, 1 register, 2 password
// reset, 3 Google sign-up, 4 e-mail verification. Closing it ends the program (App).
//
// authwindow.cpp holds the frame and the login page; authpages_*.cpp the other pages.
class AuthWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AuthWindow(QWidget* parent = nullptr);
    ~AuthWindow() override;

    void showLogin(const QString& msg, bool isErr);
    void showVerify(const QString& msg);

signals:
    // A sign-in ended with a verified user.
    void signedIn();
    // Another interface language was chosen (and already loaded).
    void langChanged();

private:
    QFrame* card(const QString& title, const QString& sub, QWidget*& body);
    void go(int index);
    void setMsg(QLabel* label, const QString& text, bool isErr);
    void busy(QPushButton* button, bool on, const QString& caption = {});
    // Posts the action with the button busy; answer runs, with the button back to its
    // caption, only while this window lives.
    void send(QPushButton* button, const QString& caption, const QString& action, const QJsonObject& body,
              const std::function<void(const ApiResult&)>& answer);
    QWidget* legal(QCheckBox*& box);
    void afterToken(const QJsonObject& reply);
    // A sign-in that asked to be remembered but cannot be on this computer (no keyring
    // answers) says so, once, over the window that follows.
    void noteUnkept(const QJsonObject& reply);
    void google(QLabel* msg);

    QFrame* buildLogin();
    QFrame* buildRegister();
    QFrame* buildForgot();
    QFrame* buildGoogleSignup();
    QFrame* buildVerify();

    void login(QPushButton* button);
    void registerStep(QPushButton* button);
    void forgotStep(QPushButton* button);
    void googleSignupStep(QPushButton* button);
    void googleAnswer(QLabel* msg, const QString& idToken);
    void resendStep(QPushButton* button);
    void refreshStep(QPushButton* button);
    // The verification page's reading of a "me" answer.
    void checkedMe(const ApiResult& r);
    void addressStep(QPushButton* button);
    void logoutStep();

    QList<QWidget*> pages;
    QScrollArea* scroll = nullptr;
    QLineEdit* loginUser = nullptr;
    QLineEdit* loginPass = nullptr;
    QLineEdit* regUser = nullptr;
    QLineEdit* regEmail = nullptr;
    QLineEdit* regPass = nullptr;
    QLineEdit* regPass2 = nullptr;
    QLineEdit* forgotUser = nullptr;
    QLineEdit* gsUser = nullptr;
    QLineEdit* verifyEmail = nullptr;
    QCheckBox* remember = nullptr;
    QCheckBox* regAgree = nullptr;
    QCheckBox* gsAgree = nullptr;
    QLabel* loginMsg = nullptr;
    QLabel* regMsg = nullptr;
    QLabel* forgotMsg = nullptr;
    QLabel* gsMsg = nullptr;
    QLabel* verifyMsg = nullptr;
    QLabel* gsInfo = nullptr;
    QLabel* verifyInfo = nullptr;
    QWidget* forgotForm = nullptr;
    QWidget* forgotDone = nullptr;
    QWidget* emailBox = nullptr;
    QLabel* forgotDoneText = nullptr;
    QPushButton* loginGoogle = nullptr;
    QPushButton* regGoogle = nullptr;
    QPushButton* changeEmail = nullptr;
    QString pendingIdToken;
};
