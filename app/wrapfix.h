#pragma once

// Gives every visible word-wrapped label inside a layout a minimum height equal to its
// height for its width, so layouts that do not ask labels for it never cut wrapped text.
// Installed once on the application; later calls do nothing.
void installWrapFix();
