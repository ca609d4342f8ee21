// The fonts of the widget tests, which draw on Qt's offscreen platform. On Linux it takes them
// from fontconfig, as the program's windows do. On Windows it reads the font files of a single
// folder, Qt's own unless told another (QT_QPA_FONTDIR), and a static Qt has none: every letter
// would then be an empty box one em wide, and no caption or prompt would measure or look as the
// program draws it on the screen.
#pragma once

namespace zarnak::testing {

// Points the offscreen platform at the system's own fonts (on Windows its Fonts folder, where a
// user's Arial lies; the platform reads the TrueType and OpenType files of it, not the bitmap
// faces such as MS Sans Serif) unless a font folder is already set. Call it before the
// QApplication is made.
void UseTheSystemsFonts();

}  // namespace zarnak::testing
