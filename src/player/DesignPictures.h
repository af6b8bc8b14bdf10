#pragma once

#include <QPixmap>

// The pictures that come with the window itself rather than with the installation.
QPixmap TouchAreaBackground();
QPixmap StandbyPicture();
