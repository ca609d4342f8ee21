// Painting that has to reach the screen while the window's thread is busy: a search or an
// export runs to its end without returning to the event loop, and what it shows first (the
// banner) must be on the screen before it starts, not when the loop runs again.
#pragma once

class QWidget;

namespace zarnak {

// Paints `widget` now and puts the result on the screen at once. Runs no event of the program.
//
// On Windows the painting is handed to the system at once (GDI batches calls until flushed),
// and Wine copies a window's pixels to the X server only when the program waits for a message
// or has not done so for a while: a short look at the queue, which takes nothing from it, is
// such a wait.
void PaintOnScreenNow(QWidget& widget);

}  // namespace zarnak
