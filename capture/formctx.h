#pragma once

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/dlg.h"
#include "app/guard.h"
#include "data/models.h"

class ImageBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the item form's handlers share. It is held through a shared pointer by every
// handler, so a recognition reply that comes after the dialog closed still finds it;
// the widget pointers are only valid while dlg is.
struct FormCtx
{
    FormCtx(Dlg* d, const Item& it, const QMap<QString, QByteArray>& blobs)
        : dlg(d), guard(d), item(it), base(it), newBlobs(blobs), lastRecognized(it.ocr)
    {
    }

    QPointer<Dlg> dlg;
    // The dialog still exists and the session it was opened in is still the current one.
    SessionGuard guard;
    bool alive() const { return dlg && guard.ok(); }

    Item item;  // the handlers change its photo list (solution photo added or removed)
    Item base;  // the form's fields as last loaded or saved: a save writes only what differs
    QMap<QString, QByteArray> newBlobs; // photos the store does not hold yet, by kind
    bool saved = false;
    bool stored = false; // the item is in the store (it was there at opening, or saved)

    int ocrGeneration = 0;
    QString lastRecognized;

    ImageBox* photoBox = nullptr;
    QLineEdit* titleEdit = nullptr;
    QComboBox* subjectCombo = nullptr;
    QPlainTextEdit* ocrEdit = nullptr;
    QPushButton* ocrButton = nullptr;
    QLabel* ocrStatus = nullptr;
    QWidget* solutionPanel = nullptr;
    ImageBox* solutionBox = nullptr;
};

namespace FormOcr {

// One recognition run of the question photo.
void run(const std::shared_ptr<FormCtx>& ctx);
// The first run, shortly after the dialog shows, when the item has no text yet.
void scheduleFirst(const std::shared_ptr<FormCtx>& ctx);
// After the question photo was edited again: runs unless the user wrote the text.
void afterEdit(const std::shared_ptr<FormCtx>& ctx);

} // namespace FormOcr
