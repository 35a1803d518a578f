#pragma once

#include <QImage>
#include <QPointF>
#include <QString>

#include <array>

// Printed questions as a phone photographs them: a marked page on a darker desk,
// in perspective, under uneven light, with sensor noise and JPEG loss. Every photo
// is made from a fixed seed, so the set is the same on every machine.
//
// Two sets: the one recognition is tuned on, and a held-out one with other texts,
// seeds, fonts and layouts that only measures.
namespace PhotoSet {

enum class Layout {
    Page,    // a question on a sheet with room below it
    Slip,    // a question cut out as a strip, margins smaller than a line
    Columns, // choices set in columns
};

struct Photo
{
    QString text;                   // what is printed on the page, one space per gap
    QImage clean;                   // the page as rendered
    QImage marked;                  // the page with red pen and pencil marks
    QImage photo;                   // the photographed frame, decoded from its JPEG
    std::array<QPointF, 4> corners; // page corners in the frame: TL, TR, BR, BL
    double coverage = 0;            // share of the frame the page covers
    int quality = 0;                // JPEG quality of the frame
    Layout layout = Layout::Page;
    QString font;                   // family (and weight) of the print
};

// How many photos the tuned set holds; the first 12 are the original pages.
int size();
// Photo i of the tuned set, with a frame whose longer side is about longSide pixels.
Photo make(int i, int longSide = 2400);
// The held-out set.
int heldOutSize();
Photo heldOut(int i, int longSide = 2400);

// The page the editor makes of a photo: flattened with the corners it detects (the
// true ones where it finds none), then the scan filter with both mark cleanings.
QImage flattened(const Photo& ph, bool* found = nullptr);

// Error rates over many readings: the sum of the errors over the sum of the truths'
// lengths, with whitespace ignored and with runs of whitespace counted as one space,
// and the word spaces read against those printed.
struct Tally
{
    double errors = 0;      // whitespace ignored
    int chars = 0;
    double spaceErrors = 0; // runs of whitespace as one space
    int spaceChars = 0;
    int spacesTruth = 0;    // spaces between words within lines
    int spacesRead = 0;
    int empty = 0;          // readings that came back empty

    void add(const QString& truth, const QString& read);
    double rate() const { return chars ? errors / chars : 0; }
    double rateSpaces() const { return spaceChars ? spaceErrors / spaceChars : 0; }
    // Word spaces read per word space printed.
    double spaceShare() const { return spacesTruth ? double(spacesRead) / spacesTruth : 1; }
    QString summary() const;
};

} // namespace PhotoSet
