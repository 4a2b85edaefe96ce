#pragma once

// Building a DesktopPicture from what Qt gives: shared by the screen sources.

#include <QImage>
#include <QList>
#include <QRect>

#include "platform/screen_source.h"

class QScreen;

namespace ui {

// `image` shows the logical desktop `area`, in which lie `screens`.
DesktopPicture desktop_picture(const QImage& image, const QRect& area,
                               const QList<QScreen*>& screens);

}  // namespace ui
