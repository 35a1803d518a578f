#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/i18n.h"
#include "app/theme.h"
#include "data/store.h"
#include "tests/support/storefixture.h"
#include "views/mainwindow.h"

// What the workflow tests share: a signed-in store, and driving the modal dialogs the
// workflows open.
namespace flowkit {

inline void setUp()
{
    I18n::init();
    Theme::apply(false);
    memoryKeyring();
}

// An empty notebook of a signed-in user.
inline void freshStore()
{
    Store& s = Store::I();
    openStore(s, 7);
    s.items.clear();
    s.folders.clear();
    s.queue.clear();
    s.lastSubject.clear();
    s.lastFolder.clear();
}

// The main window the workflow tests run under, over a fresh notebook; made once.
inline std::unique_ptr<MainWindow> startWindow()
{
    setUp();
    freshStore();
    return std::make_unique<MainWindow>();
}

// Before each case: the notebook emptied and the window back at its first view.
inline void resetWindow(MainWindow& w)
{
    freshStore();
    w.state = ViewState();
    w.render();
}

// Runs f on the next modal dialog once it is up (one other than after, when given). A
// dialog f leaves open (a failed check) is closed after a while, so that the test
// cannot hang.
inline void whenModal(std::function<void(QWidget*)> f, QPointer<QWidget> after = {})
{
    QTimer::singleShot(0, qApp, [f, after] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || (after && w == after.data() && w->isVisible())) {
            // Not up yet: the caller may still be preparing it, or the last one closing.
            whenModal(f, after);
            return;
        }
        const QPointer<QWidget> guard(w);
        QTimer::singleShot(5000, qApp, [guard] {
            if (guard)
                guard->close();
        });
        f(w);
    });
}

inline QPushButton* button(QWidget* w, const QString& text)
{
    // Widgets of a page built while the dialog shows appear on the next pass of the loop.
    QCoreApplication::processEvents();
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

inline void click(QWidget* w, const QString& text)
{
    QPushButton* b = button(w, text);
    QVERIFY2(b, qPrintable(text));
    QTest::mouseClick(b, Qt::LeftButton);
}

// The text of a modal message or prompt: its labels, joined.
inline QString texts(QWidget* w)
{
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->text().isEmpty())
            out << l->text();
    }
    return out.join(QLatin1Char('\n'));
}

// Answers the next prompt with text (a null text cancels it).
inline void answerPrompt(const QString& text, QString* label = nullptr)
{
    whenModal([text, label](QWidget* d) {
        if (label)
            *label = texts(d);
        if (text.isNull()) {
            click(d, T(QStringLiteral("취소")));
            return;
        }
        auto* edit = d->findChild<QLineEdit*>();
        QVERIFY(edit);
        // Typed as a paste would: key clicks take ASCII only.
        edit->setText(text);
        click(d, T(QStringLiteral("확인")));
    });
}

// The message a toast shows over the window now, or "" when none.
inline QString lastToast(QWidget* window)
{
    if (!window)
        return {};
    for (const QLabel* l : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->testAttribute(Qt::WA_TransparentForMouseEvents))
            return l->text();
    }
    return {};
}

inline void clearToast(QWidget* window)
{
    for (QLabel* l : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (l->testAttribute(Qt::WA_TransparentForMouseEvents))
            l->clear();
    }
}

// Picks the combo entry whose value is value in the dialog.
inline void choose(QWidget* d, const QString& value)
{
    auto* box = d->findChild<QComboBox*>();
    QVERIFY(box);
    const int at = box->findData(value);
    QVERIFY2(at >= 0, qPrintable(value));
    box->setCurrentIndex(at);
}

} // namespace flowkit
