#pragma once

class QWidget;

// A top-level window that goes away while the program runs (the main window at the end
// of a session or a change of language, a replaced sign-in window) must not be deleted
// from inside a modal loop opened over it: the dialog or menu of that loop lives on
// its caller's stack and is a child of the window.
//
// retireWindow hides the window, closes its open dialogs and menus (and any opened
// over it later), and deletes it once no loop in which they were opened runs any more.
// Until then the window counts as gone: isRetired is true for it and for everything in
// it, MainWindow::I() no longer returns it and SessionGuard::ok() is false.
void retireWindow(QWidget* w);
bool isRetired(const QWidget* w);

// Starts noting the loop level each dialog and menu is opened at; the App calls it once,
// before any window exists.
void watchModalLoops();

// Deletes the windows still waiting; only once no event loop runs (the App's end).
void deleteRetired();
