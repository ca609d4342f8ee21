// The program's pictures, drawn by code: the program icon (a night sky over an observatory dome,
// in the sixteen colours of a VGA screen), the logo of the main window and the two banners.
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace zarnak {

// The icon at `pixels` x `pixels`. At 32 and below it is drawn pixel for pixel in the sixteen
// colours; larger sizes draw the same shapes smoothly.
QImage ProgramIconImage(int pixels);
// The icon in the sizes windows and desktops use.
QIcon ProgramIcon();

// The logo of the main window, 78 x 61 pixels in the sixteen colours.
inline constexpr QSize kLogoSize{78, 61};
QPixmap LogoPicture();

// Banner sizes: the searching one and the creating one.
inline constexpr QSize kSearchingBannerSize{145, 39};
inline constexpr QSize kCreatingBannerSize{193, 39};
// Red words on light cyan (128, 255, 255), centred; the font shrinks until the words fit.
inline const QColor kBannerBackground{128, 255, 255};
inline const QColor kBannerText{255, 0, 0};
QPixmap Banner(const QString& words, QSize size, QFont font);

}  // namespace zarnak
