// On Windows: GDI's batch flushed, and for Wine a wait of no time on the message queue.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QWidget>

#include "platform/screen_update.h"

namespace zarnak {

void PaintOnScreenNow(QWidget& widget) {
  widget.repaint();
  GdiFlush();
  // Returns at once and removes no message; Wine puts the window's pixels on the screen when
  // the program waits on its queue.
  MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}

}  // namespace zarnak
