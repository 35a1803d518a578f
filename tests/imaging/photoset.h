#pragma once

#include <QImage>
#include <QPointF>
#include <QString>

#include <array>

// Printed questions as a phone photographs them: a marked page on a darker desk,
// in perspective, under uneven light, with sensor noise and JPEG loss. Every photo
// is made from a fixed seed, so the set is the same on every machine.
namespace PhotoSet {

struct Photo
{
    QString text;                   // what is printed on the page
    QImage clean;                   // the page as rendered
    QImage marked;                  // the page with red pen and pencil marks
    QImage photo;                   // the photographed frame, decoded from its JPEG
    std::array<QPointF, 4> corners; // page corners in the frame: TL, TR, BR, BL
    double coverage = 0;            // share of the frame the page covers
    int quality = 0;                // JPEG quality of the frame
};

// How many photos the set holds.
int size();
// Photo i of the set, with a frame whose longer side is about longSide pixels.
Photo make(int i, int longSide = 2400);

} // namespace PhotoSet
