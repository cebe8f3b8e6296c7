#pragma once
// Where a picture goes in an area: the whole area when stretched, else the
// largest rectangle of the picture's shape, centred, with bars on the two
// sides the picture does not reach.
#include <cmath>
#include <cstdint>

#include <QRect>

inline QRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, bool keepAspect)
{
    if (!keepAspect || pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return QRect(0, 0, areaWidth, areaHeight);
    // Compared crosswise, so that equal shapes give the whole area exactly.
    int w = areaWidth, h = areaHeight;
    if (int64_t(areaHeight) * pictureWidth < int64_t(pictureHeight) * areaWidth)
        w = static_cast<int>(std::lround(double(pictureWidth) * areaHeight / pictureHeight));
    else
        h = static_cast<int>(std::lround(double(pictureHeight) * areaWidth / pictureWidth));
    return QRect((areaWidth - w) / 2, (areaHeight - h) / 2, w, h);
}
