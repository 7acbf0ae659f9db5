"""A small stroke font for the few words and keys drawn into the pictures.

Glyphs are SVG path data in a 4 x 6 box (y grows downwards) and are drawn as round-capped strokes, so the
pictures never depend on the fonts installed on the machine that renders them.
"""

_O = "M2,0 C3.3,0 4,1.3 4,3 C4,4.7 3.3,6 2,6 C0.7,6 0,4.7 0,3 C0,1.3 0.7,0 2,0 Z"
_P = "M0,6 L0,0 L2.4,0 C3.4,0 4,0.7 4,1.7 C4,2.7 3.4,3.4 2.4,3.4 L0,3.4"

GLYPHS = {
    "0": "M2,0 C3.2,0 3.8,1.3 3.8,3 C3.8,4.7 3.2,6 2,6 C0.8,6 0.2,4.7 0.2,3 C0.2,1.3 0.8,0 2,0 Z",
    "1": "M0.9,1.2 L2.3,0 L2.3,6",
    "2": "M0.3,1.3 C0.6,0.4 1.2,0 2,0 C3.1,0 3.8,0.7 3.8,1.7 C3.8,2.8 2.9,3.6 0.2,6 L3.9,6",
    "3": "M0.4,0.6 C0.9,0.2 1.4,0 2,0 C3.1,0 3.7,0.7 3.7,1.5 C3.7,2.4 3,3 1.8,3 C3.2,3 3.9,3.7 3.9,4.5 "
         "C3.9,5.4 3.1,6 2,6 C1.2,6 0.6,5.8 0.1,5.3",
    "4": "M2.9,6 L2.9,0 L0.1,4.2 L3.9,4.2",
    "5": "M3.7,0 L0.7,0 L0.4,2.7 C0.9,2.4 1.4,2.2 2,2.2 C3.2,2.2 3.9,3 3.9,4.1 C3.9,5.2 3.1,6 2,6 "
         "C1.2,6 0.6,5.7 0.1,5.2",
    "6": "M3.4,0.3 C3,0.1 2.5,0 2,0 C0.8,0 0.1,1.4 0.1,3.4 C0.1,5 0.8,6 2,6 C3.1,6 3.9,5.2 3.9,4.1 "
         "C3.9,3 3.1,2.3 2,2.3 C1,2.3 0.4,2.9 0.1,3.6",
    "7": "M0.1,0 L3.9,0 L1.5,6",
    "8": "M2,2.9 C1,2.9 0.3,2.3 0.3,1.45 C0.3,0.6 1,0 2,0 C3,0 3.7,0.6 3.7,1.45 C3.7,2.3 3,2.9 2,2.9 "
         "C0.9,2.9 0.1,3.6 0.1,4.45 C0.1,5.4 0.9,6 2,6 C3.1,6 3.9,5.4 3.9,4.45 C3.9,3.6 3.1,2.9 2,2.9 Z",
    "9": "M0.6,5.7 C1,5.9 1.5,6 2,6 C3.2,6 3.9,4.6 3.9,2.6 C3.9,1 3.2,0 2,0 C0.9,0 0.1,0.8 0.1,1.9 "
         "C0.1,3 0.9,3.7 2,3.7 C3,3.7 3.6,3.1 3.9,2.4",
    "*": "M2,1.3 L2,4.7 M0.55,2.15 L3.45,3.85 M0.55,3.85 L3.45,2.15",
    "#": "M1.5,0.6 L1,5.4 M3,0.6 L2.5,5.4 M0.3,2.1 L3.8,2.1 M0.2,3.9 L3.7,3.9",
    "+": "M2,1 L2,5 M0,3 L4,3",
    "A": "M0,6 L2,0 L4,6 M0.7,4 L3.3,4",
    "B": "M0,3 L0,0 L2.3,0 C3.2,0 3.7,0.6 3.7,1.5 C3.7,2.4 3.2,3 2.3,3 L0,3 L0,6 L2.5,6 "
         "C3.4,6 4,5.4 4,4.5 C4,3.6 3.4,3 2.5,3",
    "C": "M3.9,1 C3.5,0.4 2.8,0 2.1,0 C0.9,0 0,1.3 0,3 C0,4.7 0.9,6 2.1,6 C2.8,6 3.5,5.6 3.9,5",
    "D": "M0,0 L0,6 L1.7,6 C3.2,6 4,4.7 4,3 C4,1.3 3.2,0 1.7,0 Z",
    "E": "M3.8,0 L0,0 L0,6 L3.8,6 M0,3 L3,3",
    "F": "M3.8,0 L0,0 L0,6 M0,3 L3,3",
    "G": "M3.9,1 C3.5,0.4 2.8,0 2.1,0 C0.9,0 0,1.3 0,3 C0,4.7 0.9,6 2.1,6 C3.2,6 4,5.2 4,4 L4,3.3 L2.3,3.3",
    "H": "M0,0 L0,6 M4,0 L4,6 M0,3 L4,3",
    "I": "M2,0 L2,6 M1,0 L3,0 M1,6 L3,6",
    "J": "M3.4,0 L3.4,4.3 C3.4,5.4 2.7,6 1.8,6 C1,6 0.4,5.5 0.2,4.8",
    "K": "M0,0 L0,6 M3.8,0 L0,3.7 M1.3,2.5 L4,6",
    "L": "M0,0 L0,6 L3.8,6",
    "M": "M0,6 L0,0 L2,4 L4,0 L4,6",
    "N": "M0,6 L0,0 L4,6 L4,0",
    "O": _O,
    "P": _P,
    "Q": _O + " M2.6,4.4 L4,6",
    "R": _P + " M2.1,3.4 L4,6",
    "S": "M3.8,0.9 C3.3,0.3 2.7,0 2,0 C1,0 0.2,0.6 0.2,1.5 C0.2,3.6 3.9,2.5 3.9,4.5 C3.9,5.4 3.1,6 2,6 "
         "C1.2,6 0.6,5.7 0,5.1",
    "T": "M0,0 L4,0 M2,0 L2,6",
    "U": "M0,0 L0,4 C0,5.2 0.8,6 2,6 C3.2,6 4,5.2 4,4 L4,0",
    "V": "M0,0 L2,6 L4,0",
    "W": "M0,0 L1,6 L2,2.2 L3,6 L4,0",
    "X": "M0,0 L4,6 M4,0 L0,6",
    "Y": "M0,0 L2,3 L4,0 M2,3 L2,6",
    "Z": "M0,0 L4,0 L0,6 L4,6",
}

ADVANCE = 4.0


def text_width(text, height, spacing=1.6):
    """Width of text drawn with cap height `height` (glyph box 4 x 6 scaled)."""
    if not text:
        return 0.0
    scale = height / 6.0
    return (len(text) * ADVANCE + (len(text) - 1) * spacing) * scale


def draw_text(text, x, y, height, colour, stroke=None, spacing=1.6, anchor="start"):
    """SVG group drawing text with its top-left corner at (x, y) (anchor "middle": x is the centre)."""
    scale = height / 6.0
    if anchor == "middle":
        x -= text_width(text, height, spacing) / 2
    width = stroke if stroke is not None else max(0.9, height / 7.0)
    parts = []
    pen = 0.0
    for ch in text:
        if ch != " ":
            parts.append(
                f'<path transform="translate({x + pen * scale:.3f},{y:.3f}) scale({scale:.4f})" '
                f'd="{GLYPHS[ch]}"/>')
        pen += ADVANCE + spacing
    return (f'<g fill="none" stroke="{colour}" stroke-width="{width / scale:.3f}" stroke-linecap="round" '
            f'stroke-linejoin="round">' + "".join(parts) + "</g>")
