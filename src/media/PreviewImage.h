#pragma once

class EncoderPicture;
class QImage;

/// The camera's part of an encoder picture (without the black borders) as a 32-bit RGB image for the
/// local preview, by the integer ITU-R BT.601 formulas the video path uses both ways.
QImage PreviewImage(const EncoderPicture& picture);
