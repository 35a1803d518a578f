#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QDateTime>
#include <QTimer>

#include <functional>

#include "data/models.h"
#include "views/viewstate.h"

class HomeView;
class ListPage;
class QFrame;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QSystemTrayIcon;
class QVBoxLayout;

// The window of a signed-in user: header with search and actions, side navigation and
// a page stack (dashboard, list). It re-renders whenever the store changes; the App
// builds, swaps and deletes it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window built last and not yet destroyed; null while none exists.
    static MainWindow* I();

    ViewState state;

    void render();
    void renderMain();
    void renderSide();
    void scheduleRender();
    // The render a change asked for, now instead of on the next pass of the loop.
    void renderPending();
    void setView(const QString& view);
    void goHome();
    void goList();
    QString viewTitle() const;
    void focusSearch();
    QList<Item> visibleItems() const;
    // The same as pointers into the store, for readers done before the store changes.
    QList<const Item*> visibleRefs() const;
    // What "print the current list" prints: the filtered list on home, else the list on screen.
    QList<Item> printList() const;
    void updateSync();
    void moreMenu(QWidget* anchor);
    void langMenu(QWidget* anchor);
    void addPhotos();
    void camera();
    void paste();

    QFrame* header = nullptr;
    QLineEdit* search = nullptr;
    QPushButton* syncBtn = nullptr;
    QPushButton* langBtn = nullptr;
    QWidget* side = nullptr;
    QVBoxLayout* sideLay = nullptr;
    QScrollArea* sideScroll = nullptr;
    QStackedWidget* stack = nullptr;
    QScrollArea* homeScroll = nullptr;
    HomeView* home = nullptr;
    ListPage* list = nullptr;
    QTimer renderTimer;
    QTimer remindTimer;
    // What the reminder showed; tests give the window a clock of their own.
    enum class Reminded { Nothing, Toast, Balloon };
    Reminded checkReminder();
    std::function<QDateTime()> clock;
    void setupTray();
    // A full sync from a button, menu entry or key, with a toast that matches the button.
    void syncWithToast();
    QSystemTrayIcon* tray = nullptr; // none without a system tray
    bool quitting = false;
    qint64 lastActive = 0;
    // The header's buttons with a label (actions, sync, language); below the width
    // where their labels fit they show their icons only, the label as tooltip.
    QList<QPushButton*> headBtns;
    bool compactHeader = false;
    void fitHeader();

signals:
    void langChanged();
    void loggedOut();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildHeader();
    void searchEdited(const QString& text);
    void shortcuts();
};
