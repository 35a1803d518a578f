#pragma once

// The desktop's light or dark preference, read when a window is built.
namespace ColorScheme {

// True when the system asks for dark. Linux asks the freedesktop settings portal,
// then looks at the platform palette as it was when the application started (before
// the Fusion style replaced it); Windows reads the personalisation setting. No answer
// means light.
bool systemDark();

} // namespace ColorScheme
