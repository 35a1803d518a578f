#pragma once

// Inside the imaging code: the size our own reduced decodes aim for. Calling it also
// sets the reader's allocation limit once (see decodesize.cpp).
namespace Img {

int reductionBudgetMb();

} // namespace Img
