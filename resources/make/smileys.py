"""The default smiley set: 80 pictures in one grid (16 x 5 cells of 18 pixels) and the codes of each.

Each entry is (codes, drawing). Faces are composed from eyes, a mouth, a face colour and extras; animals
and objects have drawings of their own. The order is the smiley numbering; the first code of an entry is
its main code.
"""

import math

from images import HANDSET, _star_path, circle, group, path, rrect

CELL = 18
COLUMNS = 16
ROWS = 5

FEATURE = "#4A2F08"
FACES = {  # light, dark, outline
    "yellow": ("#FFE27A", "#F6B92B", "#C98A0B"),
    "red": ("#FF9A7A", "#E8493A", "#A8301F"),
    "green": ("#C8EB8A", "#8CC63F", "#5E8F1E"),
    "blue": ("#BFE3FF", "#6FB6F2", "#3B7FC0"),
    "pale": ("#FFF3C4", "#F4D774", "#C9A232"),
}


class Cell:
    """Shapes of one cell plus the gradients they need (shared across the sheet by name)."""

    gradients = {}

    def __init__(self):
        self.shapes = []

    def add(self, *shapes):
        self.shapes.extend(shapes)

    @classmethod
    def radial(cls, light, dark):
        key = f"f{light[1:]}{dark[1:]}"
        cls.gradients[key] = (f'<radialGradient id="{key}" cx="0.4" cy="0.35" r="0.7">'
                              f'<stop offset="0" stop-color="{light}"/><stop offset="1" stop-color="{dark}"/>'
                              "</radialGradient>")
        return f"url(#{key})"


# --- faces -----------------------------------------------------------------------------------------

def _eyes(kind):
    f = FEATURE
    left, right, y = 6.4, 11.6, 7.4
    if kind == "dots":
        return circle(left, y, 1.05, f) + circle(right, y, 1.05, f)
    if kind == "wink":
        return circle(left, y, 1.05, f) + path("M10.3,7.7 Q11.6,6.5 12.9,7.7", stroke=f, sw=1.1)
    if kind == "happy":
        return (path("M5.2,8 Q6.4,6.2 7.6,8", stroke=f, sw=1.1)
                + path("M10.4,8 Q11.6,6.2 12.8,8", stroke=f, sw=1.1))
    if kind == "closed":
        return path("M5.2,7.8 L7.6,7.8 M10.4,7.8 L12.8,7.8", stroke=f, sw=1.1)
    if kind == "laughing":
        return path("M5.4,6.4 L7.4,7.5 L5.4,8.6 M12.6,6.4 L10.6,7.5 L12.6,8.6", stroke=f, sw=1.1)
    if kind == "wide":
        return (circle(left, y, 1.8, "#FFFFFF", f, 0.6) + circle(right, y, 1.8, "#FFFFFF", f, 0.6)
                + circle(left, y + 0.2, 0.9, f) + circle(right, y + 0.2, 0.9, f))
    if kind == "roll":
        return (circle(left, y, 1.7, "#FFFFFF", f, 0.6) + circle(right, y, 1.7, "#FFFFFF", f, 0.6)
                + circle(left, y - 0.9, 0.8, f) + circle(right, y - 0.9, 0.8, f))
    if kind == "hearts":
        return "".join(group(f"translate({x - 1.9},{y - 1.8}) scale(0.24)", path(HEART, "#E8334A"))
                       for x in (left, right))
    if kind == "stars":
        return "".join(path(_star_path(x, y, 2.1, 0.9), "#B8860B") for x in (left, right))
    if kind == "x":
        return path("M5.4,6.4 L7.4,8.4 M7.4,6.4 L5.4,8.4 M10.6,6.4 L12.6,8.4 M12.6,6.4 L10.6,8.4",
                    stroke=f, sw=1.1)
    if kind == "spiral":
        return (circle(left, y, 1.6, "none", f, 0.8) + circle(right, y, 1.6, "none", f, 0.8)
                + circle(left, y, 0.5, f) + circle(right, y, 0.5, f))
    if kind == "sunglasses":
        return path("M4,6.3 L14,6.3 L13.6,8.2 Q13.2,9.4 11.7,9.4 Q10.1,9.4 9.7,7.6 L8.3,7.6 "
                    "Q7.9,9.4 6.3,9.4 Q4.8,9.4 4.4,8.2 Z", "#1D2330")
    if kind == "glasses":
        return (circle(left, y, 2.1, "#FFFFFF", "#2A3346", 0.8) + circle(right, y, 2.1, "#FFFFFF", "#2A3346", 0.8)
                + path("M8.5,7.4 L9.5,7.4", stroke="#2A3346", sw=0.8)
                + circle(left, y, 0.8, f) + circle(right, y, 0.8, f))
    if kind == "down":
        return circle(left, 8.2, 1.0, f) + circle(right, 8.2, 1.0, f)
    if kind == "up":
        return circle(left, 6.5, 1.0, f) + circle(right, 6.5, 1.0, f)
    if kind == "uneven":
        return (circle(left, y, 1.8, "#FFFFFF", f, 0.6) + circle(left, y, 0.9, f) + circle(right, y, 0.7, f))
    if kind == "hidden":
        return ""
    raise KeyError(kind)


def _mouth(kind):
    f = FEATURE
    if kind == "smile":
        return path("M5.8,11 Q9,14.3 12.2,11", stroke=f, sw=1.15)
    if kind == "small_smile":
        return path("M7,11.6 Q9,13.1 11,11.6", stroke=f, sw=1.1)
    if kind == "open":
        return path("M5.4,10.6 Q9,15.6 12.6,10.6 Z", f) + path("M7.4,13.3 Q9,12.3 10.6,13.3 Q9,14.3 7.4,13.3 Z",
                                                                  "#E8606A")
    if kind == "grin":
        return (path("M5.5,10.4 L12.5,10.4 Q12.3,14.6 9,14.6 Q5.7,14.6 5.5,10.4 Z", f)
                + path("M6,10.9 L12,10.9 L11.8,11.9 L6.2,11.9 Z", "#FFFFFF"))
    if kind == "sad":
        return path("M6,13.4 Q9,10.6 12,13.4", stroke=f, sw=1.15)
    if kind == "flat":
        return path("M6.3,12 L11.7,12", stroke=f, sw=1.15)
    if kind == "small_flat":
        return path("M7.4,12.2 L10.6,12.2", stroke=f, sw=1.1)
    if kind == "o":
        return '<ellipse cx="9" cy="12.4" rx="1.6" ry="2" fill="%s"/>' % f
    if kind == "small_o":
        return circle(9, 12.3, 0.95, f)
    if kind == "big_o":
        return '<ellipse cx="9" cy="12.5" rx="2.3" ry="2.7" fill="%s"/>' % f
    if kind == "tongue":
        return (path("M5.8,11 Q9,13.6 12.2,11", stroke=f, sw=1.15)
                + path("M7.9,12.2 L11,12 L11,13.4 Q9.5,15.3 7.9,13.6 Z", "#E8606A", "#B8404A", 0.5))
    if kind == "kiss":
        return path("M8.4,10.6 Q10.4,11.2 8.7,12 Q10.4,12.8 8.4,13.4", stroke=f, sw=1.1)
    if kind == "wavy":
        return path("M5.8,12.4 Q7.1,11 8.4,12.4 Q9.7,13.8 11,12.4 Q11.6,11.7 12.2,12", stroke=f, sw=1.1)
    if kind == "zip":
        return (path("M5.8,12 L12.2,12", stroke=f, sw=1.15)
                + path("M7,11.1 L7,12.9 M8.5,11.1 L8.5,12.9 M10,11.1 L10,12.9 M11.5,11.1 L11.5,12.9",
                       stroke=f, sw=0.7))
    if kind == "smirk":
        return path("M6.6,12.4 Q10,13.4 12.4,10.8", stroke=f, sw=1.15)
    if kind == "grit":
        return (rrect(5.6, 10.6, 6.8, 3, 1, "#FFFFFF", f, 0.8)
                + path("M5.6,12.1 L12.4,12.1 M7.3,10.6 L7.3,13.6 M9,10.6 L9,13.6 M10.7,10.6 L10.7,13.6",
                       stroke=f, sw=0.55))
    if kind == "frown_open":
        return path("M6,14 Q9,9.8 12,14 Z", f)
    if kind == "side":
        return path("M7.8,12.8 L11.6,11.8", stroke=f, sw=1.1)
    if kind == "whistle":
        return circle(10.2, 12.2, 1.0, "none", f, 0.9)
    raise KeyError(kind)


HEART = ("M8,14.5 C6.4,13.1 1.5,9.6 1.5,5.6 C1.5,3.3 3.2,1.6 5.3,1.6 C6.5,1.6 7.5,2.2 8,3.1 "
         "C8.5,2.2 9.5,1.6 10.7,1.6 C12.8,1.6 14.5,3.3 14.5,5.6 C14.5,9.6 9.6,13.1 8,14.5 Z")


def _extras(extras):
    out = []
    for extra in extras:
        if extra == "blush":
            out.append('<ellipse cx="4.6" cy="10.4" rx="1.5" ry="0.9" fill="#F26D7D" fill-opacity="0.55"/>'
                       '<ellipse cx="13.4" cy="10.4" rx="1.5" ry="0.9" fill="#F26D7D" fill-opacity="0.55"/>')
        elif extra == "tear":
            out.append(path("M5.6,9.2 Q4.6,11 5.4,11.8 Q6.4,12.4 6.6,11.2 Q6.6,10.4 5.6,9.2 Z", "#4FA3F0"))
        elif extra == "tears":
            out.append(path("M5.6,9.2 Q4.6,11 5.4,11.8 Q6.4,12.4 6.6,11.2 Q6.6,10.4 5.6,9.2 Z", "#4FA3F0"))
            out.append(path("M12.4,9.2 Q11.4,11 12.2,11.8 Q13.2,12.4 13.4,11.2 Q13.4,10.4 12.4,9.2 Z", "#4FA3F0"))
        elif extra == "sweat":
            out.append(path("M14.2,2.6 Q12.6,5.2 13.4,6.2 Q14.6,7 15.2,5.6 Q15.4,4.4 14.2,2.6 Z", "#4FA3F0",
                            "#2F7FCB", 0.4))
        elif extra == "brows_angry":
            out.append(path("M4.7,5 L7.7,6.2 M13.3,5 L10.3,6.2", stroke=FEATURE, sw=1.1))
        elif extra == "brows_worried":
            out.append(path("M4.9,5.9 L7.5,5 M13.1,5.9 L10.5,5", stroke=FEATURE, sw=1.0))
        elif extra == "brow_raised":
            out.append(path("M10.2,5.2 Q11.6,4.2 13,5", stroke=FEATURE, sw=1.0))
        elif extra == "zzz":
            out.append(path("M12.6,1.4 L15.4,1.4 L12.6,4 L15.4,4", stroke="#3B7FC0", sw=0.9))
        elif extra == "note":
            out.append(path("M14.2,7.6 L14.2,3.2 L16.4,2.6", stroke="#1E3A6E", sw=0.9)
                       + circle(13.5, 7.7, 0.9, "#1E3A6E"))
        elif extra == "hand":
            out.append(path("M3.6,9.6 L3.6,5.4 Q3.6,4.4 4.5,4.4 L13,4.4 Q14,4.4 14,5.3 Q14,6.2 13,6.2 L9,6.2 "
                            "L9,9.2 Q9,10.2 8,10.2 L4.2,10.2 Q3.6,10.2 3.6,9.6 Z", "#F6C469", "#C98A0B", 0.6))
        elif extra == "arms":
            out.append(circle(1.9, 12.6, 1.7, "#F6C469", "#C98A0B", 0.6)
                       + circle(16.1, 12.6, 1.7, "#F6C469", "#C98A0B", 0.6))
        elif extra == "nose":
            out.append(circle(9, 9.9, 1.5, "#E53935"))
        else:
            raise KeyError(extra)
    return "".join(out)


def face(eyes, mouth, colour="yellow", extras=(), head=None, turn=0):
    """A round face; `head` is drawn above it (the face then shrinks to make room)."""
    light, dark, outline = FACES[colour]

    def draw(cell):
        body = (circle(9, 9, 7.6, Cell.radial(light, dark), outline, 0.9)
                + _eyes(eyes) + _mouth(mouth) + _extras(extras))
        if turn:
            body = group(f"rotate({turn} 9 9)", body)
        if head:
            cell.add(group("translate(9,10.4) scale(0.84) translate(-9,-9)", body), head)
        else:
            cell.add(body)
    return draw


HALO = '<ellipse cx="9" cy="2" rx="4.6" ry="1.3" fill="none" stroke="#F2B705" stroke-width="1.1"/>'
HORNS = (path("M3.4,5.4 L2.4,0.8 L6.2,3.2 Z", "#C62828", "#8E1B1B", 0.5)
         + path("M14.6,5.4 L15.6,0.8 L11.8,3.2 Z", "#C62828", "#8E1B1B", 0.5))
PARTY_HAT = (path("M9.8,4.4 L13.4,0.4 L15.6,5.6 Z", "#7C4DFF", "#4527A0", 0.5)
             + circle(13.4, 0.9, 0.9, "#FFCA28") + path("M11.2,3.2 L14.6,3.6", stroke="#FFCA28", sw=0.8))


# --- animals and figures ---------------------------------------------------------------------------

def shape(*shapes):
    def draw(cell):
        cell.add(*shapes)
    return draw


def cat():
    return shape(path("M2.8,8 L3,1.6 L7,4.4 Z M15.2,8 L15,1.6 L11,4.4 Z", "#F4A340", "#B86E12", 0.7),
                 circle(9, 10, 7, "#F7B65A", "#B86E12", 0.8),
                 circle(6.4, 9, 0.95, FEATURE), circle(11.6, 9, 0.95, FEATURE),
                 path("M8.2,11 L9.8,11 L9,11.9 Z", "#E8606A"),
                 path("M9,11.9 Q8,13.3 7,12.6 M9,11.9 Q10,13.3 11,12.6", stroke=FEATURE, sw=0.8),
                 path("M1.6,10.8 L5,11.4 M1.8,13 L5,12.4 M16.4,10.8 L13,11.4 M16.2,13 L13,12.4",
                      stroke=FEATURE, sw=0.5))


def dog():
    return shape(circle(9, 9.6, 7, "#D9A066", "#8A5A2B", 0.8),
                 path("M3,3.6 Q0.6,5 1.4,10.4 Q3.8,10.2 4.8,6 Z M15,3.6 Q17.4,5 16.6,10.4 Q14.2,10.2 13.2,6 Z",
                      "#8A5A2B"),
                 '<ellipse cx="9" cy="12.4" rx="3.4" ry="2.6" fill="#F2D5B0"/>',
                 circle(6.5, 8.2, 0.95, FEATURE), circle(11.5, 8.2, 0.95, FEATURE),
                 '<ellipse cx="9" cy="11" rx="1.4" ry="1" fill="#2B1A0A"/>',
                 path("M9,12 L9,13 M7.6,13.2 Q9,14.4 10.4,13.2", stroke=FEATURE, sw=0.8))


def bear():
    return shape(circle(3.8, 4, 2.6, "#9C6B3F", "#5E3B1C", 0.7), circle(14.2, 4, 2.6, "#9C6B3F", "#5E3B1C", 0.7),
                 circle(9, 10, 7, "#B07D4F", "#5E3B1C", 0.8),
                 '<ellipse cx="9" cy="12.2" rx="3.2" ry="2.5" fill="#E8C9A3"/>',
                 circle(6.4, 8.4, 0.95, FEATURE), circle(11.6, 8.4, 0.95, FEATURE),
                 '<ellipse cx="9" cy="11.2" rx="1.3" ry="0.9" fill="#2B1A0A"/>',
                 path("M7.8,13.2 Q9,14 10.2,13.2", stroke=FEATURE, sw=0.8))


def pig():
    return shape(path("M3,6 L3.4,1.8 L7,4 Z M15,6 L14.6,1.8 L11,4 Z", "#F48FB1", "#C2185B", 0.6),
                 circle(9, 10, 7, "#F8BBD0", "#C2185B", 0.8),
                 '<ellipse cx="9" cy="11.6" rx="2.8" ry="2" fill="#F48FB1" stroke="#C2185B" stroke-width="0.6"/>',
                 circle(8, 11.6, 0.6, "#880E4F"), circle(10, 11.6, 0.6, "#880E4F"),
                 circle(6.2, 8, 0.9, FEATURE), circle(11.8, 8, 0.9, FEATURE))


def frog():
    return shape('<ellipse cx="9" cy="11" rx="7.6" ry="6" fill="#7CC242" stroke="#3E7A1A" stroke-width="0.8"/>',
                 circle(5.4, 5.4, 2.8, "#7CC242", "#3E7A1A", 0.8), circle(12.6, 5.4, 2.8, "#7CC242", "#3E7A1A", 0.8),
                 circle(5.4, 5.4, 1.7, "#FFFFFF"), circle(12.6, 5.4, 1.7, "#FFFFFF"),
                 circle(5.6, 5.6, 0.9, "#1B2A0E"), circle(12.4, 5.6, 0.9, "#1B2A0E"),
                 path("M4.2,11.4 Q9,15.6 13.8,11.4", stroke="#1B2A0E", sw=1.0))


def penguin():
    return shape(circle(9, 9, 7.6, "#263238", "#101417", 0.8),
                 path("M9,5.6 C12.6,5.6 14.4,8.4 14.4,11.4 C14.4,14.4 12,16 9,16 C6,16 3.6,14.4 3.6,11.4 "
                      "C3.6,8.4 5.4,5.6 9,5.6 Z", "#FFFFFF"),
                 circle(6.8, 8.6, 0.9, "#101417"), circle(11.2, 8.6, 0.9, "#101417"),
                 path("M7.4,10.4 L10.6,10.4 L9,12.4 Z", "#FFA000", "#C67100", 0.5))


def alien():
    return shape(path("M9,1.2 C13.6,1.2 16,4.6 16,8.2 C16,12.6 12,16.8 9,16.8 C6,16.8 2,12.6 2,8.2 "
                      "C2,4.6 4.4,1.2 9,1.2 Z", "#9CCC65", "#558B2F", 0.8),
                 path("M3.8,7.6 Q4.4,5.6 7.6,7.6 Q8,10.2 6.2,10.6 Q4,10.6 3.8,7.6 Z", "#1B1F14"),
                 path("M14.2,7.6 Q13.6,5.6 10.4,7.6 Q10,10.2 11.8,10.6 Q14,10.6 14.2,7.6 Z", "#1B1F14"),
                 path("M7.6,13.4 L10.4,13.4", stroke="#1B1F14", sw=0.9))


def robot():
    return shape(path("M9,0.8 L9,3", stroke="#546E7A", sw=1.0), circle(9, 0.9, 0.9, "#E53935"),
                 rrect(2.5, 3, 13, 12.5, 3, "#B0BEC5", "#546E7A", 0.8),
                 rrect(4.6, 6, 3.2, 2.6, 0.8, "#26C6DA"), rrect(10.2, 6, 3.2, 2.6, 0.8, "#26C6DA"),
                 rrect(5.5, 10.6, 7, 2.6, 0.8, "#37474F"),
                 path("M7.2,10.6 L7.2,13.2 M9,10.6 L9,13.2 M10.8,10.6 L10.8,13.2", stroke="#B0BEC5", sw=0.5))


def ghost():
    return shape(path("M2.6,16.4 L2.6,8 C2.6,4.2 5.4,1.4 9,1.4 C12.6,1.4 15.4,4.2 15.4,8 L15.4,16.4 "
                      "L13.3,14.8 L11.1,16.4 L9,14.8 L6.9,16.4 L4.7,14.8 Z", "#FAFAFA", "#90A4AE", 0.8),
                 '<ellipse cx="6.8" cy="7.6" rx="1.2" ry="1.7" fill="#263238"/>',
                 '<ellipse cx="11.2" cy="7.6" rx="1.2" ry="1.7" fill="#263238"/>',
                 '<ellipse cx="9" cy="11.4" rx="1.3" ry="1.6" fill="#263238"/>')


def skull():
    return shape(path("M9,1.4 C13.2,1.4 15.6,4.4 15.6,8 C15.6,10.4 14.4,11.8 13,12.4 L13,15.2 "
                      "Q13,16.4 11.8,16.4 L6.2,16.4 Q5,16.4 5,15.2 L5,12.4 C3.6,11.8 2.4,10.4 2.4,8 "
                      "C2.4,4.4 4.8,1.4 9,1.4 Z", "#F5F5F0", "#8D8A80", 0.8),
                 circle(6.4, 8.2, 1.8, "#37352F"), circle(11.6, 8.2, 1.8, "#37352F"),
                 path("M9,10.4 L8,12 L10,12 Z", "#37352F"),
                 path("M7.4,13.6 L7.4,16.2 M9,13.6 L9,16.2 M10.6,13.6 L10.6,16.2", stroke="#8D8A80", sw=0.6))


def devil():
    light, dark, outline = FACES["red"]

    def draw(cell):
        cell.add(HORNS, circle(9, 9.6, 7.2, Cell.radial(light, dark), outline, 0.9),
                 group("translate(0,0.6)", _extras(["brows_angry"]), _eyes("dots"), _mouth("grin")))
    return draw


# --- objects ---------------------------------------------------------------------------------------

def icon16(*shapes):
    """An object drawn on a 16 x 16 grid, centred in the cell."""
    return shape(group("translate(1,1)", *shapes))


def heart():
    return icon16(path(HEART, "#E8334A", "#A61E30", 0.7),
                  path("M4.4,4.4 Q5.2,3.4 6.2,3.8", stroke="#FFFFFF", sw=0.9, extra=' stroke-opacity="0.7"'))


def broken_heart():
    return icon16(group("translate(-0.8,0.4) rotate(-8 8 8)",
                        path("M8,14.5 C6.4,13.1 1.5,9.6 1.5,5.6 C1.5,3.3 3.2,1.6 5.3,1.6 C6.5,1.6 7.5,2.2 8,3.1 "
                             "L6.8,6.2 L8.6,8.4 L7.2,11.2 Z", "#E8334A", "#A61E30", 0.7)),
                  group("translate(0.8,0.4) rotate(8 8 8)",
                        path("M8,14.5 L8.4,11.2 L9.8,8.4 L8,6.2 L8,3.1 C8.5,2.2 9.5,1.6 10.7,1.6 "
                             "C12.8,1.6 14.5,3.3 14.5,5.6 C14.5,9.6 9.6,13.1 8,14.5 Z", "#E8334A", "#A61E30", 0.7)))


def star():
    return icon16(path(_star_path(8, 8.6, 7.4, 3.1), "#FFC107", "#C68A00", 0.8))


def sun():
    rays = "".join(path(f"M{8 + 5.4 * math.cos(a):.2f},{8 + 5.4 * math.sin(a):.2f} "
                        f"L{8 + 7.4 * math.cos(a):.2f},{8 + 7.4 * math.sin(a):.2f}", stroke="#F59E0B", sw=1.4)
                   for a in (i * math.pi / 4 for i in range(8)))
    return icon16(rays, circle(8, 8, 4, "#FFD54F", "#F59E0B", 0.9))


def moon():
    return icon16(path("M10.6,1.2 C6.4,1.4 3,4.6 3,8.8 C3,12.6 6.2,15.4 10,15.4 C12.2,15.4 13.8,14.6 15,13.2 "
                       "C9.6,13.6 6.6,7 10.6,1.2 Z", "#FFE082", "#C9A232", 0.8))


CLOUD = ("M4.6,11.4 C2.6,11.4 1.2,10 1.2,8.3 C1.2,6.6 2.6,5.3 4.2,5.3 C4.8,3.2 6.6,1.8 8.8,1.8 "
         "C11.4,1.8 13.4,3.8 13.6,6.3 C15,6.6 15.8,7.7 15.8,9 C15.8,10.4 14.6,11.4 13.2,11.4 Z")


def rain():
    return icon16(path(CLOUD, "#B0BEC5", "#78909C", 0.8),
                  path("M5,12.6 L4.2,14.8 M8.2,12.6 L7.4,14.8 M11.4,12.6 L10.6,14.8", stroke="#2F80ED", sw=1.2))


def flash():
    return icon16(path("M9.6,0.8 L3.2,9.2 L7.6,9.2 L6.2,15.4 L12.8,6.6 L8.4,6.6 Z", "#FFD600", "#C7A500", 0.8))


def fire():
    return icon16(path("M8,15.4 C4.6,15.4 2.6,13 2.6,10.2 C2.6,7 5.2,5.6 5.6,2.2 C8.2,3.6 9,5.8 8.8,7.6 "
                       "C9.8,6.8 10.2,5.8 10.2,4.6 C12.4,6.2 13.4,8.2 13.4,10.4 C13.4,13.2 11.4,15.4 8,15.4 Z",
                       "#FF7043", "#D84315", 0.8),
                  path("M8,15.2 C6.4,15.2 5.4,14 5.4,12.6 C5.4,11 6.6,10.2 7.2,8.6 C8.4,9.6 8.8,10.4 8.8,11.2 "
                       "C9.4,10.8 9.8,10.4 10,9.8 C10.6,10.8 10.8,11.6 10.8,12.4 C10.8,14 9.6,15.2 8,15.2 Z",
                       "#FFD54F"))


def flower():
    petals = "".join(circle(8 + 3.6 * math.cos(a), 8 + 3.6 * math.sin(a), 3, "#F48FB1", "#C2185B", 0.6)
                     for a in (i * 2 * math.pi / 5 - math.pi / 2 for i in range(5)))
    return icon16(petals, circle(8, 8, 2.4, "#FFD54F", "#F59E0B", 0.6))


def rose():
    return icon16(path("M8,9 L8,15.4", stroke="#2E7D32", sw=1.2),
                  path("M8,12.6 Q10.6,10.4 12.8,11.6 Q10.8,14 8,12.6 Z", "#43A047"),
                  path("M8,9.6 C5,9.6 3.4,7.4 3.8,4.4 C5,5.2 6,5 6.6,4 C7.2,2.6 8,1.6 8,1.6 "
                       "C8,1.6 8.8,2.6 9.4,4 C10,5 11,5.2 12.2,4.4 C12.6,7.4 11,9.6 8,9.6 Z",
                       "#E53935", "#B71C1C", 0.7),
                  path("M6.6,5.2 Q8,6.8 9.4,5.2", stroke="#B71C1C", sw=0.7))


def coffee():
    return icon16(path("M4.6,4.6 Q4,3 4.8,1.6 M7.6,4.6 Q7,3 7.8,1.6", stroke="#90A4AE", sw=0.9),
                  path("M2,6 L12,6 L11.2,13.4 Q11,15 9.4,15 L4.6,15 Q3,15 2.8,13.4 Z", "#8D6E63", "#4E342E", 0.8),
                  path("M11.8,7.6 Q15,7.4 14.6,10 Q14.2,12.2 11.2,12", stroke="#4E342E", sw=1.1),
                  path("M2.4,7.4 L11.6,7.4", stroke="#D7CCC8", sw=0.9))


def beer():
    return icon16(rrect(2.4, 4.6, 8.6, 10.8, 1.4, "#FFB300", "#B07800", 0.8),
                  path("M11,7 L13,7 Q14.6,7 14.6,8.6 L14.6,11 Q14.6,12.6 13,12.6 L11,12.6", stroke="#B07800",
                       sw=1.1),
                  path("M2,5.6 C1.4,3.2 3.6,2 5,3 C5.8,1.4 8.6,1.4 9.2,3 C10.8,2.4 12.2,3.8 11.4,5.6 Z",
                       "#FFFFFF", "#B0BEC5", 0.6),
                  path("M5,7.6 L5,13.2 M8.4,7.6 L8.4,13.2", stroke="#FFE082", sw=0.9))


def cake():
    return icon16(path("M8,0.8 Q9,2.2 8,3 Q7,2.2 8,0.8 Z", "#FF7043"), path("M8,3 L8,5.6", stroke="#7E57C2",
                                                                          sw=1.1),
                  rrect(2, 5.6, 12, 4.6, 1.4, "#F8BBD0", "#C2185B", 0.7),
                  rrect(1.4, 9.6, 13.2, 5.6, 1.4, "#A1887F", "#5D4037", 0.7),
                  path("M2,8 Q3.5,9.2 5,8 Q6.5,9.2 8,8 Q9.5,9.2 11,8 Q12.5,9.2 14,8", stroke="#FFFFFF", sw=0.8))


def gift():
    return icon16(rrect(1.6, 6, 12.8, 9.4, 1.2, "#E53935", "#B71C1C", 0.7),
                  rrect(1, 4, 14, 3, 1, "#EF5350", "#B71C1C", 0.7),
                  path("M8,4 L8,15.4", stroke="#FFD54F", sw=2),
                  path("M8,4 C6,0.6 3,1.8 4.6,3.6 C5.4,4.2 7,4 8,4 C9,4 10.6,4.2 11.4,3.6 C13,1.8 10,0.6 8,4 Z",
                       "#FFD54F", "#C9A232", 0.6))


def pizza():
    return icon16(path("M8,15.4 L1.6,3.2 Q8,-0.4 14.4,3.2 Z", "#FFCA28", "#C68A00", 0.8),
                  path("M1.6,3.2 Q8,-0.4 14.4,3.2 L13.6,4.6 Q8,1.6 2.4,4.6 Z", "#D7923A"),
                  circle(6.2, 6.2, 1.3, "#D84315"), circle(9.8, 7.4, 1.2, "#D84315"),
                  circle(7.6, 10.2, 1.1, "#D84315"))


def music():
    return icon16(path("M5.6,12.6 L5.6,3.6 L14,1.6 L14,10.6", stroke="#1E3A6E", sw=1.3),
                  path("M5.6,3.6 L14,1.6 L14,4 L5.6,6 Z", "#1E3A6E"),
                  '<ellipse cx="3.8" cy="12.8" rx="2.2" ry="1.7" fill="#1E3A6E"/>',
                  '<ellipse cx="12.2" cy="10.8" rx="2.2" ry="1.7" fill="#1E3A6E"/>')


def phone():
    return icon16(group("scale(0.6667)", path(HANDSET, "#22A652", "#17803D", 1.2)))


def mail():
    return icon16(rrect(1, 3.4, 14, 10, 1.4, "#FFFFFF", "#5C6BC0", 0.9),
                  path("M1.6,4 L8,9.2 L14.4,4", stroke="#5C6BC0", sw=0.9))


def clock():
    return icon16(circle(8, 8, 7, "#FFFFFF", "#455A64", 1.1),
                  path("M8,3.8 L8,8 L11,9.8", stroke="#1E3A6E", sw=1.2), circle(8, 8, 0.8, "#E53935"))


def idea():
    return icon16(path("M8,1 C11.2,1 13.4,3.4 13.4,6.2 C13.4,8.4 12,9.6 11,10.8 L11,12 L5,12 L5,10.8 "
                       "C4,9.6 2.6,8.4 2.6,6.2 C2.6,3.4 4.8,1 8,1 Z", "#FFEB3B", "#C9A232", 0.8),
                  rrect(5, 12.2, 6, 1.5, 0.5, "#90A4AE"), rrect(5.6, 13.9, 4.8, 1.5, 0.5, "#90A4AE"),
                  path("M6.4,9.6 L6.4,7.4 L8,8.6 L9.6,7.4 L9.6,9.6", stroke="#C68A00", sw=0.7))


THUMB = ("M5.6,14.8 L5.6,7.4 L8.4,2.6 Q9,1.4 10,1.8 Q11,2.4 10.6,3.8 L9.8,6.6 L13.6,6.6 "
         "Q15,6.6 14.8,8 L13.8,13.4 Q13.6,14.8 12.2,14.8 Z")


def thumbs_up():
    return icon16(rrect(1.2, 7, 3.4, 8, 0.8, "#1E88E5", "#0D47A1", 0.6), path(THUMB, "#FFCC80", "#C98A0B", 0.8))


def thumbs_down():
    return icon16(group("rotate(180 8 8.4)", rrect(1.2, 7, 3.4, 8, 0.8, "#1E88E5", "#0D47A1", 0.6),
                        path(THUMB, "#FFCC80", "#C98A0B", 0.8)))


def balloon():
    return icon16('<ellipse cx="8" cy="6.2" rx="5" ry="5.8" fill="#E53935" stroke="#B71C1C" stroke-width="0.7"/>',
                  path("M7.2,12 L8.8,12 L8,13 Z", "#B71C1C"),
                  path("M8,13 Q6.6,14.2 8.4,15.6", stroke="#78909C", sw=0.7),
                  path("M5.4,4.2 Q6,2.8 7.4,2.4", stroke="#FFFFFF", sw=0.9, extra=' stroke-opacity="0.75"'))


def trophy():
    return icon16(path("M4,1.6 L12,1.6 L12,5.6 Q12,9.6 8,10 Q4,9.6 4,5.6 Z", "#FFC107", "#C68A00", 0.8),
                  path("M4,3 Q1,3 1.6,5.6 Q2.2,7.4 4.4,7.4 M12,3 Q15,3 14.4,5.6 Q13.8,7.4 11.6,7.4",
                       stroke="#C68A00", sw=1.0),
                  rrect(7, 9.8, 2, 2.6, 0.3, "#C68A00"), rrect(4.4, 12.4, 7.2, 2.8, 0.8, "#8D6E63", "#5D4037", 0.6))


def ball():
    corners = [(8 + 2.8 * math.cos(a), 8 + 2.8 * math.sin(a)) for a in
               (-math.pi / 2 + i * 2 * math.pi / 5 for i in range(5))]
    pent = "M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in corners) + " Z"
    return icon16(circle(8, 8, 7, "#FFFFFF", "#37474F", 1),
                  path(pent, "#37474F"),
                  path(" ".join(f"M{x:.2f},{y:.2f} L{8 + (x - 8) * 2.5:.2f},{8 + (y - 8) * 2.5:.2f}"
                                for x, y in corners),
                       stroke="#37474F", sw=0.8))


SMILEYS = [
    ((":-)", ":)"), face("dots", "smile")),
    ((":-(", ":("), face("dots", "sad")),
    ((";-)", ";)"), face("wink", "smile")),
    ((":-D", ":D"), face("dots", "grin")),
    ((":-P", ":P", ":-p", ":p"), face("dots", "tongue")),
    ((":-|", ":|"), face("dots", "flat")),
    ((":-S", ":S"), face("dots", "wavy", extras=["brows_worried"])),
    ((":-O", "=-O", ":-0"), face("wide", "o")),
    ((":-*", ":*"), face("happy", "kiss", extras=["blush"])),
    (("8-)", "B-)"), face("sunglasses", "smile")),
    ((":'(", ";-("), face("dots", "sad", extras=["tears"])),
    ((":-[", ":["), face("down", "small_flat", extras=["blush"])),
    ((":-X", ":-x"), face("dots", "zip")),
    (("O:-)", "0:-)"), face("happy", "smile", head=HALO)),
    ((":-))", "xD", "XD"), face("laughing", "open")),
    (("^_^", "^^"), face("happy", "small_smile")),
    (("<]",), face("dots", "grin", head=PARTY_HAT)),
    ((":-?",), face("dots", "side", extras=["brow_raised"])),
    ((":->",), face("dots", "smirk")),
    (("(inlove)",), face("hearts", "smile")),
    (("|-)", "(sleepy)"), face("closed", "small_o", extras=["zzz"])),
    (("|-O", "(yawn)"), face("closed", "big_o")),
    ((":-&", "(sick)"), face("dots", "wavy", colour="green")),
    (("(worried)",), face("dots", "small_flat", extras=["brows_worried", "sweat"])),
    (("8-|", "(eyeroll)"), face("roll", "flat")),
    (("(nerd)",), face("glasses", "grin")),
    (("^_^;", "(sweat)"), face("happy", "smile", extras=["sweat"])),
    ((":-$", "(blush)"), face("happy", "small_smile", extras=["blush"])),
    (("8-O", "(shock)"), face("wide", "big_o", colour="pale")),
    (("X-(", "(angry)"), face("dots", "sad", colour="red", extras=["brows_angry"])),
    (("%-)", "(crazy)"), face("uneven", "tongue")),
    (("(hug)",), face("happy", "smile", extras=["blush", "arms"])),
    (("(facepalm)",), face("hidden", "flat", extras=["hand"])),
    (("(shy)",), face("down", "small_smile", extras=["blush"])),
    (("(rofl)",), face("laughing", "open", extras=["tears"], turn=-30)),
    (("@_@", "(dizzy)"), face("spiral", "wavy")),
    (("(mad)",), face("dots", "grit", colour="red", extras=["brows_angry"])),
    ((";-P", "(silly)"), face("wink", "tongue")),
    (("(innocent)",), face("up", "small_o")),
    ((":-^", "(whistle)"), face("closed", "whistle", extras=["note"])),
    (("(cold)",), face("dots", "wavy", colour="blue")),
    (("(hot)",), face("closed", "open", colour="red", extras=["sweat"])),
    (("(starstruck)",), face("stars", "grin")),
    (("(clown)",), face("dots", "smile", extras=["nose"])),
    (("(alien)",), alien()),
    (("(robot)",), robot()),
    (("(ghost)",), ghost()),
    (("(skull)",), skull()),
    ((":3", "(cat)"), cat()),
    (("(dog)",), dog()),
    (("(bear)",), bear()),
    (("(pig)",), pig()),
    (("(frog)",), frog()),
    (("(penguin)",), penguin()),
    ((">:D", ">:)", ":-@", ">:o"), devil()),
    (("<3", "(heart)"), heart()),
    (("</3", "(brokenheart)"), broken_heart()),
    (("(*)", "(star)"), star()),
    (("(sun)",), sun()),
    (("(moon)",), moon()),
    (("(rain)",), rain()),
    (("(flash)",), flash()),
    (("(fire)",), fire()),
    (("(flower)",), flower()),
    (("@}->--", "(rose)"), rose()),
    (("(coffee)",), coffee()),
    (("(beer)",), beer()),
    (("(cake)",), cake()),
    (("(gift)",), gift()),
    (("(pizza)",), pizza()),
    (("(music)",), music()),
    (("(phone)",), phone()),
    (("(mail)",), mail()),
    (("(time)",), clock()),
    (("(idea)",), idea()),
    (("(y)", "(Y)", "(ok)"), thumbs_up()),
    (("(n)", "(N)"), thumbs_down()),
    (("(balloon)",), balloon()),
    (("(trophy)",), trophy()),
    (("(ball)",), ball()),
]


def sheet_svg():
    """The whole grid as one SVG document."""
    Cell.gradients.clear()
    cells = []
    for index, (_, draw) in enumerate(SMILEYS):
        cell = Cell()
        draw(cell)
        x, y = (index % COLUMNS) * CELL, (index // COLUMNS) * CELL
        cells.append(group(f"translate({x},{y})", *cell.shapes))
    width, height = COLUMNS * CELL, ROWS * CELL
    defs = "".join(Cell.gradients[k] for k in sorted(Cell.gradients))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"><defs>{defs}</defs>{"".join(cells)}</svg>\n')


def codes_text():
    """smiles.txt: one line per smiley, its codes separated by TAB, lines ended by CR LF."""
    return "".join("\t".join(codes) + "\r\n" for codes, _ in SMILEYS)


def check():
    assert len(SMILEYS) == COLUMNS * ROWS, len(SMILEYS)
    seen = {}
    for index, (codes, _) in enumerate(SMILEYS):
        for code in codes:
            assert code == code.strip() and "\t" not in code and code, (index, code)
            assert code not in seen, f"code {code!r} of smiley {index} is also smiley {seen[code]}"
            seen[code] = index
