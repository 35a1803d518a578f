#pragma once

// Image operations on QImage values: pure functions, no state, no exceptions.
// The working format is opaque RGB32; an unreadable input gives a null image and
// a failed encoding an empty array. Every function may run on any thread.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QImageReader;

namespace Img {

// ---- What a decode costs ----

// The largest buffer any decoder is let allocate, and the largest question photo a
// backup may bring: the editor works on nothing near it.
inline constexpr qint64 MAX_PIXELS = 100'000'000;

// A picture as its header declares it, read before anything is decoded. size is what
// the decoder allocates at full size (a GIF's whole logical screen, however small its
// frame); invalid when the reader cannot tell. reduces: the decoder can produce a
// smaller size without a full-size buffer first (JPEG, 8-bit colour PNG).
struct Declared
{
    QSize size;
    bool jpeg = false;
    bool reduces = false;
    qint64 pixels() const { return size.isValid() ? qint64(size.width()) * size.height() : -1; }
};
// The reader stays where it was: nothing has been read through it afterwards.
Declared declared(QImageReader& reader);
Declared declared(const QByteArray& bytes);
// Whether a decode at the scaled size (invalid: full size) keeps the decoder's buffer
// within MAX_PIXELS and the reader's allocation limit. A picture whose size is unknown
// fits: its decoder still checks the allocation limit itself.
bool decodeFits(const Declared& d, QSize scaled);

// ---- Loading, scaling and encoding ----

// Longer side at most n (never enlarged); exact lround size, smooth.
QImage scaleTo(const QImage& image, int n);
// Opaque RGB32 with transparency composited over white; shrunk to n when n > 0.
QImage normalize(const QImage& image, int n);
// Decoded (raster formats only), upright by its stored orientation, normalised.
QImage fromFile(const QString& path, int n);
QImage fromBytes(const QByteArray& bytes, int n);
QByteArray jpeg(const QImage& image, int quality);
// JPEG of at most 520 px on the longer side at quality 80.
QByteArray thumb(const QImage& image);
// (k & 3) quarter turns clockwise.
QImage rot90(const QImage& image, int k);
QImage flip(const QImage& image, bool horizontal);
// Rotated about the centre (positive: clockwise), same size, white where uncovered.
QImage rotateDeg(const QImage& image, double degrees);

// ---- Page outline and flattening ----

// Corners pt[0..3] top-left, top-right, bottom-right, bottom-left in image pixels;
// pt[4..7] bulge offsets of the top, right, bottom and left edges.
struct Quad
{
    std::array<QPointF, 8> pt{};
};

struct Detected
{
    Quad quad;
    bool found = false;
};

// Point of the quad at unit-square coordinates (u, v), with the bulges when curved.
QPointF quadMap(const Quad& quad, bool curved, double u, double v);
// The region inside the quad resampled into an upright RGB32 image (long side <= 2400).
QImage warpQuad(const QImage& image, const Quad& quad, bool curved);
// Axis-aligned quad inset by the fraction margin; margin 0 is the frame itself.
Quad flatQuad(double w, double h, double margin);
// The largest bright region's corners, or a 6 % inset with found == false.
Detected detectQuad(const QImage& image);

// ---- Deskew and automatic enhancement ----

// Degrees by which text lines descend to the right (0 when unsure).
double estimateSkew(const QImage& image);
// Flattened and/or levelled image, or no value when nothing applied.
std::optional<QImage> autoEnhance(const QImage& image);

// ---- Scan filters and mark cleaning ----

struct Params
{
    double brightness = 0;
    double contrast = 1;
    double whiteLevel = 0.9;
    double blackLevel = 0.1;
    double bwThreshold = 0.6;
    bool cleanColor = false;
    double colorSensitivity = 0.5;
    bool cleanPencil = false;
    double faintThreshold = 0.42;
};

// Paper colour model: per-channel cell maxima, smoothed, floored at 30.
struct BG
{
    std::vector<float> rgb; // R, G, B per cell, cells row by row
    int gw = 0;
    int gh = 0;
    int cell = 0;
};

// Clean-up cache of one source image. It also records which image it was filled
// from, so that handing it another image counts as a miss instead of returning
// that image's results.
struct Cache
{
    std::shared_ptr<BG> bg;
    QString key;
    QImage img;
    qint64 srcKey = 0;
    QSize srcSize;
};

BG buildBG(const QImage& image);
QImage cleanMarks(const QImage& image, const Params& params, Cache& cache);
// mode: "orig", "scan", "bw" or "gray".
QImage applyFilter(const QImage& image, const QString& mode, const Params& params, Cache& cache);

// Background colour lookup for an image of w x h pixels: the cell columns and
// weights of every column are computed once, then row() fills 3 values per pixel.
// The model must outlive the lookup.
class BGLookup
{
public:
    BGLookup(const BG& bg, int w, int h);
    // out: 3 * width values (R, G, B per pixel) of row y.
    void row(int y, double* out) const;
    int width() const { return w_; }

private:
    const BG& bg_;
    int w_;
    std::vector<int> c0_, c1_;
    std::vector<double> fx_;
    std::vector<int> r0_, r1_;
    std::vector<double> fy_;
};

} // namespace Img
