#pragma once

#include <QSize>

// The size at which a w x h picture is drawn in a cw x ch area: the largest
// that fits with the aspect ratio kept (enlarged when smaller), truncated
// towards zero; the whole area when the picture has no width or height.
QSize FitPhoto(QSize picture, QSize area);
