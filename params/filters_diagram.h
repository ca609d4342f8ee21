// The diagram beside the filters dialog's fields: the rectangle of sky with south at the top,
// north at the bottom, east on the left and west on the right, its corner 1 at the upper left
// and corner 2 at the lower right. It is drawn by code into a 24-bit picture.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>

namespace zarnak {

inline constexpr QSize kDiagramSize(113, 77);
// The part of the picture that the dialog's 1575 x 1150 twip box shows (105 x 77 pixels); the
// whole drawing lies inside it, the columns beyond are bare ground.
inline constexpr QRect kDiagramShown(0, 0, 105, 77);
// The rectangle's frame: its sides run along the edges of this box, left 22 to right 82, top 16
// to bottom 58.
inline constexpr QRect kDiagramFrame(22, 16, 61, 43);
inline constexpr int kDiagramTicksPerSide = 3;

inline const QColor kDiagramGround(255, 255, 220);  // light yellow
inline const QColor kDiagramInk(0, 0, 128);         // frame, ticks and the four letters
inline const QColor kDiagramCornerInk(192, 0, 0);   // the marks (1,1) and (2,2)

// The lettering of the marks (1,1) and (2,2), in pixels since the picture has a fixed pixel
// size.
QFont DiagramMarkFont();

// The picture, 113 x 77 pixels in 24-bit colour (QImage::Format_RGB888).
QImage FiltersDiagram();

}  // namespace zarnak
