#!/usr/bin/env python3
"""Draws the default skin "Velmorant 1" and writes its layout.

The one place the skin's geometry lives: every control is declared here once, and from
that declaration come both its drawing in the skin sheet (an SVG of 1280 x 800 that
rsvg-convert rasterises at 1x and 2x) and its element in the layout file. A control and its
sprites therefore cannot drift apart.

The sheet holds the background with each control's resting ("up") look drawn in place, and
below the library panel, which covers it on screen, an atlas of the other states (over,
down, selected, the lit parts of sliders, knobs and meters, thumbs and the turning platter).
Controls of the same kind and size share their atlas sprites; captions are drawn by the
controls themselves, so one set of button sprites serves every button of that size.

The drawn pieces that are more than rectangles (the transport icon, the platter) are SVG
files of their own in ../art, inlined into the sheet.

    make_skin.py --art DIR --sheet OUT.svg --skins-dir DIR [--rsvg rsvg-convert]

writes DIR/velmorant1.xml (descriptor and layout) and, in DIR/Velmorant 1/, the pictures
velmorant1.png (1280 x 800) and velmorant1-x2.png (2560 x 1600).
"""

import argparse
import math
import os
import re
import subprocess
import sys
from xml.sax.saxutils import escape, quoteattr

SCREEN_W, SCREEN_H = 1280, 800
# The catalogue reads the descriptors directly in the "skins" folder; the pictures live in a
# folder of the skin's own beside it.
LAYOUT_NAME = "velmorant1.xml"
IMAGE_NAME = "Velmorant 1/velmorant1.png"
SKIN_NAME = "Velmorant 1"
FONT = "Liberation Sans"

# A dark room: near-black panels, light text, one warm accent for lit controls and a cold
# and a warm colour telling the two decks apart.
C = {
    "bg": "#0B0D11",
    "bar": "#12161C",
    "panel": "#14181E",
    "panel_edge": "#262C35",
    "well": "#07090C",
    "well_edge": "#2A313B",
    "face": "#232932",
    "face_edge": "#3A424E",
    "face_over": "#2F3743",
    "face_over_edge": "#6B7685",
    "face_down": "#12161B",
    "face_down_edge": "#9AA5B4",
    "lit": "#F2A900",
    "lit_edge": "#FFD466",
    "lit_over": "#FFBE2E",
    "lit_down": "#C88B00",
    "held": "#5C4300",
    "go": "#2FCB72",
    "go_over": "#52E08E",
    "go_down": "#23A55B",
    "go_edge": "#A6F2C6",
    "text": "#F2F4F7",
    "text_dim": "#9AA5B4",
    "label": "#7D8896",
    "dark_text": "#0B0D11",
    "meter_off": "#1A1F26",
    "meter_low": "#2FCB72",
    "meter_mid": "#F2C94C",
    "meter_high": "#FF4D4D",
    "thumb": "#C9D1DB",
    "thumb_over": "#FFFFFF",
    "ring": "#353D48",
    "list_panel": "#101318",
}
DECK_COLOURS = ["#39C2FF", "#FF7A45"]  # deck A, deck B

# The library panel covers the bottom of the screen; the atlas lives under it.
LIBRARY_Y = 590
ATLAS = (4, LIBRARY_Y + 4, SCREEN_W - 4, SCREEN_H - 4)
SPRITE_GAP = 2
# The loader reads a flag as true only when it says "yes" or "true".
# Attributes the loader reads as integers.
INTEGER_ATTRIBUTES = {"upx", "upy", "overx", "overy", "downx", "downy", "selx", "sely", "overselx", "oversely",
                      "downselx", "downsely", "cursorwidth", "cursorheight", "cursorupx", "cursorupy",
                      "cursoroverx", "cursorovery", "cursorsize", "cursorpos", "granularity", "linesize"}
YES = "yes"


def fmt(v):
    """Numbers as the layout wants them: integers without a decimal point."""
    if isinstance(v, float) and v.is_integer():
        v = int(v)
    return str(v)


class Atlas:
    """Packs the sprites into the atlas rectangle, each distinct key once. Sizes are only
    known once every control has asked for its sprites, so the skin is built twice: the
    first pass only collects the requests, the second draws them where the packing put
    them (tallest first, in shelves)."""

    def __init__(self, rect, plan=None):
        self.rect = rect
        self.plan = plan
        self.requests = {}
        self.drawn = set()

    def place(self, key, w, h, draw):
        if self.plan is None:
            self.requests[key] = (w, h)
            return (self.rect[0], self.rect[1])
        at = self.plan[key]
        if key not in self.drawn:
            self.drawn.add(key)
            draw(at[0], at[1])
        return at

    def pack(self):
        """Skyline packing, bottom-left: each sprite goes where its top is highest, so the
        small sprites fill in beside the tall ones."""
        x0, y0, x1, y1 = self.rect
        skyline = [[x0, y0, x1 - x0]]  # segments: x, lowest free y, width
        plan = {}
        order = sorted(self.requests.items(), key=lambda kv: (-kv[1][1], -kv[1][0], str(kv[0])))
        for key, (w, h) in order:
            w2, h2 = w + SPRITE_GAP, h + SPRITE_GAP
            best = None
            for i, (sx, _, _) in enumerate(skyline):
                if sx + w > x1:
                    break
                top, j, covered = y0, i, 0
                while covered < w2 and j < len(skyline):
                    top = max(top, skyline[j][1])
                    covered += skyline[j][2]
                    j += 1
                if top + h <= y1 and (best is None or (top, sx) < (best[0], best[1])):
                    best = (top, sx)
            if best is None:
                raise SystemExit("make_skin: the atlas is full at sprite %r (%dx%d)" % (key, w, h))
            top, sx = best
            plan[key] = (sx, top)
            skyline = self._raise(skyline, sx, min(sx + w2, x1), top + h2)
        return plan

    @staticmethod
    def _raise(skyline, a, b, y):
        out = []
        for sx, sy, sw in skyline:
            ex = sx + sw
            if ex <= a or sx >= b:
                out.append([sx, sy, sw])
                continue
            if sx < a:
                out.append([sx, sy, a - sx])
            if ex > b:
                out.append([b, sy, ex - b])
        out.append([a, y, b - a])
        out.sort()
        merged = []
        for seg in out:
            if merged and merged[-1][1] == seg[1] and merged[-1][0] + merged[-1][2] == seg[0]:
                merged[-1][2] += seg[2]
            else:
                merged.append(seg)
        return merged


class Skin:
    def __init__(self, art_dir, plan=None):
        self.art_dir = art_dir
        self.background = []
        self.sprites = []
        self.elements = []
        self.atlas = Atlas(ATLAS, plan)
        self._drawing = self.background

    # --- drawing primitives (into the background or, inside a sprite, the atlas) ---

    def svg(self, text):
        self._drawing.append(text)

    def rect(self, x, y, w, h, fill, stroke=None, rx=0, opacity=None, width=1):
        parts = ['<rect x="%s" y="%s" width="%s" height="%s"' % (fmt(x), fmt(y), fmt(w), fmt(h))]
        if rx:
            parts.append(' rx="%s"' % fmt(rx))
        parts.append(' fill="%s"' % fill)
        if opacity is not None:
            parts.append(' fill-opacity="%s"' % fmt(opacity))
        if stroke:
            parts.append(' stroke="%s" stroke-width="%s"' % (stroke, fmt(width)))
        self.svg("".join(parts) + "/>")

    def framed(self, x, y, w, h, fill, edge, rx=4):
        """A filled box whose one-pixel edge lies inside it, on whole pixels."""
        self.rect(x + 0.5, y + 0.5, w - 1, h - 1, fill, edge, rx)

    def text(self, x, y, s, size, fill, weight="bold", anchor="start", spacing=0):
        extra = ' letter-spacing="%s"' % fmt(spacing) if spacing else ""
        self.svg('<text x="%s" y="%s" font-family="%s" font-size="%s" font-weight="%s" fill="%s" '
                 'text-anchor="%s"%s>%s</text>' % (fmt(x), fmt(y), FONT, fmt(size), weight, fill, anchor, extra,
                                                     escape(s)))

    def art(self, name, x, y, w, h, colour):
        with open(os.path.join(self.art_dir, name), encoding="utf-8") as f:
            source = f.read()
        source = re.sub(r"<\?xml[^>]*\?>", "", source)
        source = re.sub(r"<!--.*?-->", "", source, flags=re.S)
        # Each copy gets its own ids: two copies of one gradient must not share a name.
        prefix = "a%d_" % len(self.background + self.sprites)
        source = re.sub(r'id="([^"]+)"', lambda m: 'id="%s%s"' % (prefix, m.group(1)), source)
        source = re.sub(r"url\(#([^)]+)\)", lambda m: "url(#%s%s)" % (prefix, m.group(1)), source)
        source = source.replace("<svg ", '<svg x="%s" y="%s" width="%s" height="%s" color="%s" ' %
                                (fmt(x), fmt(y), fmt(w), fmt(h), colour), 1)
        self.svg(source.strip())

    def sprite(self, key, w, h, draw):
        """Places a sprite in the atlas (once per key) and returns its corner."""

        def into_atlas(x, y):
            saved, self._drawing = self._drawing, self.sprites
            try:
                draw(x, y)
            finally:
                self._drawing = saved

        return self.atlas.place(key, w, h, into_atlas)

    # --- layout ---

    def element(self, tag, action, deck, x, y, w, h, **attrs):
        # The loader reads places and sprite corners as integers: a fraction would be cut off
        # there and the control would sit a pixel away from its drawing.
        for name, value in [("posx", x), ("posy", y), ("width", w), ("height", h)] + list(attrs.items()):
            if name in INTEGER_ATTRIBUTES or name in ("posx", "posy", "width", "height"):
                if not float(value).is_integer():
                    raise SystemExit("make_skin: %s of '%s' is not a whole pixel: %s" % (name, action, value))
        a = {"action": action}
        if deck is not None:
            a["deck"] = deck
        a.update({"posx": x, "posy": y, "width": w, "height": h})
        a.update(attrs)
        self.elements.append((tag, a))

    def write_sheet(self, path):
        with open(path, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n' %
                    (SCREEN_W, SCREEN_H, SCREEN_W, SCREEN_H))
            f.write('<g id="background">\n%s\n</g>\n' % "\n".join(self.background))
            f.write('<g id="atlas">\n%s\n</g>\n' % "\n".join(self.sprites))
            f.write("</svg>\n")

    def write_layout(self, path):
        lines = ['<?xml version="1.0" encoding="UTF-8"?>',
                 '<!-- Written by make_skin.py from the same declarations as the skin picture. -->',
                 '<skin targetversion="3" skinname=%s screenwidth="%d" screenheight="%d" hintfontsize="12">' %
                 (quoteattr(SKIN_NAME), SCREEN_W, SCREEN_H),
                 '  <aspectratios_supported>',
                 '    <aspectratio_supported name="16:10" aspectratio="1.6">',
                 '      <image name="%s" resolutionx="%d" resolutiony="%d"/>' % (IMAGE_NAME, SCREEN_W, SCREEN_H),
                 '    </aspectratio_supported>',
                 '  </aspectratios_supported>',
                 '  <window action="main">']
        for tag, attrs in self.elements:
            text = " ".join("%s=%s" % (k, quoteattr(fmt(v))) for k, v in attrs.items())
            lines.append("    <%s %s/>" % (tag, text))
        lines += ["  </window>", "</skin>", ""]
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        os.replace(tmp, path)


# --- Controls ---

CAPTION = {"fontname": FONT, "fontstyle": "bold", "fontalign": "center", "transparent": YES,
           "fontcolor": C["text"], "fontcolorpressed": C["text"], "fontcolorswitched": C["dark_text"]}

BUTTON_LOOKS = {
    # state: (fill, edge)
    "up": ("face", "face_edge"), "over": ("face_over", "face_over_edge"), "down": ("face_down", "face_down_edge"),
    "sel": ("lit", "lit_edge"), "oversel": ("lit_over", "lit_edge"), "downsel": ("lit_down", "lit_edge"),
    # The engine's state held on a button that is not a switch (a cue set, a sampler playing):
    # a dim amber that keeps the light caption readable, edged like a lit switch.
    "held": ("held", "lit_edge"),
}
# The play button lights green, edged in its own colour; the cue button lights amber.
PLAY_LIT = {"sel": ("go", "go_over"), "oversel": ("go_over", "go_edge"), "downsel": ("go_down", "go_over"),
            "held": ("go", "go_edge")}
CUE_LIT = {"held": ("lit", "lit_edge")}


def button_face(skin, x, y, w, h, state, kind):
    lit_looks = {"play": PLAY_LIT, "cue": CUE_LIT}.get(kind, {})
    fill, edge = lit_looks[state] if state in lit_looks else BUTTON_LOOKS[state]
    skin.framed(x, y, w, h, C[fill], C[edge], rx=4)
    lit = state in ("sel", "oversel", "downsel") or (state == "held" and kind in ("play", "cue"))
    ink = C["dark_text"] if lit else C["text"]
    if kind == "play":
        iw, ih = min(w - 12, 40), min(h - 10, 24)
        skin.art("play.svg", x + (w - iw) / 2, y + (h - ih) / 2, iw, ih, ink)
    elif kind == "cue":
        skin.text(x + w / 2, y + h / 2 + 6, "CUE", 17, ink, anchor="middle")


def button(skin, action, deck, x, y, w, h, caption=None, kind="plain", switch=False, size=11, hint=None,
           shows_state=False):
    """A push button (or switch): the up look in place, the other five states shared in the
    atlas by every button of this size and kind. A button that `shows_state` is lit by the
    application holding its mouse-over picture (playing, a cue set, a sampler playing): that
    picture is the lit look, not the hover one."""
    button_face(skin, x, y, w, h, "up", kind)
    attrs = {}
    for state in ("over", "down", "sel", "oversel", "downsel"):
        look = "held" if state == "over" and shows_state else state
        sx, sy = skin.sprite(("button", kind, w, h, look), w, h,
                             lambda ax, ay, s=look: button_face(skin, ax, ay, w, h, s, kind))
        attrs[state + "x"], attrs[state + "y"] = sx, sy
    if switch:
        attrs["isswitch"] = YES
    if caption is not None:
        attrs.update(CAPTION)
        attrs["caption"] = caption
        attrs["fontsize"] = size
    if hint:
        attrs["hint"] = hint
    skin.element("button", action, deck, x, y, w, h, **attrs)


def arc_path(cx, cy, r, start, sweep):
    """An arc clockwise on screen from `start` degrees (0 = right, 90 = down)."""
    a0, a1 = math.radians(start), math.radians(start + sweep)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    large = 1 if sweep > 180 else 0
    return "M%.2f %.2f A%.2f %.2f 0 %d 1 %.2f %.2f" % (x0, y0, r, r, large, x1, y1)


def knob_geometry(s):
    ring_r = s / 2 - 3 if s >= 36 else s / 2 - 2
    ring_w = 4 if s >= 36 else 3
    face_r = ring_r - ring_w / 2 - 2.5
    return ring_r, ring_w, face_r


def knob_face(skin, x, y, s, state):
    cx, cy = x + s / 2, y + s / 2
    ring_r, ring_w, face_r = knob_geometry(s)
    if state == "sel":
        # The whole ring lit: the node shows the part up to its value through its own mask.
        skin.svg('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>' %
                 (fmt(cx), fmt(cy), fmt(ring_r), C["lit"], fmt(ring_w)))
        return
    skin.svg('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="butt"/>' %
             (arc_path(cx, cy, ring_r, 135, 270), C["ring"], fmt(ring_w)))
    fill = C["face_over"] if state == "over" else C["face"]
    edge = C["face_over_edge"] if state == "over" else C["face_edge"]
    skin.svg('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="1"/>' %
             (fmt(cx), fmt(cy), fmt(face_r), fill, edge))


def knob(skin, action, deck, x, y, s, label=None, hint=None):
    """A rotary knob: face and unlit ring in place; the hovered face and the lit ring (shown
    through the node's own value mask) in the atlas; the needle is drawn by the node."""
    knob_face(skin, x, y, s, "up")
    ox, oy = skin.sprite(("knob", s, "over"), s, s, lambda ax, ay: knob_face(skin, ax, ay, s, "over"))
    lx, ly = skin.sprite(("knob", s, "sel"), s, s, lambda ax, ay: knob_face(skin, ax, ay, s, "sel"))
    ring_r, ring_w, face_r = knob_geometry(s)
    if label:
        skin.text(x + s / 2, y - 3, label, 9, C["label"], anchor="middle")
    attrs = {"isknob": YES, "overx": ox, "overy": oy, "selx": lx, "sely": ly,
             "innerradius": fmt(ring_r - ring_w / 2), "radius": fmt(face_r - 1),
             "cursorsize": int(max(4, face_r - 4)), "useline": YES, "linewidth": 2 if s >= 36 else 1.5,
             "cursorcolor": C["text"], "focusedcursorcolor": C["lit_over"]}
    if hint:
        attrs["hint"] = hint
    skin.element("slider", action, deck, x, y, s, s, **attrs)


def fader_track(skin, x, y, w, h, state, vertical):
    """The slot a fader's thumb runs in. `state` "sel" draws only the lit slot."""
    if vertical:
        sx, sy, sw, sh = x + w / 2 - 3, y + 6, 6, h - 12
    else:
        sx, sy, sw, sh = x + 6, y + h / 2 - 3, w - 12, 6
    if state == "sel":
        skin.rect(sx + 1, sy + 1, sw - 2, sh - 2, C["lit"], rx=2)
        return
    edge = C["face_over_edge"] if state == "over" else C["well_edge"]
    skin.rect(sx + 0.5, sy + 0.5, sw - 1, sh - 1, C["well"], edge, rx=2)
    ticks = 10
    for i in range(ticks + 1):
        if vertical:
            ty = round(y + 6 + (h - 12) * i / ticks) + 0.5
            long = i in (0, ticks // 2, ticks)
            skin.svg('<path d="M%s %s H%s M%s %s H%s" stroke="%s" stroke-width="1"/>' %
                     (fmt(x + 2), fmt(ty), fmt(sx - 3), fmt(sx + sw + 3), fmt(ty), fmt(x + w - 2),
                      C["text_dim"] if long else C["face_edge"]))
        else:
            tx = round(x + 6 + (w - 12) * i / ticks) + 0.5
            long = i in (0, ticks // 2, ticks)
            skin.svg('<path d="M%s %s V%s M%s %s V%s" stroke="%s" stroke-width="1"/>' %
                     (fmt(tx), fmt(y + 2), fmt(sy - 3), fmt(tx), fmt(sy + sh + 3), fmt(y + h - 2),
                      C["text_dim"] if long else C["face_edge"]))


def thumb(skin, x, y, w, h, state, vertical):
    fill = C["thumb_over"] if state == "over" else C["thumb"]
    skin.framed(x + 1, y + 1, w - 2, h - 2, fill, C["face_edge"], rx=3)
    if vertical:
        skin.rect(x + 3, y + h / 2 - 1, w - 6, 2, C["dark_text"])
    else:
        skin.rect(x + w / 2 - 1, y + 3, 2, h - 6, C["dark_text"])


def fader(skin, action, deck, x, y, w, h, thumb_len=18, hint=None, **extra):
    """A linear fader: slot and ticks in place; hovered slot, lit slot and the thumb in the
    atlas."""
    vertical = h > w
    fader_track(skin, x, y, w, h, "up", vertical)
    ox, oy = skin.sprite(("fader", w, h, "over"), w, h, lambda ax, ay: fader_track(skin, ax, ay, w, h, "over", vertical))
    lx, ly = skin.sprite(("fader", w, h, "sel"), w, h, lambda ax, ay: fader_track(skin, ax, ay, w, h, "sel", vertical))
    tw, th = (w, thumb_len) if vertical else (thumb_len, h)
    tux, tuy = skin.sprite(("thumb", tw, th, "up"), tw, th, lambda ax, ay: thumb(skin, ax, ay, tw, th, "up", vertical))
    tox, toy = skin.sprite(("thumb", tw, th, "over"), tw, th,
                           lambda ax, ay: thumb(skin, ax, ay, tw, th, "over", vertical))
    attrs = {"overx": ox, "overy": oy, "selx": lx, "sely": ly, "cursorwidth": tw, "cursorheight": th,
             "cursorupx": tux, "cursorupy": tuy, "cursoroverx": tox, "cursorovery": toy}
    if hint:
        attrs["hint"] = hint
    attrs.update(extra)
    skin.element("slider", action, deck, x, y, w, h, **attrs)


def overview(skin, deck, x, y, w, h):
    """The track position slider over the whole track's waveform, which the control draws in
    the deck's colour: a dark well in place; in the atlas the played part, a veil of the well's
    colour that dims the waveform behind the play head, and the play head, a bright line."""
    skin.framed(x, y, w, h, C["well"], C["well_edge"], rx=3)

    def tint(ax, ay):
        skin.rect(ax, ay, w, h, C["well"], opacity=0.62)

    def head(colour):
        return lambda ax, ay: skin.rect(ax, ay, 3, h, colour)

    lx, ly = skin.sprite(("overview", w, h, "sel"), w, h, tint)
    hx, hy = skin.sprite(("playhead", h, "up"), 3, h, head(C["text"]))
    ox, oy = skin.sprite(("playhead", h, "over"), 3, h, head(C["lit"]))
    skin.element("slider", "deck_pos", deck, x, y, w, h, selx=lx, sely=ly, cursorwidth=3, cursorheight=h,
                 cursorupx=hx, cursorupy=hy, cursoroverx=ox, cursorovery=oy, datacolor=DECK_COLOURS[deck],
                 hint="Track position")


def meter_segments(skin, x, y, w, h, lit):
    """Segments of three pixels and a one-pixel gap, counted from the bottom."""
    n = h // 4
    for i in range(n):
        top = y + h - 4 * i - 3
        if lit:
            share = i / max(1, n - 1)
            colour = C["meter_high"] if share > 0.85 else C["meter_mid"] if share > 0.6 else C["meter_low"]
        else:
            colour = C["meter_off"]
        skin.rect(x, top, w, 3, colour)


def meter(skin, action, deck, x, y, w, h):
    meter_segments(skin, x, y, w, h, False)
    ux, uy = skin.sprite(("meter", w, h), w, h, lambda ax, ay: meter_segments(skin, ax, ay, w, h, True))
    skin.element("vumeter", action, deck, x, y, w, h, upx=ux, upy=uy, granularity=4)


def label_text(skin, action, deck, x, y, w, h, size, colour, align="left", style="bold", caption=None, tag="textarea"):
    attrs = {"fontname": FONT, "fontsize": size, "fontcolor": colour, "fontalign": align, "transparent": YES}
    if style:
        attrs["fontstyle"] = style
    if caption is not None:
        attrs["caption"] = caption
    skin.element(tag, action, deck, x, y, w, h, **attrs)


def wheel(skin, deck, x, y, s):
    """The jog wheel: a rim in place, the turning platter (deck-coloured mark, transparent
    corners) in the atlas."""
    cx, cy = x + s / 2, y + s / 2
    skin.svg('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="2"/>' %
             (fmt(cx), fmt(cy), fmt(s / 2 - 1), C["well"], DECK_COLOURS[deck]))
    px, py = skin.sprite(("platter", s, deck), s, s,
                         lambda ax, ay: skin.art("platter.svg", ax, ay, s, s, DECK_COLOURS[deck]))
    skin.element("wheel", "deck_wheel", deck, x, y, s, s, transparentwheelx=px, transparentwheely=py,
                 hint="Jog wheel: turn to nudge or scratch")


def row(x, width, weights, gap=3):
    """Splits `width` from `x` into boxes in proportion to whole-number `weights` with `gap`
    between them; returns (x, w) pairs. Boxes of equal weight get equal whole-pixel widths
    (so they share sprites); what is left over centres the row."""
    unit = (width - gap * (len(weights) - 1)) // sum(weights)
    used = unit * sum(weights) + gap * (len(weights) - 1)
    out, at = [], x + (width - used) // 2
    for wgt in weights:
        out.append((at, unit * wgt))
        at += unit * wgt + gap
    return out


# --- The screen ---

TOP_H = 30
WAVE_Y, WAVE_H, WAVE_GAP = 34, 56, 4
DECK_Y = WAVE_Y + 2 * WAVE_H + WAVE_GAP + 6  # 156
PREVIEW_W = 208  # 16:9 at the height of both waveforms
WAVE_W = SCREEN_W - 16 - PREVIEW_W - 6
DECK_H = 392
DECK_W = 444
MIXER_X = 8 + DECK_W + 8
MIXER_W = SCREEN_W - 2 * (8 + DECK_W + 8)
SAMPLER_Y = DECK_Y + DECK_H + 4
SAMPLER_H = 30


def top_bar(skin):
    skin.rect(0, 0, SCREEN_W, TOP_H, C["bar"])
    skin.rect(0, TOP_H - 1, SCREEN_W, 1, C["panel_edge"])
    skin.rect(12, 8, 4, 14, DECK_COLOURS[0])
    skin.rect(18, 8, 4, 14, DECK_COLOURS[1])
    skin.text(30, 21, "VELMORANT", 15, C["text"], spacing=2)
    # Automatic mixing beside the name: on / off, mix the next track in now, and a timed
    # crossfade to either deck.
    x = 184
    for action, caption, w, switch, hint in [
            ("autodj", "AUTOMIX", 72, True, "Automatic mixing of the side list on / off"),
            ("autodj_next", "MIX NOW", 64, False, "Mix the next track in now"),
            ("autodj_to_left", "FADE TO A", 72, False, "Crossfade to deck A"),
            ("autodj_to_right", "FADE TO B", 72, False, "Crossfade to deck B")]:
        button(skin, action, None, x, 4, w, 22, caption, switch=switch, size=10, hint=hint)
        x += w + 6
    x = SCREEN_W - 8
    for action, caption, w, switch, hint in reversed([
            ("recording", "REC", 64, True, "Record the mix"),
            (None, None, 64, False, None),
            ("enable_video", "VIDEO", 64, True, "Show the video window"),
            ("show_video_overlays", "OVERLAYS", 72, False, "Edit the video overlays"),
            ("reload_skin", "RELOAD", 64, False, "Reload the skin"),
            ("learn", "LEARN", 56, True, "Learn keys: press a control, then its key"),
            ("cfg", "SETTINGS", 64, False, "Settings"),
            ("time", None, 60, False, None)]):
        x -= w
        if action == "time":
            label_text(skin, "time", None, x, 4, w, 22, 14, C["text"], align="right")
        elif action is None:
            label_text(skin, "record_time", None, x, 4, w, 22, 13, C["text_dim"], align="center", style=None)
        else:
            button(skin, action, None, x, 4, w, 22, caption, switch=switch, hint=hint)
        x -= 6


def waveforms(skin):
    for deck in (0, 1):
        y = WAVE_Y + deck * (WAVE_H + WAVE_GAP)
        skin.rect(0, y, 5, WAVE_H, DECK_COLOURS[deck])
        skin.framed(8, y, WAVE_W, WAVE_H, C["well"], C["well_edge"], rx=3)
        width = WAVE_W - 2
        skin.element("sounddisplay", "sd_deck", deck, 9, y + 1, width, WAVE_H - 2, datacolor=DECK_COLOURS[deck],
                     cuecolor=C["lit"], loopcolor=C["go"], cursorcolor=C["text"], dataflashcolor=C["meter_high"],
                     cursorpos=width // 2, hint="Waveform: drag to scratch")


def video_preview(skin):
    """The video mix, beside the two waveforms: a framed 16:9 screen; a click opens the
    video window."""
    x, y = SCREEN_W - 8 - PREVIEW_W, WAVE_Y
    h = 2 * WAVE_H + WAVE_GAP
    skin.framed(x, y, PREVIEW_W, h, C["well"], C["well_edge"], rx=3)
    skin.text(x + PREVIEW_W / 2, y + h / 2 + 4, "VIDEO", 11, C["label"], anchor="middle")
    skin.element("video", "video_preview", None, x + 1, y + 1, PREVIEW_W - 2, h - 2,
                 hint="Video mix: click to show the video window")


def deck_panel(skin, deck, ox):
    oy = DECK_Y
    accent = DECK_COLOURS[deck]
    skin.framed(ox, oy, DECK_W, DECK_H, C["panel"], C["panel_edge"], rx=6)
    # Header: the deck letter, title and artist, tempo.
    skin.rect(ox + 8, oy + 8, 26, 42, accent, rx=3)
    skin.text(ox + 21, oy + 37, "AB"[deck], 22, C["dark_text"], anchor="middle")
    label_text(skin, "deck_titlename", deck, ox + 42, oy + 8, 280, 24, 17, C["text"])
    label_text(skin, "deck_artistname", deck, ox + 42, oy + 32, 280, 20, 14, C["text_dim"], style=None)
    label_text(skin, "deck_bpm", deck, ox + 328, oy + 6, 108, 28, 22, C["text"], align="right")
    label_text(skin, "deck_pitch_tempo", deck, ox + 328, oy + 34, 108, 18, 13, accent, align="right")
    # Times and the load button.
    label_text(skin, "deck_elapsed", deck, ox + 8, oy + 56, 120, 22, 17, C["text"])
    button(skin, "deck_load", deck, ox + DECK_W // 2 - 32, oy + 56, 64, 22, "LOAD",
           hint="Load the selected track")
    label_text(skin, "deck_remained", deck, ox + DECK_W - 128, oy + 56, 120, 22, 17, accent, align="right")
    overview(skin, deck, ox + 8, oy + 82, DECK_W - 16, 34)
    # Wheel on the outside, pads and loops in the middle, pitch towards the mixer: deck B's
    # blocks are deck A's mirrored (each block keeps its own order inside).
    def block(x, w):
        return x if deck == 0 else 2 * ox + DECK_W - x - w

    wheel(skin, deck, block(ox + 8, 160), oy + 122, 160)
    cw = 216
    cx = block(ox + 176, cw)
    for i, (x, w) in enumerate(row(cx, cw, [1] * 5)):
        button(skin, "deck_cuepos_%d" % (i + 1), deck, x, oy + 122, w, 26, str(i + 1), size=13,
               hint="Hot cue %d: set or jump" % (i + 1), shows_state=True)
    sizes = [("deck_loop_half", "1/2"), ("deck_loop_1", "1"), ("deck_loop_2", "2"), ("deck_loop_4", "4"),
             ("deck_loop_8", "8"), ("deck_loop_16", "16")]
    for (action, caption), (x, w) in zip(sizes, row(cx, cw, [1] * 6)):
        # Switches: the deck's active loop length switches its button on, any other off.
        button(skin, action, deck, x, oy + 152, w, 24, caption, switch=True, hint="Loop of %s beats" % caption)
    loops = [("deck_loop_in_end", "IN", "Loop in / end"), ("deck_loop_out", "OUT", "Loop out"),
             ("deck_loop_less", "/2", "Halve the loop"), ("deck_loop_more", "x2", "Double the loop")]
    for (action, caption, hint), (x, w) in zip(loops, row(cx, cw, [1] * 4)):
        button(skin, action, deck, x, oy + 180, w, 24, caption, switch=False, hint=hint,
               shows_state=action in ("deck_loop_in_end", "deck_loop_out"))
    tools = [("deck_sync", "SYNC", False, "Match the other deck's tempo"),
             ("deck_key_lock", "KEY", True, "Key lock"),
             ("deck_bend_down", "-", False, "Bend down"), ("deck_bend_up", "+", False, "Bend up")]
    for (action, caption, switch, hint), (x, w) in zip(tools, row(cx, cw, [1, 1, 1, 1])):
        button(skin, action, deck, x, oy + 208, w, 24, caption, switch=switch, size=12, hint=hint)
    transport = row(cx, cw, [1, 1, 1])
    button(skin, "deck_cue", deck, transport[0][0], oy + 238, transport[0][1], 44, kind="cue", hint="Cue",
           shows_state=True)
    button(skin, "deck_play_pause", deck, transport[1][0], oy + 238, transport[1][1], 44, kind="play",
           hint="Play / pause", shows_state=True)
    button(skin, "deck_cue_play", deck, transport[2][0], oy + 238, transport[2][1], 44, "CUP", size=13,
           hint="Play from the cue")
    px = block(ox + DECK_W - 48, 40)
    skin.text(px + 20, oy + 131, "PITCH", 9, C["label"], anchor="middle")
    fader(skin, "deck_pitch", deck, px, oy + 134, 40, 122, hint="Pitch")
    button(skin, "deck_reset_pitch", deck, px, oy + 260, 40, 22, "0", size=12, hint="Reset the pitch",
           shows_state=True)
    # Two effect slots: on, previous, name, next, and three knobs.
    for slot in (1, 2):
        y = oy + 290 + (slot - 1) * 50
        skin.framed(ox + 8, y, DECK_W - 16, 46, C["bar"], C["panel_edge"], rx=4)
        fx = "deck_fx%d_" % slot
        button(skin, fx + "toggle", deck, ox + 14, y + 11, 44, 24, "FX%d" % slot, switch=True,
               hint="Effect %d on / off" % slot)
        button(skin, fx + "prev", deck, ox + 62, y + 11, 28, 24, "<", hint="Previous effect")
        label_text(skin, fx + "label", deck, ox + 94, y + 11, 134, 24, 13, C["text"], align="center")
        button(skin, fx + "next", deck, ox + 232, y + 11, 28, 24, ">", hint="Next effect")
        # The caption over each knob is the effect's own name for the parameter, written by the
        # application when the effect changes: nothing is printed under it in the picture.
        for i, (name, what) in enumerate([("drywet", "mix"), ("param1", "parameter 1"), ("param2", "parameter 2")]):
            kx = ox + 276 + i * 54
            knob(skin, fx + name, deck, kx, y + 14, 30, hint="Effect %d %s" % (slot, what))
            label_text(skin, fx + name + "_label", deck, kx - 12, y + 2, 54, 12, 9, C["label"], align="center",
                       style=None)


def mixer(skin):
    x0, y0, w = MIXER_X, DECK_Y, MIXER_W
    skin.framed(x0, y0, w, DECK_H, C["panel"], C["panel_edge"], rx=6)
    strip_w = 112
    for deck in (0, 1):
        sx = x0 + 4 if deck == 0 else x0 + w - 4 - strip_w
        accent = DECK_COLOURS[deck]
        skin.rect(sx + 8, y0 + 6, strip_w - 16, 3, accent, rx=1)
        kx = sx + 14
        knob(skin, "deck_gain", deck, kx, y0 + 24, 40, "GAIN", hint="Gain")
        knob(skin, "deck_cutoff_filter", deck, kx + 48, y0 + 24, 40, "FILTER",
             hint="Filter: turn left to close it")
        label_text(skin, "deck_cutoff", deck, kx + 40, y0 + 65, 56, 11, 8, C["text_dim"], align="center", style=None)
        for i, (band, label) in enumerate([("high", "HIGH"), ("mid", "MID"), ("low", "LOW")]):
            ky = y0 + 80 + i * 52
            knob(skin, "deck_eq_" + band, deck, kx, ky, 40, label, hint="Equaliser " + label.lower())
            button(skin, "deck_kill_" + band, deck, kx + 48, ky + 9, 40, 22, "KILL", switch=True, size=10,
                   hint="Kill the " + label.lower())
        button(skin, "deck_monitor", deck, sx + 14, y0 + 238, 84, 24, "PFL", switch=True, size=12,
               hint="Pre-listen in the headphones")
        fader(skin, "deck_volume", deck, sx + 30, y0 + 270, 40, 80, hint="Volume")
        meter(skin, "vm_deck", deck, sx + 80, y0 + 270, 10, 80)
    cx = x0 + w / 2
    skin.text(cx, y0 + 20, "MASTER", 9, C["label"], anchor="middle")
    knob(skin, "master_volume", None, cx - 20, y0 + 24, 40, hint="Master volume")
    knob(skin, "monitor_volume", None, cx - 20, y0 + 80, 40, "PHONES", hint="Headphone volume")
    knob(skin, "cue_pfl_mix", None, cx - 20, y0 + 132, 40, "CUE / MIX", hint="Headphones: cue to mix")
    meter(skin, "vm_masterl", None, cx - 14, y0 + 186, 10, 164)
    meter(skin, "vm_masterr", None, cx + 4, y0 + 186, 10, 164)
    skin.text(cx - 9, y0 + 182, "L", 8, C["label"], anchor="middle")
    skin.text(cx + 9, y0 + 182, "R", 8, C["label"], anchor="middle")
    fader(skin, "crossfader", None, cx - 120, y0 + DECK_H - 36, 240, 28, thumb_len=18, hint="Crossfader",
          selforcesymmetric=YES)
    button(skin, "lock_crossfaders", None, x0 + 10, y0 + DECK_H - 34, 44, 24, "LOCK", switch=True, size=10,
           hint="Lock the crossfader")


def samplers(skin):
    skin.framed(8, SAMPLER_Y, SCREEN_W - 16, SAMPLER_H, C["panel"], C["panel_edge"], rx=4)
    for i, (x, w) in enumerate(row(14, SCREEN_W - 28, [1] * 8, gap=8)):
        n = i + 1
        button(skin, "sampler%d_play" % n, None, x, SAMPLER_Y + 3, 26, 24, str(n), size=12,
               hint="Sampler %d: play" % n, shows_state=True)
        button(skin, "sampler%d_instant" % n, None, x + 28, SAMPLER_Y + 3, 18, 24, ">", size=11,
               hint="Sampler %d: plays while held" % n)
        label_text(skin, "sampler%d_name" % n, None, x + 49, SAMPLER_Y + 7, w - 49 - 54, 16, 10, C["text_dim"],
                   style=None)
        knob(skin, "sampler%d_vol" % n, None, x + w - 52, SAMPLER_Y + 3, 24, hint="Sampler %d volume" % n)
        knob(skin, "sampler%d_filter" % n, None, x + w - 26, SAMPLER_Y + 3, 24,
             hint="Sampler %d filter: left low-pass, right high-pass" % n)


def library(skin):
    y = LIBRARY_Y
    # The panel is opaque: it covers the atlas that lives under it in the picture.
    skin.element("backsolid", "_library_panel", None, 0, y, SCREEN_W, SCREEN_H - y, color=C["list_panel"],
                 zorder=-1)
    skin.element("editarea", "et_search", None, 8, y + 6, 232, 22, fontname=FONT, fontsize=13,
                 fontcolor=C["text"], backcolor=C["well"], hint="Search the library")
    line_style = {"fontname": FONT, "fontcolor": C["text"], "linecolor1": "#12161C", "linecolor2": "#171C23",
                  "cursorcolor": "#2A3340", "cursorcoloractive": "#31506B"}
    skin.element("browser", "browser", None, 8, y + 32, 232, SCREEN_H - y - 38, fontsize=13, linesize=22,
                 **line_style)
    # A track row holds two lines (title over artist, album over key, length and tempo) that
    # need 42 pixels at the lists' 12-pixel font; the line format's rows are 0.45 of that.
    list_style = dict(line_style, fontsize=12, linesize=42, fontcolorloaded=C["text_dim"], fontcolorsort=C["lit"])
    skin.element("list", "playlist", None, 248, y + 6, 776, SCREEN_H - y - 12, **list_style)
    skin.element("list", "sidelist", None, 1032, y + 6, 240, SCREEN_H - y - 12, **list_style)


def build(art_dir):
    plan = draw_screen(Skin(art_dir)).atlas.pack()
    return draw_screen(Skin(art_dir, plan))


def draw_screen(skin):
    # The atlas below the library line stays transparent: the platter turns over the panel.
    # Around it the picture has the panel's colour, for the panel's soft edges to blend with.
    skin.rect(0, 0, SCREEN_W, LIBRARY_Y, C["bg"])
    x0, y0, x1, y1 = ATLAS
    for x, y, w, h in ((0, LIBRARY_Y, SCREEN_W, y0 - LIBRARY_Y), (0, y1, SCREEN_W, SCREEN_H - y1),
                       (0, y0, x0, y1 - y0), (x1, y0, SCREEN_W - x1, y1 - y0)):
        skin.rect(x, y, w, h, C["list_panel"])
    top_bar(skin)
    waveforms(skin)
    video_preview(skin)
    deck_panel(skin, 0, 8)
    mixer(skin)
    deck_panel(skin, 1, SCREEN_W - 8 - DECK_W)
    samplers(skin)
    library(skin)
    return skin


def rasterise(rsvg, sheet, png, scale):
    tmp = png + ".tmp"
    subprocess.run([rsvg, "-w", str(SCREEN_W * scale), "-h", str(SCREEN_H * scale), "-o", tmp, sheet], check=True)
    os.replace(tmp, png)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--art", required=True, help="folder of the inlined SVG pieces")
    parser.add_argument("--sheet", required=True, help="the skin sheet SVG to write")
    parser.add_argument("--skins-dir", required=True, help="the resources' skins folder")
    parser.add_argument("--rsvg", default="rsvg-convert", help="rsvg-convert to rasterise with")
    args = parser.parse_args(argv)
    skin = build(args.art)
    skin.write_sheet(args.sheet)
    image = os.path.join(args.skins_dir, IMAGE_NAME)
    os.makedirs(os.path.dirname(image), exist_ok=True)
    rasterise(args.rsvg, args.sheet, image, 1)
    rasterise(args.rsvg, args.sheet, os.path.splitext(image)[0] + "-x2.png", 2)
    skin.write_layout(os.path.join(args.skins_dir, LAYOUT_NAME))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
