/*
 * Hands an encoder picture's three planes and the rectangle of its camera frame to the YUV
 * conversion, which fills the returned image.
 */
#include "PreviewImage.h"

#include "EncoderPicture.h"
#include "Yuv420Image.h"

#include <QImage>

QImage PreviewImage(const EncoderPicture& picture) {
    Yuv420Planes planes;
    planes.luma = picture.Luma();
    planes.blueDifference = picture.BlueDifference();
    planes.redDifference = picture.RedDifference();
    planes.lumaStride = picture.Width();
    // In 4:2:0, chroma has half as many samples per row as luma.
    planes.chromaStride = picture.Width() / 2;
    QImage image;
    ConvertYuv420(planes, picture.XOffset(), picture.YOffset(), picture.FrameWidth(), picture.FrameHeight(),
                  &image);
    return image;
}
