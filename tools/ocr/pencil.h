#pragma once

struct Pix;

namespace Ocrh {

// Pencil working and the faint lines a page picks up are grey strokes with no black in
// them; print is black at its core, grey only at its edges. Grey that lies away from
// any black is whitened before the page is read: the engine would read the working
// as text, and its lines running into the print throw the text lines off.
void whitenFaintStrokes(Pix* gray);

} // namespace Ocrh
