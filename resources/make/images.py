"""Drawings of the program's pictures as SVG documents, one function per drawing name of the inventory.

One palette and one set of shapes (rounded outlines, soft top-to-bottom gradients, white glyphs on coloured
tiles) keep the set coherent. Every drawing is plain geometry: no text, no fonts, no external files.
"""

import math

from strokefont import draw_text

# Palette.
BLUE, BLUE_LIGHT, BLUE_DARK = "#2F6FDE", "#5B8EF0", "#1E4FA8"
GREEN, GREEN_LIGHT, GREEN_DARK = "#22A652", "#3CC46B", "#17803D"
RED, RED_LIGHT, RED_DARK = "#E0463B", "#F06A5F", "#B3322A"
AMBER, AMBER_LIGHT, AMBER_DARK = "#F2A122", "#F8BD55", "#C77C0C"
GREY, GREY_DARK, GREY_LIGHT = "#9AA3AE", "#6B7380", "#D5DAE1"
INK, INK_SOFT = "#1E3A6E", "#3E4C63"
WHITE = "#FFFFFF"

# Our own handset outline on a 24 x 24 grid (earpiece top left, mouthpiece bottom right).
HANDSET = ("M5,3 L8.5,3 C9.3,3 9.8,3.5 10,4.2 L10.8,7.6 C11,8.3 10.7,9 10.1,9.4 L8.4,10.5 "
           "C9.6,13.1 11,14.5 13.5,15.6 L14.6,13.9 C15,13.3 15.7,13 16.4,13.2 L19.8,14 "
           "C20.5,14.2 21,14.7 21,15.5 L21,19 C21,20.1 20.1,21 19,21 C10.2,21 3,13.8 3,5 "
           "C3,3.9 3.9,3 5,3 Z")


class Svg:
    """Collects gradient definitions and shapes of one picture."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.defs = []
        self.body = []
        self._ids = 0

    def gradient(self, top, bottom, x2=0, y2=1):
        self._ids += 1
        gid = f"g{self._ids}"
        self.defs.append(f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
                         f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
                         "</linearGradient>")
        return f"url(#{gid})"

    def clip(self, shape):
        self._ids += 1
        cid = f"c{self._ids}"
        self.defs.append(f'<clipPath id="{cid}">{shape}</clipPath>')
        return f"url(#{cid})"

    def add(self, *shapes):
        self.body.extend(shapes)
        return self

    def text(self):
        defs = f"<defs>{''.join(self.defs)}</defs>" if self.defs else ""
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}" '
                f'viewBox="0 0 {self.width} {self.height}">{defs}{"".join(self.body)}</svg>\n')


def rrect(x, y, w, h, r, fill, stroke=None, sw=1.0, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}"{s}{extra}/>'


def circle(cx, cy, r, fill, stroke=None, sw=1.0, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"{s}{extra}/>'


def path(d, fill="none", stroke=None, sw=1.0, extra=""):
    s = (f' stroke="{stroke}" stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round"'
         if stroke else "")
    return f'<path d="{d}" fill="{fill}"{s}{extra}/>'


def group(transform, *shapes):
    return f'<g transform="{transform}">' + "".join(shapes) + "</g>"


def handset(size, fill, rotate=0, offset=(0, 0)):
    """The handset scaled to a size x size box at offset, optionally turned about its centre."""
    s = size / 24.0
    turn = f" rotate({rotate} 12 12)" if rotate else ""
    return group(f"translate({offset[0]},{offset[1]}) scale({s:.4f}){turn}", path(HANDSET, fill))


def person(cx, top, scale, fill):
    """Head and shoulders, 12 units wide and 13 high at scale 1, centred on cx."""
    return group(f"translate({cx},{top}) scale({scale})",
                 circle(0, 3.6, 3.4, fill),
                 path("M-6,13 C-6,9.2 -3.4,7.6 0,7.6 C3.4,7.6 6,9.2 6,13 Z", fill))


# --- presence --------------------------------------------------------------------------------------

def _dot(svg, light, base, dark):
    svg.add(circle(8, 8, 6.5, svg.gradient(light, base), dark, 1))


def status_online(w, h):
    svg = Svg(w, h)
    _dot(svg, GREEN_LIGHT, GREEN, GREEN_DARK)
    return svg.add(path("M5.2,8.2 L7.2,10.2 L10.9,6.1", stroke=WHITE, sw=1.7)).text()


def status_busy(w, h):
    svg = Svg(w, h)
    _dot(svg, RED_LIGHT, RED, RED_DARK)
    return svg.add(path("M5,8 L11,8", stroke=WHITE, sw=2)).text()


def status_away(w, h):
    svg = Svg(w, h)
    _dot(svg, AMBER_LIGHT, AMBER, AMBER_DARK)
    return svg.add(path("M8,4.6 L8,8.2 L10.6,9.7", stroke=WHITE, sw=1.6)).text()


def status_offline(w, h):
    svg = Svg(w, h)
    svg.add(circle(8, 8, 6.2, "#EEF0F3", GREY_DARK, 1.4))
    return svg.add(path("M5.6,5.6 L10.4,10.4", stroke=GREY_DARK, sw=1.4)).text()


def status_invitation(w, h):
    svg = Svg(w, h)
    _dot(svg, BLUE_LIGHT, BLUE, BLUE_DARK)
    svg.add(person(8, 3.6, 0.62, WHITE))
    return svg.text()


# --- skin backgrounds ------------------------------------------------------------------------------

def _button(w, h, top, bottom, border, r):
    svg = Svg(w, h)
    return svg.add(rrect(0.5, 0.5, w - 1, h - 1, r, svg.gradient(top, bottom), border, 1)).text()


# Backgrounds of buttons: gradient top and bottom, border, corner radius.
BUTTONS = {
    "button": ("#FFFFFF", "#EDF1F7", "#B5C0D0", 5),
    "button_hover": ("#FFFFFF", "#E1EBFA", "#7FA2DB", 5),
    "button_pressed": ("#D5E1F4", "#E6EDF8", "#6F8FC6", 5),
    "button_disabled": ("#F3F4F6", "#ECEEF1", "#D3D8DF", 5),
    "small_button": ("#FFFFFF", "#EDF1F7", "#B5C0D0", 4),
    "small_button_hover": ("#FFFFFF", "#E1EBFA", "#7FA2DB", 4),
    "small_button_pressed": ("#D5E1F4", "#E6EDF8", "#6F8FC6", 4),
}


def input_frame(w, h):
    svg = Svg(w, h)
    return svg.add(rrect(0.5, 0.5, w - 1, h - 1, 4, WHITE, "#AEB8C6", 1)).text()


def _caption(w, h, top, bottom, border, rounded):
    """Title strip. With rounded corners the pixels outside them stay fully transparent: the window shape
    is cut along them, so the corner edge is drawn without anti-aliasing."""
    svg = Svg(w, h)
    r = 6 if rounded else 0
    crisp = ' shape-rendering="crispEdges"'
    outline = (f"M0,{h} L0,{r} A{r},{r} 0 0 1 {r},0 L{w - r},0 A{r},{r} 0 0 1 {w},{r} L{w},{h} Z"
               if rounded else f"M0,0 L{w},0 L{w},{h} L0,{h} Z")
    inner = (f"M1,{h} L1,{r} A{r - 1},{r - 1} 0 0 1 {r},1 L{w - r},1 A{r - 1},{r - 1} 0 0 1 {w - 1},{r} "
             f"L{w - 1},{h} Z" if rounded else f"M1,1 L{w - 1},1 L{w - 1},{h} L1,{h} Z")
    svg.add(path(outline, border, extra=crisp))
    svg.add(path(inner, svg.gradient(top, bottom), extra=crisp))
    svg.add(f'<rect x="{1 + r // 2}" y="1" width="{w - 2 - 2 * (r // 2)}" height="1" fill="#FFFFFF" '
            f'fill-opacity="0.7"{crisp}/>')
    return svg.text()


# Title strips: gradient top and bottom, border, round top corners.
CAPTIONS = {
    "caption": ("#F3F7FD", "#D9E5F6", "#8C9DB8", True),
    "caption_inactive": ("#F7F8FA", "#E7E9ED", "#AAB0BA", True),
    "caption_flat": ("#F3F7FD", "#D9E5F6", "#8C9DB8", False),
    "caption_flat_inactive": ("#F7F8FA", "#E7E9ED", "#AAB0BA", False),
}


# --- title-bar buttons -----------------------------------------------------------------------------

def _cross(colour, sw=1.6, inset=4.5):
    a, b = inset, 16 - inset
    return path(f"M{a},{a} L{b},{b} M{b},{a} L{a},{b}", stroke=colour, sw=sw)


def close(w, h):
    return Svg(w, h).add(_cross(GREY_DARK)).text()


def close_hover(w, h):
    return Svg(w, h).add(rrect(0, 0, 16, 16, 3.5, RED), _cross(WHITE)).text()


def close_pressed(w, h):
    return Svg(w, h).add(rrect(0, 0, 16, 16, 3.5, RED_DARK), _cross(WHITE)).text()


def minimize(w, h):
    return Svg(w, h).add(path("M4.5,10.5 L11.5,10.5", stroke=GREY_DARK, sw=1.6)).text()


def minimize_hover(w, h):
    return Svg(w, h).add(rrect(0, 0, 16, 16, 3.5, "#D6E2F4"),
                         path("M4.5,10.5 L11.5,10.5", stroke=INK, sw=1.6)).text()


def minimize_pressed(w, h):
    return Svg(w, h).add(rrect(0, 0, 16, 16, 3.5, "#B6C9E8"),
                         path("M4.5,10.5 L11.5,10.5", stroke=INK, sw=1.6)).text()


def arrow(w, h):
    return Svg(w, h).add(path("M2.2,3.6 L5,6.4 L7.8,3.6", stroke=GREY_DARK, sw=1.5)).text()


def arrow_hover(w, h):
    return Svg(w, h).add(path("M2.2,3.6 L5,6.4 L7.8,3.6", stroke=BLUE, sw=1.5)).text()


def grip(w, h):
    svg = Svg(w, h)
    for x, y in ((10, 10), (6, 10), (2, 10), (10, 6), (6, 6), (10, 2)):
        svg.add(circle(x, y, 1.1, "#A3ABB7"))
    return svg.text()


# --- commands --------------------------------------------------------------------------------------

def call(w, h):
    return Svg(w, h).add(handset(16, "#7A8594")).text()


def call_hover(w, h):
    return Svg(w, h).add(handset(16, GREEN)).text()


def ignore(w, h):
    return Svg(w, h).add(handset(16, RED, rotate=135)).text()


def end_call(w, h):
    svg = Svg(w, h)
    svg.add(rrect(0, 2.5, 16, 11, 5.5, svg.gradient(RED_LIGHT, RED), RED_DARK, 0.8))
    svg.add(handset(11, WHITE, rotate=135, offset=(2.5, 2.5)))
    return svg.text()


def search(w, h):
    return Svg(w, h).add(circle(6.8, 6.8, 4.3, "none", INK_SOFT, 1.8),
                         path("M10,10 L13.6,13.6", stroke=INK_SOFT, sw=2.2)).text()


def clear(w, h):
    return Svg(w, h).add(circle(8, 8, 6.5, "#C3C9D2"), _cross(WHITE, 1.5, 5.4)).text()


def clear_hover(w, h):
    return Svg(w, h).add(circle(8, 8, 6.5, "#7D8796"), _cross(WHITE, 1.5, 5.4)).text()


def _plus_dot(w, h, light, base, dark):
    svg = Svg(w, h)
    svg.add(circle(8, 8, 6.5, svg.gradient(light, base), dark, 1))
    return svg.add(path("M8,4.6 L8,11.4 M4.6,8 L11.4,8", stroke=WHITE, sw=1.8)).text()


def add(w, h):
    return _plus_dot(w, h, GREEN_LIGHT, GREEN, GREEN_DARK)


def add_hover(w, h):
    return _plus_dot(w, h, "#5AD885", GREEN_LIGHT, GREEN)


BUBBLE = "M4,2.5 L12,2.5 C13.7,2.5 15,3.8 15,5.5 L15,9 C15,10.7 13.7,12 12,12 L7,12 L3.6,14.6 L4,12 " \
         "C2.3,12 1,10.7 1,9 L1,5.5 C1,3.8 2.3,2.5 4,2.5 Z"


def _bubble(w, h, light, base, dark, dots=True):
    svg = Svg(w, h)
    svg.add(path(BUBBLE, svg.gradient(light, base), dark, 0.9))
    if dots:
        for x in (5, 8, 11):
            svg.add(circle(x, 7.3, 1.05, WHITE))
    return svg.text()


def chat(w, h):
    return _bubble(w, h, BLUE_LIGHT, BLUE, BLUE_DARK)


def chat_unread(w, h):
    return _bubble(w, h, AMBER_LIGHT, AMBER, AMBER_DARK)


def chat_blink(w, h):
    svg = Svg(w, h)
    svg.add(path(BUBBLE, "#FFE7BD", AMBER_DARK, 1))
    return svg.add(path("M8,4.8 L8,7.8", stroke=AMBER_DARK, sw=1.7), circle(8, 10, 0.95, AMBER_DARK)).text()


def video(w, h):
    svg = Svg(w, h)
    svg.add(rrect(1, 4, 10, 8, 2, svg.gradient(BLUE_LIGHT, BLUE), BLUE_DARK, 0.9))
    return svg.add(path("M11.5,7 L15,5 L15,11 L11.5,9 Z", BLUE, BLUE_DARK, 0.9)).text()


def _dialpad(w, h, colour):
    svg = Svg(w, h)
    for y in (2.6, 6.2, 9.8):
        for x in (4, 8, 12):
            svg.add(circle(x, y, 1.35, colour))
    return svg.add(circle(8, 13.4, 1.35, colour)).text()


def dialpad(w, h):
    return _dialpad(w, h, INK_SOFT)


def dialpad_hover(w, h):
    return _dialpad(w, h, BLUE)


def _menu(w, h, colour, back=None):
    svg = Svg(w, h)
    if back:
        svg.add(rrect(0, 0, w, h, 5, back))
    return svg.add(path("M6,7.5 L18,7.5 M6,12 L18,12 M6,16.5 L18,16.5", stroke=colour, sw=2)).text()


def menu(w, h):
    return _menu(w, h, INK_SOFT)


def menu_hover(w, h):
    return _menu(w, h, BLUE, "#E1EAF7")


def typing(w, h):
    svg = Svg(w, h)
    svg.add(rrect(0.5, 3.5, 15, 9, 2, "#EEF1F5", "#7A8594", 1))
    for y in (6, 8.3):
        for x in (3, 5.5, 8, 10.5, 13):
            svg.add(rrect(x - 0.8, y - 0.6, 1.6, 1.2, 0.3, "#7A8594"))
    return svg.add(path("M5,10.7 L11,10.7", stroke="#7A8594", sw=1.2)).text()


def _smiley_face(w, h, fill, stroke, feature):
    svg = Svg(w, h)
    svg.add(circle(8, 8, 6.6, fill, stroke, 1.2))
    svg.add(circle(5.9, 6.5, 0.95, feature), circle(10.1, 6.5, 0.95, feature))
    return svg.add(path("M5,9.4 C6.2,11.6 9.8,11.6 11,9.4", stroke=feature, sw=1.2)).text()


def smiley(w, h):
    return _smiley_face(w, h, "none", "#8F98A6", "#8F98A6")


def smiley_hover(w, h):
    return _smiley_face(w, h, "#FFD85A", "#D29A12", "#6B4A06")


def smiley_pressed(w, h):
    return _smiley_face(w, h, "#F4BE2E", "#B98208", "#5A3D04")


def cell_highlight(w, h):
    return Svg(w, h).add(rrect(0.5, 0.5, w - 1, h - 1, 5, WHITE, WHITE, 1,
                               ' fill-opacity="0.22" stroke-opacity="0.55"')).text()


def _balloon(w, h, up):
    """Dark rounded panel with a pointer near its left end; the pointer lies wholly in the corner part
    (the picture is cut at half its width and height), so stretching never reaches it."""
    svg = Svg(w, h)
    body_top, body_bottom = (10, h) if up else (0, h - 10)
    r = 6
    if up:
        d = (f"M0,{body_top + r} A{r},{r} 0 0 1 {r},{body_top} L7,{body_top} L12.5,0.5 L18,{body_top} "
             f"L{w - r},{body_top} A{r},{r} 0 0 1 {w},{body_top + r} L{w},{body_bottom - r} "
             f"A{r},{r} 0 0 1 {w - r},{body_bottom} L{r},{body_bottom} A{r},{r} 0 0 1 0,{body_bottom - r} Z")
    else:
        d = (f"M0,{r} A{r},{r} 0 0 1 {r},0 L{w - r},0 A{r},{r} 0 0 1 {w},{r} L{w},{body_bottom - r} "
             f"A{r},{r} 0 0 1 {w - r},{body_bottom} L18,{body_bottom} L12.5,{h - 0.5} L7,{body_bottom} "
             f"L{r},{body_bottom} A{r},{r} 0 0 1 0,{body_bottom - r} Z")
    return svg.add(path(d, "#232B3A", extra=' fill-opacity="0.94"')).text()


def balloon_up(w, h):
    return _balloon(w, h, True)


def balloon_down(w, h):
    return _balloon(w, h, False)


def role_participant(w, h):
    return Svg(w, h).add(person(6, 0.5, 0.85, BLUE)).text()


def role_visitor(w, h):
    return Svg(w, h).add(group("translate(6,0.5) scale(0.85)",
                               circle(0, 3.6, 3, "none", GREY_DARK, 1.1),
                               path("M-5.4,12.4 C-5.4,9.4 -3.2,8 0,8 C3.2,8 5.4,9.4 5.4,12.4 Z", "none",
                                    GREY_DARK, 1.1))).text()


def _star_path(cx, cy, outer, inner, points=5):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / points
        pts.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return "M" + " L".join(pts) + " Z"


def role_moderator(w, h):
    return Svg(w, h).add(path(_star_path(6, 6.4, 5.8, 2.5), AMBER, AMBER_DARK, 0.8)).text()


def remove(w, h):
    return Svg(w, h).add(path("M3,3 L9,9 M9,3 L3,9", stroke=GREY, sw=1.6)).text()


def remove_hover(w, h):
    return Svg(w, h).add(circle(6, 6, 6, RED),
                         path("M3.8,3.8 L8.2,8.2 M8.2,3.8 L3.8,8.2", stroke=WHITE, sw=1.5)).text()


# --- call row --------------------------------------------------------------------------------------

def _mic(w, h, colour, muted=False):
    svg = Svg(w, h)
    svg.add(rrect(5.6, 1, 4.8, 9, 2.4, colour))
    svg.add(path("M3.6,7.4 C3.6,10.2 5.6,12 8,12 C10.4,12 12.4,10.2 12.4,7.4 M8,12 L8,14.5 M5.6,14.5 L10.4,14.5",
                 stroke=colour, sw=1.3))
    if muted:
        svg.add(path("M2.5,2.5 L13.5,13.5", stroke=WHITE, sw=3), path("M2.5,2.5 L13.5,13.5", stroke=RED, sw=1.5))
    return svg.text()


def mic(w, h):
    return _mic(w, h, INK)


def mic_inactive(w, h):
    return _mic(w, h, GREY)


def mic_muted(w, h):
    return _mic(w, h, RED, muted=True)


def _speaker(w, h, colour):
    svg = Svg(w, h)
    svg.add(path("M1.5,6 L4.5,6 L8.5,2.5 L8.5,13.5 L4.5,10 L1.5,10 Z", colour, colour, 1))
    return svg.add(path("M10.8,5.6 C11.8,6.9 11.8,9.1 10.8,10.4 M12.8,3.6 C14.8,6.2 14.8,9.8 12.8,12.4",
                        stroke=colour, sw=1.3)).text()


def speaker(w, h):
    return _speaker(w, h, INK)


def speaker_inactive(w, h):
    return _speaker(w, h, GREY)


def _bar(w, h, colour):
    return Svg(w, h).add(rrect(0, 0, w, h, 1.5, colour)).text()


# Level-meter bars by state.
BARS = {
    "level_off": "#C7D4EA",
    "level_on": GREEN,
    "level_muted": "#F2B3AE",
    "level_off_inactive": "#DEE1E6",
    "level_on_inactive": "#9AA3AE",
}


# --- large pictures --------------------------------------------------------------------------------

def _tile(svg, light, base, dark):
    s = svg.width
    svg.add(rrect(0.5, 0.5, s - 1, s - 1, s * 0.2, svg.gradient(light, base), dark, 1))


def chat_picture(w, h):
    svg = Svg(w, h)
    _tile(svg, BLUE_LIGHT, BLUE_DARK, BLUE_DARK)
    back = group("translate(22,12) scale(2.3)", path(BUBBLE, WHITE, extra=' fill-opacity="0.55"'))
    front = group("translate(9,20) scale(2.3)", path(BUBBLE, WHITE))
    dots = "".join(circle(x, 36.8, 2.3, BLUE) for x in (20.5, 27.4, 34.3))
    return svg.add(back, front, dots).text()


def voice_call_picture(w, h):
    svg = Svg(w, h)
    _tile(svg, GREEN_LIGHT, GREEN_DARK, GREEN_DARK)
    svg.add(path("M42,16 C46.5,18.5 49,23 49,28 M41,22.5 C43,23.8 44,25.8 44,28", stroke=WHITE, sw=2.6,
                 extra=' stroke-opacity="0.8"'))
    return svg.add(handset(38, WHITE, offset=(11, 14))).text()


def video_call_picture(w, h):
    svg = Svg(w, h)
    _tile(svg, "#7C8CF2", "#4451C2", "#3A45A6")
    svg.add(rrect(10, 20, 30, 24, 5, WHITE))
    return svg.add(path("M42,28 L54,21 L54,43 L42,36 Z", WHITE, WHITE, 2)).text()


AVATAR_COLOURS = {
    "blue": ("#4A8BEA", "#2A5FB8"),
    "green": ("#3DC27B", "#1E8A50"),
    "red": ("#EE6A5F", "#C23B31"),
    "yellow": ("#F7C64A", "#D9951A"),
}


def _avatar(w, h, colour):
    svg = Svg(w, h)
    light, dark = AVATAR_COLOURS[colour]
    r = w * 0.18
    clip = svg.clip(rrect(0, 0, w, h, r, "#000"))
    svg.add(rrect(0, 0, w, h, r, svg.gradient(light, dark)))
    s = w / 96.0
    silhouette = (circle(48, 38, 17, WHITE, extra=' fill-opacity="0.92"')
                  + path("M14,100 C14,72 29,61 48,61 C67,61 82,72 82,100 Z", WHITE, extra=' fill-opacity="0.92"'))
    svg.add(f'<g clip-path="{clip}">' + group(f"scale({s:.4f})", silhouette) + "</g>")
    return svg.text()


# --- the program's mark ----------------------------------------------------------------------------

def _mark(size, light=BLUE_LIGHT, dark=BLUE_DARK):
    """A rounded tile holding a ring with a tail: a speech bubble that is also the letter Q."""
    s = size / 28.0
    svg_parts = [
        group(f"scale({s:.4f})",
              rrect(0.5, 0.5, 27, 27, 7, "url(#mark)", dark, 1),
              circle(13.6, 13, 6.4, "none", WHITE, 2.8),
              path("M17.4,16.8 L21.6,21.4", stroke=WHITE, sw=2.8)),
    ]
    gradient = (f'<linearGradient id="mark" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{light}"/>'
                f'<stop offset="1" stop-color="{dark}"/></linearGradient>')
    return gradient, "".join(svg_parts)


def _mark_picture(w, h, light=BLUE_LIGHT, dark=BLUE_DARK):
    svg = Svg(w, h)
    gradient, body = _mark(w, light, dark)
    svg.defs.append(gradient)
    return svg.add(body).text()


def about_logo(w, h):
    return _mark_picture(w, h)


def app_icon(w, h):
    return _mark_picture(w, h)


def tray_online(w, h):
    return _mark_picture(w, h)


def tray_offline(w, h):
    return _mark_picture(w, h, "#B4BBC5", "#6E7682")


def logo(w, h):
    svg = Svg(w, h)
    gradient, body = _mark(28)
    svg.defs.append(gradient)
    svg.add(body)
    return svg.add(draw_text("QUORVALEN", 37, 8.5, 11, INK, stroke=1.9, spacing=1.5)).text()


# --- dial pad --------------------------------------------------------------------------------------

KEY_LETTERS = {"2": "ABC", "3": "DEF", "4": "GHI", "5": "JKL", "6": "MNO", "7": "PQRS", "8": "TUV",
               "9": "WXYZ", "0": "+"}


def _key_face(svg, pressed):
    w, h = svg.width, svg.height
    if pressed:
        svg.add(rrect(2.5, 2.5, w - 5, h - 5, 8, svg.gradient("#D2DFF4", "#E2EAF7"), "#8FAAD6", 1))
    else:
        svg.add(rrect(2.5, 2.5, w - 5, h - 5, 8, svg.gradient("#FFFFFF", "#EEF2F8"), "#C9D1DC", 1))


def _digit_key(label, pressed, w, h):
    svg = Svg(w, h)
    _key_face(svg, pressed)
    colour = BLUE_DARK if pressed else INK
    letters = KEY_LETTERS.get(label)
    if label in "*#":
        svg.add(draw_text(label, w / 2, (h - 14) / 2, 14, colour, stroke=2, anchor="middle"))
    elif letters:
        svg.add(draw_text(label, w / 2, 8, 13, colour, stroke=2, anchor="middle"))
        svg.add(draw_text(letters, w / 2, 26, 5, GREY_DARK, stroke=1, spacing=2.2, anchor="middle"))
    else:
        svg.add(draw_text(label, w / 2, (h - 13) / 2, 13, colour, stroke=2, anchor="middle"))
    return svg.text()


def _icon_key(pressed, w, h, icon):
    svg = Svg(w, h)
    _key_face(svg, pressed)
    return svg.add(group(f"translate({(w - 22) / 2},{(h - 22) / 2}) scale(1.375)", icon(pressed))).text()


def _chat_glyph(pressed):
    colour = BLUE_DARK if pressed else BLUE
    return path(BUBBLE, colour) + "".join(circle(x, 7.3, 1.05, WHITE) for x in (5, 8, 11))


def _add_glyph(pressed):
    colour = BLUE_DARK if pressed else INK
    return (person(6.5, 2, 0.8, colour) + path("M13,5 L13,10 M10.5,7.5 L15.5,7.5", stroke=GREEN, sw=1.6))


def _backspace_glyph(pressed):
    colour = BLUE_DARK if pressed else INK
    return (path("M5.5,3 L14,3 C14.8,3 15.5,3.7 15.5,4.5 L15.5,11.5 C15.5,12.3 14.8,13 14,13 L5.5,13 "
                 "L0.8,8 Z", "none", colour, 1.3)
            + path("M7.6,5.8 L12,10.2 M12,5.8 L7.6,10.2", stroke=colour, sw=1.3))


def key_call(w, h, pressed=False):
    svg = Svg(w, h)
    light, base, dark = (GREEN, GREEN_DARK, GREEN_DARK) if pressed else (GREEN_LIGHT, GREEN, GREEN_DARK)
    svg.add(rrect(2.5, 2.5, w - 5, h - 5, 8, svg.gradient(light, base), dark, 1))
    return svg.add(handset(22, WHITE, offset=((w - 22) / 2, (h - 22) / 2))).text()


def key_call_pressed(w, h):
    return key_call(w, h, pressed=True)


# Drawings by inventory name: the public functions above that take (width, height), the families of
# backgrounds and the dial-pad keys.
DRAWINGS = {name: fn for name, fn in globals().items() if callable(fn) and not name.startswith("_")}


def _bind(maker, *args):
    return lambda w, h: maker(w, h, *args)


DRAWINGS.update({name: _bind(_button, *style) for name, style in BUTTONS.items()})
DRAWINGS.update({name: _bind(_caption, *style) for name, style in CAPTIONS.items()})
DRAWINGS.update({name: _bind(_bar, colour) for name, colour in BARS.items()})
DRAWINGS.update({f"avatar_{colour}": _bind(_avatar, colour) for colour in AVATAR_COLOURS})
for _label, _name in (("0", "0"), ("1", "1"), ("2", "2"), ("3", "3"), ("4", "4"), ("5", "5"), ("6", "6"),
                      ("7", "7"), ("8", "8"), ("9", "9"), ("*", "star"), ("#", "hash")):
    DRAWINGS[f"key_{_name}"] = _bind(lambda w, h, label: _digit_key(label, False, w, h), _label)
    DRAWINGS[f"key_{_name}_pressed"] = _bind(lambda w, h, label: _digit_key(label, True, w, h), _label)
for _name, _glyph in (("chat", _chat_glyph), ("add", _add_glyph), ("backspace", _backspace_glyph)):
    DRAWINGS[f"key_{_name}"] = _bind(lambda w, h, glyph: _icon_key(False, w, h, glyph), _glyph)
    DRAWINGS[f"key_{_name}_pressed"] = _bind(lambda w, h, glyph: _icon_key(True, w, h, glyph), _glyph)
