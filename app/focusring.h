#pragma once

class QWidget;

// Buttons, links and check boxes show a ring in the accent colour while they hold focus
// that came from the keyboard (Tab, Shift+Tab, a shortcut), and look as before when the
// mouse gave it. The style sheet keys on the property "kbfocus"; a scroll area (a Tab
// stop for scrolling by keys) gets the ring drawn over its edge. Installed once for the
// application by Theme::apply.
void watchKeyboardFocus();
// Whether the widget shows the ring now.
bool keyboardFocused(const QWidget* w);
