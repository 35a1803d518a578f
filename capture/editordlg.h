#pragma once

// The photo editor's dialog, canvas and labelled slider. Private to the editor: only
// Editor::run builds the dialog; tests and benchmarks include this to drive it.

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QSlider>
#include <QStackedWidget>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "capture/editor.h"
#include "imaging/imaging.h"

class EditorDlg;
class QPainter;
class QVBoxLayout;

// One ink stroke in base pixel coordinates.
struct Stroke
{
    QString kind; // "pen", "hl", "wo", "rect" or "text"
    QColor color;
    double opacity = 1;
    double width = 5;
    double fontPx = 20;
    QList<QPointF> pts; // two corners for "rect", the top-left anchor for "text"
    QString text;
};

// Paints s with a painter whose coordinates are base pixels.
void drawStroke(QPainter& p, const Stroke& s);
// The base-pixel area a stroke can touch, rounded out.
QRect strokeBounds(const Stroke& s);

// A caption, a value label and a slider whose integer positions stand for min + i * step.
class Rng : public QWidget
{
public:
    Rng(const QString& label, double min, double max, double step);
    // Moves the slider without calling onChange.
    void setValue(double x);
    double value() const;

    QSlider* slider;
    QLabel* valueLabel;
    double min, max, step;
    std::function<void(double)> onChange;

private:
    void showValue();
};

// The canvas: the preview fitted into the widget, the ink, and the tab's overlay.
class Stage : public QWidget
{
public:
    explicit Stage(EditorDlg* dlg);
    QRectF disp() const;
    // Widget point to base pixels, and base pixels per screen pixel.
    QPointF toBase(const QPointF& q) const;
    double g() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void paintBackdrop(QPainter& p, const QRectF& r, bool photo);
    void paintCrop(QPainter& p, const QRectF& r, double s);
    void paintQuad(QPainter& p, const QRectF& r, double s);
    void moveCrop(const QPointF& p);
    void hover(const QPointF& p);

    EditorDlg* dlg;
    // The preview scaled once per device size, so a repaint only blits.
    QPixmap prevPix;
    qint64 prevKey = 0;
    QSize prevSize;
    QPixmap backPix;
    QRectF backRect;
};

class EditorDlg : public QDialog
{
public:
    struct Drag
    {
        QString handle;
        QPointF start;
        QRectF startCrop;
        bool flat = false;
        QString flatHandle;
    };
    struct FH
    {
        QString name;
        QPointF pos;
    };

    EditorDlg(QWidget* parent, const QImage& image, const QImage& orig, bool scan, const QString& title,
              const QString& doneText);

    void setBase(const QImage& image);
    // Applies fn to the base after asking when drawing would be lost; false when
    // refused or the window went away meanwhile.
    bool geom(const std::function<QImage(const QImage&)>& fn);
    void setTab(const QString& name);
    QList<std::pair<QPointF, QString>> handles() const;
    QList<FH> flatHandles() const;
    void addStroke(const Stroke& s);
    // Repaints the ink from the strokes; a non-empty area repaints only there.
    void rebuildInk(const QRect& area = QRect());
    void undo();
    void clearInk();
    void syncScan();
    void syncDraw();
    void refilter();
    // The done step; false (and the dialog stays open) when nothing could be made.
    bool finish();
    void resetAll();
    void applyCrop();
    void applyTilt();
    void applyFlat();
    // The flatten the apply button queued; runs now when called early.
    void runFlat();
    void setRatio(double r);
    void detect();
    void resetQuad();
    void setCurved(bool on);

    QImage base, work, preview, ink, orig;
    Img::Cache cache;
    QString mode;
    Img::Params params;
    QList<Stroke> strokes;
    std::optional<Stroke> liveStroke;
    QRectF crop;
    std::optional<Img::Quad> quad;
    bool curved = false;
    double ratio = 0;
    double tilt = 0;
    QString tab;
    QString tool;
    QColor color;
    int width = 5;
    std::optional<Drag> drag;
    std::optional<EditResult> result;
    QPixmap inkPix;
    QSize inkPixSize{-1, -1};
    Stage* stage = nullptr;
    QMap<QString, QPushButton*> tabBtns, modeBtns, toolBtns;
    QStackedWidget* stack = nullptr;
    QComboBox* ratioBox = nullptr;
    Rng* tiltRng = nullptr;
    Rng *brightRng = nullptr, *contrastRng = nullptr, *whiteRng = nullptr, *blackRng = nullptr, *bwRng = nullptr,
        *sensRng = nullptr, *faintRng = nullptr;
    Rng* widthRng = nullptr;
    QCheckBox *colorBox = nullptr, *pencilBox = nullptr;
    QCheckBox* curvedBox = nullptr;
    QLabel* scanHint = nullptr;
    QList<QPushButton*> swatches;
    QTimer filterTimer;
    QTimer flatTimer;
    Img::Quad flatQuadArg;
    bool flatCurvedArg = false;
    QPushButton* doneBtn = nullptr;
    QPushButton* flatBtn = nullptr;
    QString doneLabel;

    static const QStringList& tabOrder();
    static const QStringList& swatchColors();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* buildCrop();
    QWidget* buildFlat();
    QWidget* buildScan();
    QWidget* buildDraw();
    void blankInk();
};

// One entry of a row of small picker buttons: its key, untranslated label and icon.
struct Pick
{
    const char* key;
    const char* label;
    const char* icon;
};
QPushButton* pickBtn(const Pick& pick);
// A tab page's box: no margins, 12 between the controls.
QVBoxLayout* pageBox(QWidget* page);
// Buttons flowing into as many rows as the panel's width needs.
QWidget* flowOf(const QList<QPushButton*>& buttons);

// Degenerate page outlines that would flatten into a sliver or a mirror image.
bool quadUsable(const Img::Quad& q);
