// Elsewhere Qt's back end sends the pixels on and flushes its connection as it paints.
#include <QWidget>

#include "platform/screen_update.h"

namespace zarnak {

void PaintOnScreenNow(QWidget& widget) {
  widget.repaint();
}

}  // namespace zarnak
