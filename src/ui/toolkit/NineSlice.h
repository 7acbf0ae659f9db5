#pragma once

class QPainter;

namespace quorvalen {

class Image;

// Drawing of skin pictures: a picture cut by `Image::makeNineSlice` keeps its corners at their natural size
// and fills any rectangle with its edges and centre, so one small picture serves buttons, title bars and
// frames of every size. UI thread (or any thread painting into its own QImage); the painter's state is
// left as it was. Nothing is reported: a null picture draws nothing.

/// Draws the picture over (x, y, w, h). Without insets the whole picture is stretched (smoothly) over the
/// rectangle. Otherwise, with L = the column inset (or the width), T = the row inset (or the height),
/// R = width - L - 1 and B = height - T - 1, each part the cut made is drawn: the corners at their natural
/// size in the four corners of the rectangle, the edges tiled between them, and the area between the edges
/// filled with the one colour of the centre pixel (alpha kept). A picture cut across only (row inset 0)
/// has its top parts only: they are drawn at the picture's height, so give such pictures that height.
void drawNineSlice(QPainter& painter, const Image* picture, int x, int y, int w, int h);

/// Covers (x, y, w, h) with copies of the picture at its natural size, rows from the top and columns from
/// the left; the last column and row get what is left and show the copy's left or top part, cut, not
/// squeezed. Nothing for a null picture or an empty rectangle.
void drawImageTiled(QPainter& painter, const Image* picture, int x, int y, int w, int h);

}  // namespace quorvalen
