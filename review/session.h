#pragma once

#include <QList>
#include <QPointer>

#include "app/dlg.h"
#include "app/guard.h"
#include "data/models.h"

// One review run: each question's photo, then its answer side, then right or wrong;
// after the last question a summary. A practice run records nothing.
class Session : public Dlg
{
    Q_OBJECT

public:
    Session(QWidget* parent, const QList<Item>& items, bool practice);
    ~Session() override;

    void draw();
    void answer(bool correct);

    // Read by the summary and by tests.
    int index() const { return idx; }
    int rightCount() const { return okCount; }
    int wrongCount() const { return badCount; }
    int skippedCount() const { return skipped; }
    bool isRevealed() const { return revealed; }
    bool isPractice() const { return practice; }
    QWidget* page() const { return content; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // True when the key was one of the run's own.
    bool runKey(QKeyEvent* e);
    // What the filter learns of key releases, mouse presses and the window losing focus.
    void watchInput(QEvent* e);
    void clicked(bool correct);
    void reveal();
    void drawQuestion(QVBoxLayout* lay);
    void drawSummary(QVBoxLayout* lay);
    void redo();
    bool current() const { return idx < items.size(); }

    QList<Item> items;
    bool practice;
    int idx = 0;
    int okCount = 0;
    int badCount = 0;
    // Questions whose item was deleted (by a sync) before they were answered: their
    // answers are neither recorded nor counted.
    int skipped = 0;
    bool revealed = false;
    bool busy = false;
    // The key that showed the answer side, until its release is seen: no answer is taken
    // while it is still down, so a held or doubled key never answers for the user.
    int revealKey = 0;
    // The press being handled is the second one of a double click.
    bool doublePress = false;
    QList<Item> wrongItems;
    QWidget* content = nullptr;
    QPointer<QWidget> focusButton;
    // The window and the signed-in session the run was started for; once either is
    // gone no answer is recorded.
    SessionGuard guard;
};
