// What the main window and the about box add to the program's window layouts
// (platform/window_layout.h: twips to pixels, fonts): the colours of their controls.
#pragma once

#include <QColor>

#include "platform/window_layout.h"

class QWidget;

namespace zarnak {

// The colour that fills a widget behind its contents (windows, labels, the list).
void SetBackground(QWidget& widget, const QColor& colour);
// The colour of a label's text.
void SetTextColour(QWidget& widget, const QColor& colour);

}  // namespace zarnak
