// The settings dialog: language, daily goal, reminder, subject and error-type lists.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimeEdit>

#include "account/dialogs.h"
#include "account/settingsparts.h"
#include "app/dlg.h"
#include "app/guard.h"
#include "app/i18n.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "data/store.h"
#include "views/mainwindow.h"

// Puts the current goal in front when it is not a standard one, so the combo box has an entry to
// select for it. A goal of 12 gives 12, 5, 10, 15, 20, 30, 50; a goal of 10 gives just the six
// standard values. The key of an entry is the number as text, which settings() parses again on
// saving.
ComboOptions Dialogs::goalOptions(int goal)
{
    ComboOptions out;
    const QList<int> standard{5, 10, 15, 20, 30, 50};
    auto option = [](int n) {
        return std::pair<QString, QString>{QString::number(n), T(QStringLiteral("하루 {n}문제"), {{QStringLiteral("n"), n}})};
    };
    if (!standard.contains(goal))
        out.append(option(goal));
    for (int n : standard)
        out.append(option(n));
    return out;
}

QStringList Dialogs::splitList(const QString& text)
{
    return commaList(text);
}

// Reads the same "HH:mm" form that settings() writes. "07:30" is kept, while an empty text or
// "25:00" does not parse and falls back to 19:00.
QTime Dialogs::reminderTime(const QString& text)
{
    const QTime t = QTime::fromString(text, QStringLiteral("HH:mm"));
    return t.isValid() ? t : QTime(19, 0);
}

// Shows the message at once, with the real number of due items if there are any and a sample text
// otherwise. Without a main window, or without a tray icon among its children, nothing happens.
void Dialogs::testReminder()
{
    MainWindow* w = MainWindow::I();
    if (!w)
        return;
    QSystemTrayIcon* tray = w->findChild<QSystemTrayIcon*>();
    if (!tray)
        return;
    const int n = Store::I().dueCount();
    if (n > 0)
        tray->showMessage(T(QStringLiteral("오늘 복습할 오답 {n}개"), {{QStringLiteral("n"), n}}),
                          T(QStringLiteral("잊기 직전이 다시 풀기 가장 좋은 때예요. 몇 분이면 끝나요!")), Theme::appIcon(), 8000);
    else
        tray->showMessage(T(QStringLiteral("알림 테스트")), T(QStringLiteral("이렇게 알림이 와요.")), Theme::appIcon(), 8000);
}

// The widgets hold the edits until the dialog is accepted, so cancelling or closing it leaves the
// stored settings and the language untouched.
void Dialogs::settings(QWidget* parent)
{
    Store& st = Store::I();
    const Settings& s = st.settings;

    Dlg d(parent, T(QStringLiteral("설정")), QStringLiteral("sliders"), 520);
    ComboOptions langs;
    for (const I18n::Lang& l : I18n::langs())
        langs.append({l.first, l.second});
    QComboBox* lang = combo(langs, I18n::code());
    lang->setObjectName(QStringLiteral("lang"));
    QString langCaption = T(QStringLiteral("언어"));
    // In any language but English the caption also carries the word "Language", so the box can be
    // found by someone who cannot read the current one.
    if (I18n::code() != QLatin1String("en"))
        langCaption += QStringLiteral(" · Language");
    d.body->addWidget(field(langCaption, lang));

    QComboBox* goal = combo(goalOptions(s.goal), QString::number(s.goal));
    goal->setObjectName(QStringLiteral("goal"));
    d.body->addWidget(field(T(QStringLiteral("하루 복습 목표")), goal));

    auto* remind = new QWidget;
    auto* rl = new QVBoxLayout(remind);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(5);
    rl->addWidget(mkLabel(T(QStringLiteral("복습 알림")), QStringLiteral("fl")));
    QHBoxLayout* r = row(8);
    auto* every = new QCheckBox(noMnemonic(T(QStringLiteral("매일"))));
    every->setObjectName(QStringLiteral("notifyOn"));
    every->setChecked(s.notifyOn);
    auto* time = new QTimeEdit;
    time->setObjectName(QStringLiteral("notifyTime"));
    // A time reads left to right in every language; a right-to-left time edit shows
    // 19:00 as 00:19. The direction must come before the format, which it orders.
    time->setLayoutDirection(Qt::LeftToRight);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setTime(reminderTime(s.notifyTime));
    time->setFixedWidth(100);
    QPushButton* test = mkBtn(T(QStringLiteral("테스트")), QStringLiteral("bell"), {}, true);
    test->setObjectName(QStringLiteral("testReminder"));
    r->addWidget(every);
    r->addWidget(time);
    // This label takes the spare width, which moves the test button to the end of the row.
    r->addWidget(mkLabel(T(QStringLiteral("에 복습할 오답이 있으면 알려 주기"))), 1);
    r->addWidget(test);
    rl->addLayout(r);
    rl->addWidget(mkLabel(bidiIsolated(QSystemTrayIcon::supportsMessages()
                                           ? T(QStringLiteral("Vemra를 열어 둔 채 알림 영역에서 계속 실행해요."))
                                           : T(QStringLiteral("이 브라우저는 알림을 지원하지 않아요."))),
                          QStringLiteral("hint")));
    d.body->addWidget(remind);
    // The test does not look at the checkbox or the time above, and it needs no saving first.
    QObject::connect(test, &QPushButton::clicked, &d, [] { testReminder(); });

    // Shows a list as one comma-separated text, which splitList() takes apart again on saving. A
    // name that itself contains a comma would therefore come back as more than one entry.
    auto listEdit = [](const QStringList& list, const char* name) {
        auto* e = new QPlainTextEdit(list.join(QStringLiteral(", ")));
        e->setObjectName(QLatin1String(name));
        e->setFixedHeight(76);
        return e;
    };
    QPlainTextEdit* subjects = listEdit(s.subjects, "subjects");
    d.body->addWidget(field(T(QStringLiteral("과목 목록 (쉼표로 구분)")), subjects));
    QPlainTextEdit* errTypes = listEdit(s.errTypes, "errTypes");
    d.body->addWidget(field(T(QStringLiteral("오류 유형 목록 (쉼표로 구분)")), errTypes));
    d.body->addWidget(mkLabel(T(QStringLiteral("이미 등록한 오답의 과목/유형 이름은 바뀌지 않습니다.")), QStringLiteral("hint")));

    QPushButton* cancel = mkBtn(T(QStringLiteral("취소")));
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QPushButton* save = mkBtn(T(QStringLiteral("저장")), {}, QStringLiteral("pri"));
    save->setObjectName(QStringLiteral("save"));
    QObject::connect(save, &QPushButton::clicked, &d, &QDialog::accept);
    d.buttons()->addWidget(cancel);
    d.buttons()->addWidget(save);

    // Created before exec(), whose event loop can run for a long time, and asked afterwards. If it
    // no longer holds, the edits are dropped instead of being written into the store.
    const SessionGuard guard(parent);
    if (d.exec() != QDialog::Accepted || !guard.ok())
        return;

    // Read when saving: a sync meanwhile keeps what it brought for the other keys.
    Settings& out = st.settings;
    out.subjects = splitList(subjects->toPlainText());
    out.errTypes = splitList(errTypes->toPlainText());
    bool ok = false;
    const int g = goal->currentData().toString().toInt(&ok);
    // Text that is no number, or a number below 1, becomes 10, so the stored goal is at least 1.
    out.goal = ok && g >= 1 ? g : 10;
    out.notifyOn = every->isChecked();
    out.notifyTime = time->time().toString(QStringLiteral("HH:mm"));
    // Saved before the language is switched, so whatever reacts to langChanged() already finds the
    // new settings.
    st.saveSettings();

    const QString code = lang->currentData().toString();
    // Choosing the language already in use sends no signal. Otherwise setLang() must come before
    // the signal, so that its receivers fetch their texts in the new language. Without a main
    // window the language stays as it is.
    if (code != I18n::code()) {
        if (MainWindow* w = MainWindow::I()) {
            I18n::setLang(code);
            emit w->langChanged();
        }
    }
}
