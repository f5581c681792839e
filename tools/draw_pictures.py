#!/usr/bin/env python3
"""Draws every picture the game loads and writes them to data/image/.

Run from the repository root:

    python3 tools/draw_pictures.py
    python3 tools/draw_pictures.py --preview /tmp/frame.png

Only the Python standard library is used: the pictures are drawn into plain
lists of RGBA pixels and written by the small PNG encoder below (struct and
zlib).  After writing, every file is read back with the small decoder below
and checked (sizes, opaque walls, transparent corners, the pointer tip,
seamless backdrop ...).  Any failed check stops the run with an error.
"""

import argparse
import math
import os
import struct
import sys
import zlib

from stage_layout import read_stage

CELL = 30
SCREEN_W, SCREEN_H = 640, 480
BG_SIDE = 300
POINTER_SIZE = 32
POINTER_TIP = (15, 8)       # the game tests the click at this pixel

# The stage built into the game: 1 wall, 0 empty, S start, G goal.
LAYOUT = read_stage()


# ---------------------------------------------------------------------------
# Canvas

class Canvas:
    """A picture as a flat list of (r, g, b, a) tuples, row by row."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [fill] * (width * height)

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def put(self, x, y, colour):
        if self.inside(x, y):
            if len(colour) == 3:
                colour = (colour[0], colour[1], colour[2], 255)
            self.pixels[y * self.width + x] = colour

    def blend(self, x, y, colour, alpha=None):
        """Lays colour over the pixel with the given alpha (0..255)."""
        if not self.inside(x, y):
            return
        r, g, b = colour[0], colour[1], colour[2]
        a = alpha if alpha is not None else (colour[3] if len(colour) == 4 else 255)
        a = max(0, min(255, int(round(a))))
        if a == 0:
            return
        i = y * self.width + x
        dr, dg, db, da = self.pixels[i]
        if a == 255:
            self.pixels[i] = (r, g, b, 255)
            return
        if da == 0:
            self.pixels[i] = (r, g, b, a)
            return
        # Porter-Duff "over" with straight (not premultiplied) alpha.
        out_a = a + da * (255 - a) / 255.0
        def mix(s, d):
            return int(round((s * a + d * da * (255 - a) / 255.0) / out_a))
        self.pixels[i] = (mix(r, dr), mix(g, dg), mix(b, db), int(round(out_a)))

    def fill_rect(self, x0, y0, w, h, colour):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(x, y, colour)

    def copy(self):
        c = Canvas(self.width, self.height)
        c.pixels = list(self.pixels)
        return c

    def mirrored(self):
        c = Canvas(self.width, self.height)
        for y in range(self.height):
            row = self.pixels[y * self.width:(y + 1) * self.width]
            c.pixels[y * self.width:(y + 1) * self.width] = row[::-1]
        return c

    def scaled(self, factor):
        c = Canvas(self.width * factor, self.height * factor)
        for y in range(c.height):
            src = self.pixels[(y // factor) * self.width:(y // factor + 1) * self.width]
            c.pixels[y * c.width:(y + 1) * c.width] = [p for p in src for _ in range(factor)]
        return c

    def draw_onto(self, dest, x0, y0):
        """Lays this picture over dest with its top-left at (x0, y0)."""
        for y in range(self.height):
            for x in range(self.width):
                p = self.pixels[y * self.width + x]
                if p[3]:
                    dest.blend(x0 + x, y0 + y, p)


def lerp(a, b, t):
    return a + (b - a) * t


def mix_colour(c1, c2, t):
    return tuple(int(round(lerp(c1[i], c2[i], t))) for i in range(3))


def clamp8(v):
    return max(0, min(255, int(round(v))))


def add_outline(canvas, colour, diagonal=False):
    """Puts colour on every transparent pixel touching an opaque one."""
    src = canvas.copy()
    steps = [(1, 0), (-1, 0), (0, 1), (0, -1)]
    if diagonal:
        steps += [(1, 1), (1, -1), (-1, 1), (-1, -1)]
    for y in range(canvas.height):
        for x in range(canvas.width):
            if src.get(x, y)[3] != 0:
                continue
            for dx, dy in steps:
                nx, ny = x + dx, y + dy
                if src.inside(nx, ny) and src.get(nx, ny)[3] >= 128:
                    canvas.put(x, y, colour)
                    break


def point_in_polygon(px, py, poly):
    inside = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            xc = x1 + (py - y1) * (x2 - x1) / (y2 - y1)
            if px < xc:
                inside = not inside
    return inside


def fill_polygon(canvas, poly, colour, samples=4):
    """Fills a polygon with soft (supersampled) edges."""
    xs = [p[0] for p in poly]
    ys = [p[1] for p in poly]
    alpha = colour[3] if len(colour) == 4 else 255
    for y in range(max(0, int(min(ys)) - 1), min(canvas.height, int(max(ys)) + 2)):
        for x in range(max(0, int(min(xs)) - 1), min(canvas.width, int(max(xs)) + 2)):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if point_in_polygon(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples, poly):
                        hits += 1
            if hits:
                canvas.blend(x, y, colour, alpha * hits / (samples * samples))


def star_polygon(cx, cy, outer, inner, points=5, turn=-math.pi / 2):
    poly = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        ang = turn + i * math.pi / points
        poly.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return poly


def sprite_from_rows(rows, palette):
    height = len(rows)
    width = len(rows[0])
    canvas = Canvas(width, height)
    for y, row in enumerate(rows):
        if len(row) != width:
            raise SystemExit("sprite row %d is %d wide, expected %d" % (y, len(row), width))
        for x, ch in enumerate(row):
            if ch == '.':
                continue
            if ch not in palette:
                raise SystemExit("sprite uses unknown colour letter %r" % ch)
            canvas.put(x, y, palette[ch])
    return canvas


# ---------------------------------------------------------------------------
# The walker

WALKER_PALETTE = {
    'H': (168, 84, 52),     # hair
    'h': (214, 128, 76),    # hair shine
    'S': (255, 224, 198),   # skin
    's': (234, 182, 156),   # skin in shade
    'E': (52, 36, 96),      # eye
    'w': (255, 255, 255),   # eye sparkle
    'P': (250, 148, 160),   # cheek
    'D': (226, 58, 112),    # dress
    'd': (168, 36, 88),     # dress in shade
    'W': (255, 250, 244),   # collar, frill, socks
    'R': (255, 212, 58),    # ribbon
    'r': (222, 148, 30),    # ribbon in shade
    'B': (112, 48, 40),     # shoes
    'K': (46, 24, 52),      # inner lines
}
WALKER_OUTLINE = (46, 24, 52)

# She faces right here; the left-facing frames are mirror images.
WALKER_HEAD = [
    "..............................",
    "..............................",
    "............hhhhhh............",
    "..........hhHHHHHHhh..........",
    ".........hHHHHHHHHHHh.........",
    "...RRR..hHHHHHHHHHHHHh........",
    "..RRrRR.HHHHHHHHHHHHHHH.......",
    "..RrRRRRHHHHHHHHHHHHHHH.......",
    "..RRRRrRHHHHHHHHHSHHHSH.......",
    "...RRRRHHHHHHHHSSSSSSSSH......",
    "....RrRHHHHHHHSSSSSESSSS......",
    "...RRr.HHHHHHSSSSSSEwSSS......",
    "..RRr..HHHHHHSSSSSSESSSS......",
    "..Rr...HHHHHHsSSSSSSSPPS......",
    "...r...HHHHHHHsSSSSSSSS.......",
    ".......HHHHHHHKsSSSSSK........",
]

WALKER_BODY_A = [   # stride, arm swung forward
    "........HHHHHKDWWWWDK.........",
    "........HHHHDDDDDDDDDD........",
    ".........HHDDDDDDDDDDSS.......",
    "..........dDDDDDDDDDDSSS......",
    "..........dDDDDDDDDDD.SS......",
    ".........ddDDDDDDDDDDD........",
    ".........ddDDDDDDDDDDD........",
    "........dddDDDDDDDDDDDD.......",
    "........dddDDDDDDDDDDDD.......",
    ".......WWWWWWWWWWWWWWWWW......",
    "..........ss......SS..........",
    ".........ss........SS.........",
    "........BBB........BBBB.......",
    "........BBB........BBBB.......",
]

WALKER_BODY_B = [   # legs passing, arm down
    "........HHHHHKDWWWWDK.........",
    "........HHHHDDDDDDDDDD........",
    ".........HHDDDDDDDDDDD........",
    "..........dDDDDDDDDSDD........",
    "..........dDDDDDDDDSSD........",
    ".........ddDDDDDDDDSSD........",
    ".........ddDDDDDDDDDDD........",
    "........dddDDDDDDDDDDDD.......",
    "........dddDDDDDDDDDDDD.......",
    ".......WWWWWWWWWWWWWWWWW......",
    "............ssSS..............",
    "............ssSS..............",
    "...........BBBBBBB............",
    "...........BBBBBBB............",
]


def draw_walker_right(frame):
    body = WALKER_BODY_A if frame == 0 else WALKER_BODY_B
    rows = WALKER_HEAD + body
    sprite = sprite_from_rows(rows, WALKER_PALETTE)
    add_outline(sprite, WALKER_OUTLINE)
    return sprite


def draw_walkers():
    right = [draw_walker_right(0), draw_walker_right(1)]
    left = [p.mirrored() for p in right]
    return left + right        # 0, 1 face left; 2, 3 face right


# ---------------------------------------------------------------------------
# The pointer

def draw_pointer(pressed):
    size = POINTER_SIZE
    canvas = Canvas(size, size)
    tx, ty = POINTER_TIP
    # A classic arrow, its tip on the pixel the game tests.
    arrow = [(0, 0), (0, 16), (4, 12.5), (7, 19), (10, 17.5), (7.2, 11.4), (12, 11.4)]
    if pressed:
        # Pressed: a little squashed towards the tip and golden.
        arrow = [(x * 0.85, y * 0.8) for x, y in arrow]
        fill = (255, 244, 110)
        shade = (255, 190, 50)
    else:
        fill = (255, 255, 255)
        shade = (196, 214, 255)
    # The fill starts one pixel down and right of the tip; the tip pixel
    # itself is the outline's sharp corner.
    poly = [(tx + 1 + x, ty + 1 + y) for x, y in arrow]
    body = Canvas(size, size)
    fill_polygon(body, poly, fill + (255,), samples=4)
    # Harden the edge so the outline sits on a crisp shape.
    for i, p in enumerate(body.pixels):
        if p[3] >= 110:
            body.pixels[i] = (p[0], p[1], p[2], 255)
        else:
            body.pixels[i] = (0, 0, 0, 0)
    # A shaded lower-right half gives the arrow some depth.
    for y in range(size):
        for x in range(size):
            p = body.get(x, y)
            if p[3] and (x - tx) > (y - ty) * 0.55 + 3:
                body.put(x, y, shade)
    edge = (40, 20, 70)
    add_outline(body, edge)
    body.put(tx, ty, edge)
    add_outline(body, edge + (90,), diagonal=True)
    # Keep the soft halo off the tip's row and column, so nothing at all
    # lies above or left of the tip.
    for y in range(size):
        for x in range(size):
            if x < tx or y < ty:
                body.put(x, y, (0, 0, 0, 0))
    if pressed:
        # A spark bursting from the tip.
        for ang_deg in (160, 205, 250, 295, 340):
            ang = math.radians(ang_deg)
            for r in (4, 5, 6):
                x = int(round(tx + r * math.cos(ang)))
                y = int(round(ty + r * math.sin(ang)))
                canvas.put(x, y, (255, 244, 120) if r < 6 else (255, 160, 40))
    else:
        # A faint trail of sparkles behind the arrow, like fairy dust.
        for x, y, a in ((tx + 13, ty + 16, 200), (tx + 15, ty + 13, 150), (tx + 12, ty + 19, 120)):
            canvas.blend(x, y, (255, 236, 140), a)
    body.draw_onto(canvas, 0, 0)
    return canvas


# ---------------------------------------------------------------------------
# The backdrop

def wrap_distance(a, b, period):
    d = abs(a - b) % period
    return min(d, period - d)


class Rand:
    """A tiny fixed pseudo-random sequence, so every run draws the same."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def uniform(self, lo, hi):
        return lo + (hi - lo) * self.next()


def draw_backdrop():
    side = BG_SIDE
    canvas = Canvas(side, side)
    top = (120, 156, 222)
    bottom = (178, 204, 244)
    tau = 2 * math.pi
    # Soft bands that repeat every tile, so the tile's edges meet.
    for y in range(side):
        for x in range(side):
            t = 0.5 - 0.5 * math.cos(tau * y / side)
            t += 0.12 * math.sin(tau * (x + y) / side)
            t = max(0.0, min(1.0, t))
            c = mix_colour(top, bottom, t)
            canvas.put(x, y, c)
    # Puffy clouds: rows of soft round blobs, big in the middle, with a
    # flat underside; every distance is measured across the wrap.
    rng = Rand(20240611)
    clouds = [(40, 60, 1.0), (190, 34, 0.8), (250, 170, 1.15), (110, 215, 0.9), (20, 262, 0.7)]
    cloud_top = (250, 251, 255)
    cloud_under = (212, 224, 250)
    for cx, cy, size in clouds:
        blobs = []
        for i in range(7):
            t = i / 6.0 - 0.5                      # -0.5 .. 0.5 along the cloud
            bx = cx + t * 56 * size + rng.uniform(-3, 3)
            br = (15 - 14 * t * t * 2.2 + rng.uniform(-2, 2)) * size
            by = cy + 6 * size - br * 0.8
            blobs.append((bx, by, br))
        base_line = cy + 6 * size
        reach = int(50 * size)
        for yy in range(int(cy - reach), int(cy + reach)):
            for xx in range(int(cx - reach - 10), int(cx + reach + 10)):
                x, y = xx % side, yy % side
                cover = 0.0
                for bx, by, br in blobs:
                    dx = wrap_distance(x, bx, side)
                    dy = wrap_distance(y, by, side)
                    d = math.sqrt(dx * dx + dy * dy)
                    if d < br + 2:
                        cover = max(cover, min(1.0, (br + 2 - d) / 4.0))
                below = yy - base_line
                if below > -2:
                    cover *= max(0.0, 1.0 - (below + 2) / 4.0)
                if cover > 0:
                    shade = max(0.0, min(1.0, (yy - (base_line - 10 * size)) / (10 * size)))
                    colour = mix_colour(cloud_top, cloud_under, shade)
                    canvas.put(x, y, mix_colour(canvas.get(x, y), colour, cover * 0.8))
    # Little four-pointed twinkles.
    twinkles = []
    for i in range(26):
        twinkles.append((int(rng.uniform(0, side)), int(rng.uniform(0, side)), rng.next() < 0.3))
    for sx, sy, big in twinkles:
        arm = 2 if big else 1
        canvas_blend_wrap(canvas, sx, sy, (255, 255, 240), 230)
        for k in range(1, arm + 1):
            a = 170 if k == 1 else 90
            for dx, dy in ((k, 0), (-k, 0), (0, k), (0, -k)):
                canvas_blend_wrap(canvas, sx + dx, sy + dy, (255, 252, 230), a)
    return canvas


def canvas_blend_wrap(canvas, x, y, colour, alpha):
    canvas.blend(x % canvas.width, y % canvas.height, colour, alpha)


# ---------------------------------------------------------------------------
# Tiles

def draw_empty_tile():
    # Mostly clear, with faint corner ticks hinting at the grid.
    canvas = Canvas(CELL, CELL)
    hint = (255, 255, 255)
    for x, y in ((0, 0), (1, 0), (0, 1), (29, 0), (28, 0), (29, 1),
                 (0, 29), (1, 29), (0, 28), (29, 29), (28, 29), (29, 28)):
        canvas.put(x, y, hint + (36,))
    return canvas


def draw_wall_tile():
    """Sandstone bricks 15 wide and 10 tall; each course is shifted 5 px
    from the one above, so three courses bring the pattern back to where it
    began and a tile meets its neighbours on every side."""
    canvas = Canvas(CELL, CELL)
    mortar = (92, 58, 46)
    tones = [(214, 152, 98), (200, 138, 88)]
    light = (240, 190, 132)
    dark = (150, 96, 64)
    for y in range(CELL):
        course = y // 10
        yy = y % 10
        offset = 5 * course
        for x in range(CELL):
            xx = (x - offset) % 15
            brick = ((x - offset) // 15 + course) % 2
            if yy == 9 or xx == 14:
                canvas.put(x, y, mortar)
                continue
            c = tones[brick]
            if yy == 0 or xx == 0:
                c = light
            elif yy == 8 or xx == 13:
                c = dark
            else:
                # A little grain inside the brick, the same on every tile.
                n = ((x * 7 + y * 13 + course * 5) * 2654435761 >> 8) & 15
                if n == 0:
                    c = tuple(v - 14 for v in c)
                elif n == 1:
                    c = tuple(min(255, v + 10) for v in c)
            canvas.put(x, y, c)
    return canvas


def glow(canvas, cx, cy, squash, colour, strength, falloff):
    # A soft round glow around (cx, cy) that fades out 15 px from it; squash
    # scales the vertical distance.
    for y in range(CELL):
        for x in range(CELL):
            d = math.sqrt((x - cx) ** 2 + ((y - cy) * squash) ** 2)
            a = max(0.0, 1.0 - d / 15.0)
            if a > 0:
                canvas.blend(x, y, colour, strength * a ** falloff)


def draw_start_tile():
    # A green glowing pad with an arch of light.
    canvas = Canvas(CELL, CELL)
    cx, cy = 14.5, 15.0
    glow(canvas, cx, cy, 0.9, (80, 230, 110), 200, 1.4)
    # The arch (door frame) of bright green.
    for y in range(CELL):
        for x in range(CELL):
            dx = x - cx
            dy = y - 13.0
            if y <= 13:
                d = math.sqrt(dx * dx + dy * dy)
                on_frame = 10.0 <= d < 12.5
            else:
                on_frame = 10.0 <= abs(dx) < 12.5
            if on_frame and y < 27:
                canvas.blend(x, y, (40, 200, 90), 255)
                if (y <= 13 and d < 11.0) or (y > 13 and abs(dx) < 11.0):
                    canvas.blend(x, y, (170, 255, 170), 255)
    # The pad she stands on.
    for x in range(1, 29):
        canvas.put(x, 27, (120, 255, 140))
        canvas.put(x, 28, (30, 150, 70))
        canvas.put(x, 29, (20, 100, 50))
    # Upward sparkles inside the door.
    for x, y in ((10, 20), (18, 16), (14, 9), (20, 23), (8, 12)):
        canvas.put(x, y, (236, 255, 220))
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            canvas.blend(x + dx, y + dy, (200, 255, 200), 150)
    return canvas


def draw_goal_tile():
    # A gold star in a warm glow.
    canvas = Canvas(CELL, CELL)
    cx, cy = 14.5, 14.5
    glow(canvas, cx, cy, 1.0, (255, 150, 40), 210, 1.2)
    fill_polygon(canvas, star_polygon(cx + 0.5, cy + 1.2, 14.2, 6.2), (120, 60, 10, 255))
    fill_polygon(canvas, star_polygon(cx + 0.5, cy + 1.2, 12.0, 5.0), (255, 214, 40, 255))
    fill_polygon(canvas, star_polygon(cx + 0.5, cy + 1.2, 6.5, 2.8), (255, 246, 170, 255))
    return canvas


# ---------------------------------------------------------------------------
# The clear screen and its font

# A 5 x 7 font of our own; '#' is ink.
FONT = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'C': [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'G': [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    '!': ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    ' ': [".....", ".....", ".....", ".....", ".....", ".....", "....."],
    '.': [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    'c': [".....", ".....", ".###.", "#....", "#....", "#...#", ".###."],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    'f': ["..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."],
    'h': ["#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    'i': ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    'k': ["#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."],
    'l': [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'n': [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    'o': [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    's': [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    't': [".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."],
}
FONT_W, FONT_H = 5, 7


def text_mask(text, scale, spacing=1):
    """Returns (width, height, set of inked pixels) for text at the scale."""
    ink = set()
    x = 0
    for ch in text:
        if ch not in FONT:
            raise SystemExit("the font has no letter %r" % ch)
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, v in enumerate(row):
                if v == '#':
                    for sy in range(scale):
                        for sx in range(scale):
                            ink.add((x + gx * scale + sx, gy * scale + sy))
        x += (FONT_W + spacing) * scale
    width = x - spacing * scale
    return width, FONT_H * scale, ink


def draw_text(canvas, text, cx, y0, scale, top, bottom, outline, outline_width, shadow=None):
    width, height, ink = text_mask(text, scale)
    x0 = cx - width // 2
    if shadow:
        for (x, y) in ink:
            canvas.blend(x0 + x + outline_width + 2, y0 + y + outline_width + 2, shadow, 140)
    # Outline: every pixel within outline_width of the ink.
    ring = set()
    for (x, y) in ink:
        for dy in range(-outline_width, outline_width + 1):
            for dx in range(-outline_width, outline_width + 1):
                if dx * dx + dy * dy <= outline_width * outline_width + 1:
                    ring.add((x + dx, y + dy))
    for (x, y) in ring:
        canvas.put(x0 + x, y0 + y, outline)
    for (x, y) in ink:
        t = y / max(1, height - 1)
        c = mix_colour(top, bottom, t)
        # A bright stripe across the upper half of each letter.
        if scale >= 6 and (y % scale) == 1 and y < height // 2:
            c = mix_colour(c, (255, 255, 255), 0.5)
        canvas.put(x0 + x, y0 + y, c)
    return width


def draw_clear_screen(walkers):
    canvas = Canvas(SCREEN_W, SCREEN_H)
    top = (26, 20, 70)
    bottom = (92, 44, 120)
    for y in range(SCREEN_H):
        c = mix_colour(top, bottom, y / (SCREEN_H - 1))
        for x in range(SCREEN_W):
            canvas.pixels[y * SCREEN_W + x] = c + (255,)
    # Rays of light from behind the title.
    cx, cy = SCREEN_W / 2, 150
    for y in range(SCREEN_H):
        for x in range(SCREEN_W):
            ang = math.atan2(y - cy, x - cx)
            if math.cos(ang * 12) > 0.55:
                d = math.hypot(x - cx, y - cy)
                a = 60 * min(1.0, d / 140.0) * max(0.0, 1.0 - d / 650.0)
                canvas.blend(x, y, (255, 220, 140), a)
    # A sky of small stars.
    rng = Rand(7777)
    for i in range(140):
        x = int(rng.uniform(0, SCREEN_W))
        y = int(rng.uniform(0, SCREEN_H))
        b = rng.uniform(120, 255)
        canvas.blend(x, y, (255, 255, 230), b)
        if rng.next() < 0.25:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                canvas.blend(x + dx, y + dy, (255, 255, 220), b * 0.5)
    # Big gold stars around the title.
    for sx, sy, r in ((64, 70, 26), (580, 64, 30), (40, 250, 18), (600, 262, 20),
                      (58, 432, 22), (584, 428, 24), (320, 20, 12)):
        fill_polygon(canvas, star_polygon(sx, sy, r + 3, (r + 3) * 0.45), (110, 56, 10, 255), samples=3)
        fill_polygon(canvas, star_polygon(sx, sy, r, r * 0.45), (255, 210, 50, 255), samples=3)
        fill_polygon(canvas, star_polygon(sx - r * 0.1, sy - r * 0.1, r * 0.45, r * 0.2),
                     (255, 248, 190, 255), samples=3)
    draw_text(canvas, "STAGE", SCREEN_W // 2, 44, 11, (255, 246, 140), (255, 150, 30),
              (70, 24, 40), 4, shadow=(10, 0, 20))
    draw_text(canvas, "CLEAR!", SCREEN_W // 2, 148, 11, (255, 246, 140), (255, 120, 60),
              (70, 24, 40), 4, shadow=(10, 0, 20))
    # The walker, four times her size, in the middle of a little stage of light.
    big = walkers[3].scaled(4)
    bx, by = SCREEN_W // 2 - 60, 252
    for y in range(by + 100, by + 126):
        for x in range(bx - 30, bx + 150):
            d = math.hypot((x - (bx + 60)) / 90.0, (y - (by + 116)) / 10.0)
            if d < 1.0:
                canvas.blend(x, y, (255, 230, 160), 150 * (1 - d))
    big.draw_onto(canvas, bx, by)
    # Hearts of sparkle beside her.
    for sx, sy in ((bx - 34, by + 40), (bx + 154, by + 30), (bx - 10, by + 4), (bx + 136, by + 86)):
        fill_polygon(canvas, star_polygon(sx, sy, 9, 2.5, points=4, turn=0), (255, 255, 220, 240))
    draw_text(canvas, "Left click to finish.", SCREEN_W // 2, 410, 3, (255, 255, 255), (210, 226, 255),
              (30, 16, 60), 2)
    # The screen is drawn on black with no alpha channel, so keep pure black
    # out of it: such pixels would be left out.
    for i, p in enumerate(canvas.pixels):
        canvas.pixels[i] = (p[0], p[1], max(p[2], 1) if p[0] == p[1] == p[2] == 0 else p[2], 255)
    return canvas


# ---------------------------------------------------------------------------
# PNG writing and reading

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def filter_row(kind, row, prev, bpp):
    n = len(row)
    out = bytearray(n)
    if kind == 0:
        return bytes(row)
    for i in range(n):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) >> 1
        else:
            pred = paeth(a, b, c)
        out[i] = (row[i] - pred) & 0xFF
    return bytes(out)


def compress_rows(rows, bpp):
    """Tries the usual filter choices and keeps the smallest stream."""
    stride = len(rows[0])
    zero = bytes(stride)
    filtered = []   # filtered[y][kind]
    prev = zero
    for row in rows:
        filtered.append([filter_row(k, row, prev, bpp) for k in range(5)])
        prev = row
    choices = []
    for k in range(5):
        choices.append([k] * len(rows))
    # The common "smallest sum of signed bytes" choice per row.
    adaptive = []
    for options in filtered:
        best = min(range(5), key=lambda k: sum(v if v < 128 else 256 - v for v in options[k]))
        adaptive.append(best)
    choices.append(adaptive)
    best = None
    for choice in choices:
        raw = b"".join(bytes([k]) + filtered[y][k] for y, k in enumerate(choice))
        for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
            co = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
            data = co.compress(raw) + co.flush()
            if best is None or len(data) < len(best):
                best = data
    return best


def encode_png(canvas, keep_alpha):
    """Encodes as true colour (with or without alpha) or as a palette,
    whichever is smaller.  A picture with alpha keeps its transparency
    (through tRNS when it is a palette); one without stays opaque."""
    w, h = canvas.width, canvas.height
    px = canvas.pixels
    candidates = []
    # True colour.
    if keep_alpha:
        rows = [b"".join(bytes(p) for p in px[y * w:(y + 1) * w]) for y in range(h)]
        ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
        candidates.append(png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", compress_rows(rows, 4)))
    else:
        rows = [b"".join(bytes(p[:3]) for p in px[y * w:(y + 1) * w]) for y in range(h)]
        ihdr = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
        candidates.append(png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", compress_rows(rows, 3)))
    # Palette, when there are few enough colours.
    colours = {}
    for p in px:
        key = p if keep_alpha else p[:3] + (255,)
        colours[key] = colours.get(key, 0) + 1
    if len(colours) <= 256:
        # Translucent entries first so that tRNS stays short.
        order = sorted(colours, key=lambda c: (c[3] == 255, -colours[c]))
        index = {c: i for i, c in enumerate(order)}
        n = len(order)
        depth = 1 if n <= 2 else 2 if n <= 4 else 4 if n <= 16 else 8
        per_byte = 8 // depth
        rows = []
        for y in range(h):
            idx = [index[p if keep_alpha else p[:3] + (255,)] for p in px[y * w:(y + 1) * w]]
            row = bytearray()
            for x0 in range(0, w, per_byte):
                v = 0
                for k in range(per_byte):
                    v <<= depth
                    if x0 + k < w:
                        v |= idx[x0 + k]
                row.append(v)
            rows.append(bytes(row))
        ihdr = struct.pack(">IIBBBBB", w, h, depth, 3, 0, 0, 0)
        plte = b"".join(bytes(c[:3]) for c in order)
        body = png_chunk(b"IHDR", ihdr) + png_chunk(b"PLTE", plte)
        trns = bytes(c[3] for c in order if c[3] != 255)
        if trns:
            body += png_chunk(b"tRNS", trns)
        body += png_chunk(b"IDAT", compress_rows(rows, 1))
        candidates.append(body)
    best = min(candidates, key=len)
    return PNG_SIGNATURE + best + png_chunk(b"IEND", b"")


def decode_png(data):
    """Reads back the PNGs written above; returns a Canvas and the colour type."""
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG")
    pos = 8
    idat = b""
    plte = None
    trns = b""
    ihdr = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in %r" % kind)
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            plte = body
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    w, h, depth, ctype, _, _, interlace = ihdr
    if interlace:
        raise ValueError("interlaced")
    raw = zlib.decompress(idat)
    if ctype == 6:
        bpp, stride = 4, w * 4
    elif ctype == 2:
        bpp, stride = 3, w * 3
    elif ctype == 3:
        bpp, stride = 1, (w * depth + 7) // 8
    else:
        raise ValueError("unexpected colour type %d" % ctype)
    canvas = Canvas(w, h)
    prev = bytearray(stride)
    pos = 0
    for y in range(h):
        kind = raw[pos]
        row = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                row[i] = (row[i] + paeth(a, b, c)) & 0xFF
            elif kind != 0:
                raise ValueError("bad filter %d" % kind)
        for x in range(w):
            if ctype == 6:
                p = tuple(row[x * 4:x * 4 + 4])
            elif ctype == 2:
                p = tuple(row[x * 3:x * 3 + 3]) + (255,)
            else:
                bit = x * depth
                v = (row[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
                p = tuple(plte[v * 3:v * 3 + 3]) + (trns[v] if v < len(trns) else 255,)
            canvas.pixels[y * w + x] = p
        prev = row
    return canvas, ctype, bool(trns)


# ---------------------------------------------------------------------------
# Checks on what was written

class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def corners(canvas):
    w, h = canvas.width, canvas.height
    return [canvas.get(0, 0), canvas.get(w - 1, 0), canvas.get(0, h - 1), canvas.get(w - 1, h - 1)]


def colour_jump(p, q):
    return sum(abs(p[i] - q[i]) for i in range(3))


def seam_is_smooth(canvas):
    """The jump across the wrap (last column to first, last row to first)
    must be no larger than the biggest jump between neighbours inside, and
    on average not much above the average jump inside."""
    w, h = canvas.width, canvas.height
    jumps_x = [colour_jump(canvas.get(x, y), canvas.get(x + 1, y)) for y in range(h) for x in range(w - 1)]
    jumps_y = [colour_jump(canvas.get(x, y), canvas.get(x, y + 1)) for y in range(h - 1) for x in range(w)]
    seam_x = [colour_jump(canvas.get(w - 1, y), canvas.get(0, y)) for y in range(h)]
    seam_y = [colour_jump(canvas.get(x, h - 1), canvas.get(x, 0)) for x in range(w)]
    ok = (max(seam_x) <= max(jumps_x) and max(seam_y) <= max(jumps_y) and
          sum(seam_x) / h <= 3 * sum(jumps_x) / len(jumps_x) + 1 and
          sum(seam_y) / w <= 3 * sum(jumps_y) / len(jumps_y) + 1)
    return ok, (sum(seam_x) / h, sum(jumps_x) / len(jumps_x), sum(seam_y) / w, sum(jumps_y) / len(jumps_y))


def pattern_wraps(canvas):
    """For a patterned tile such as bricks: along every row (and column) the
    step from the last pixel round to the first must be no bigger than the
    steps inside that row (or column), and no joint line may lie next to
    another one, counting round the edges, which would show a thick or
    doubled line between tiles."""
    w, h = canvas.width, canvas.height
    for y in range(h):
        inner = {colour_jump(canvas.get(x, y), canvas.get(x + 1, y)) for x in range(w - 1)}
        if colour_jump(canvas.get(w - 1, y), canvas.get(0, y)) > max(inner):
            return False, "row %d" % y
    for x in range(w):
        inner = {colour_jump(canvas.get(x, y), canvas.get(x, y + 1)) for y in range(h - 1)}
        if colour_jump(canvas.get(x, h - 1), canvas.get(x, 0)) > max(inner):
            return False, "column %d" % x
    # No joint line may be doubled, neither inside nor where two tiles meet.
    cols = [[canvas.get(x, y) for y in range(h)] for x in range(w)]
    rows = [canvas.pixels[y * w:(y + 1) * w] for y in range(h)]
    for kind, lines in (("column", cols), ("row", rows)):
        for i in range(len(lines)):
            a, b = lines[i], lines[(i + 1) % len(lines)]
            if len(set(a)) == 1 and a == b:
                return False, "doubled joint at %s %d" % (kind, i)
    return True, ""


def check_pictures(folder):
    def load(name):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        canvas, ctype, has_trns = decode_png(data)
        return canvas, ctype in (6,) or has_trns

    for i in range(4):
        name = "lumora%d.png" % i
        pic, alpha = load(name)
        check((pic.width, pic.height) == (CELL, CELL), name + " must be 30 x 30")
        check(alpha, name + " must have transparency")
        check(all(p[3] == 0 for p in corners(pic)), name + " corners must be clear")
        check(any(pic.get(x, CELL - 1)[3] == 255 for x in range(CELL)),
              name + " must stand on its bottom row")
        opaque = sum(1 for p in pic.pixels if p[3] == 255)
        check(opaque > 250, name + " is too faint to be seen")
        # Her middle column passes through her body.
        check(sum(1 for y in range(CELL) if pic.get(15, y)[3] == 255) > 18,
              name + " is not centred on x = 15")
    # Left-facing frames are the right-facing ones mirrored, and the two
    # steps of the walk differ.
    l0, _ = load("lumora0.png")
    l1, _ = load("lumora1.png")
    r0, _ = load("lumora2.png")
    r1, _ = load("lumora3.png")
    check(l0.pixels == r0.mirrored().pixels and l1.pixels == r1.mirrored().pixels,
          "left frames must mirror the right ones")
    check(l0.pixels != l1.pixels, "the two walking frames must differ")
    check(l0.pixels != r0.pixels, "left and right must differ")

    for i in range(2):
        name = "pirom%d.png" % i
        pic, alpha = load(name)
        check(pic.width >= 20 and pic.height >= 20, name + " is too small")
        check(alpha, name + " must have transparency")
        check(all(p[3] == 0 for p in corners(pic)), name + " corners must be clear")
        tx, ty = POINTER_TIP
        check(pic.get(tx, ty)[3] == 255, name + " tip pixel (15, 8) must be opaque")
        # The tip really is the tip: nothing solid touches it from above or
        # from the left (the pressed spark keeps its distance).
        near = [(tx + dx, ty + dy) for dx in range(-2, 1) for dy in range(-2, 1) if (dx, dy) != (0, 0)]
        check(all(pic.get(x, y)[3] < 128 for x, y in near), name + " has ink just above or left of its tip")
        if i == 0:
            check(all(pic.get(x, y)[3] == 0 for y in range(pic.height) for x in range(pic.width)
                      if x < tx or y < ty), name + " has ink above or left of its tip")
    p0, _ = load("pirom0.png")
    p1, _ = load("pirom1.png")
    changed = sum(1 for a, b in zip(p0.pixels, p1.pixels) if a != b)
    check(changed > 40, "the pressed pointer must look plainly different")

    bg, alpha = load("bg.png")
    check((bg.width, bg.height) == (BG_SIDE, BG_SIDE), "bg.png must be 300 x 300")
    check(all(p[3] == 255 for p in bg.pixels), "bg.png must be opaque")
    ok, detail = seam_is_smooth(bg)
    check(ok, "bg.png shows a seam when tiled (seam x %.1f vs %.1f, seam y %.1f vs %.1f)" % detail)
    colours = len(set(bg.pixels))
    check(colours > 50, "bg.png is too plain for its drift to be seen")

    b0, _ = load("block0.png")
    check((b0.width, b0.height) == (CELL, CELL), "block0.png must be 30 x 30")
    clear = sum(1 for p in b0.pixels if p[3] == 0)
    check(clear >= 0.9 * CELL * CELL, "block0.png must be mostly transparent")
    check(all(p[3] <= 64 for p in b0.pixels), "block0.png must stay faint")

    b1, alpha = load("block1.png")
    check((b1.width, b1.height) == (CELL, CELL), "block1.png must be 30 x 30")
    check(all(p[3] == 255 for p in b1.pixels), "block1.png must be opaque")
    check(not any(p[:3] == (0, 0, 0) for p in b1.pixels), "block1.png must have no pure black")
    ok, where = pattern_wraps(b1)
    check(ok, "block1.png does not meet its neighbours (%s)" % where)

    s, _ = load("start.png")
    g, _ = load("goal.png")
    for name, pic in (("start.png", s), ("goal.png", g)):
        check((pic.width, pic.height) == (CELL, CELL), name + " must be 30 x 30")
        check(sum(1 for p in pic.pixels if p[3] >= 128) > 150, name + " is too faint")

    def average(pic):
        n = len(pic.pixels)
        return tuple(sum(p[i] * p[3] for p in pic.pixels) / (255 * n) for i in range(3))

    def far(a, b):
        return sum(abs(a[i] - b[i]) for i in range(3)) > 60

    check(far(average(s), average(g)), "start and goal look alike")
    check(far(average(s), average(b1)) and far(average(g), average(b1)),
          "start or goal looks like a wall")
    check(far(average(s), average(b0)) and far(average(g), average(b0)),
          "start or goal looks like an empty cell")

    c, alpha = load("clear.png")
    check((c.width, c.height) == (SCREEN_W, SCREEN_H), "clear.png must be 640 x 480")
    check(all(p[3] == 255 for p in c.pixels), "clear.png must be opaque")
    if not alpha:
        check(not any(p[:3] == (0, 0, 0) for p in c.pixels),
              "clear.png has pure black, which would be left out")


# ---------------------------------------------------------------------------
# The preview: one frame as the game draws it

def compose_frame(pics, scroll, mouse, pressed, walker_frame, walker_pos):
    frame = Canvas(SCREEN_W, SCREEN_H, (0, 0, 0, 255))

    def draw(pic, x0, y0):
        for y in range(pic.height):
            fy = y0 + y
            if not 0 <= fy < SCREEN_H:
                continue
            for x in range(pic.width):
                fx = x0 + x
                if not 0 <= fx < SCREEN_W:
                    continue
                p = pic.pixels[y * pic.width + x]
                a = p[3]
                if a == 0:
                    continue
                if a == 255:
                    frame.pixels[fy * SCREEN_W + fx] = p
                else:
                    d = frame.pixels[fy * SCREEN_W + fx]
                    frame.pixels[fy * SCREEN_W + fx] = tuple(
                        (p[i] * a + d[i] * (255 - a)) // 255 for i in range(3)) + (255,)

    for r in range(3):
        for c in range(4):
            draw(pics["bg.png"], scroll + 300 * c, scroll + 300 * r)
    tiles = {'0': "block0.png", '1': "block1.png", 'S': "start.png", 'G': "goal.png"}
    for r, row in enumerate(LAYOUT):
        for c, cell in enumerate(row):
            draw(pics[tiles[cell]], CELL * c, CELL * r)
    wx, wy = walker_pos
    draw(pics["lumora%d.png" % walker_frame], wx - 15, wy)
    draw(pics["pirom%d.png" % (1 if pressed else 0)], mouse[0], mouse[1])
    return frame


def write_png(path, canvas, keep_alpha):
    data = encode_png(canvas, keep_alpha)
    with open(path, "wb") as f:
        f.write(data)
    return len(data)


def main():
    parser = argparse.ArgumentParser(description="Draw the game's pictures into data/image/.")
    parser.add_argument("--out", default=os.path.join("data", "image"),
                        help="folder for the pictures (default data/image)")
    parser.add_argument("--preview", metavar="OUT.png",
                        help="also write a game frame to OUT.png and the clear screen "
                             "to OUT-clear.png")
    parser.add_argument("--scroll", type=int, default=-120, help="backdrop offset for the preview")
    parser.add_argument("--mouse", default="300,124", help="pointer position x,y for the preview")
    parser.add_argument("--pressed", action="store_true", help="show the pressed pointer")
    parser.add_argument("--frame", type=int, default=2, help="walker picture 0..3 for the preview")
    parser.add_argument("--walker", default="75,30", help="walker position x,y for the preview")
    args = parser.parse_args()

    walkers = draw_walkers()
    pictures = [
        ("lumora0.png", walkers[0], True),
        ("lumora1.png", walkers[1], True),
        ("lumora2.png", walkers[2], True),
        ("lumora3.png", walkers[3], True),
        ("pirom0.png", draw_pointer(False), True),
        ("pirom1.png", draw_pointer(True), True),
        ("bg.png", draw_backdrop(), False),
        ("block0.png", draw_empty_tile(), True),
        ("block1.png", draw_wall_tile(), False),
        ("start.png", draw_start_tile(), True),
        ("goal.png", draw_goal_tile(), True),
        ("clear.png", draw_clear_screen(walkers), False),
    ]
    os.makedirs(args.out, exist_ok=True)
    for name, canvas, keep_alpha in pictures:
        size = write_png(os.path.join(args.out, name), canvas, keep_alpha)
        print("%-12s %3d x %3d  %6d bytes" % (name, canvas.width, canvas.height, size))

    # Read everything back: the files must hold exactly what was drawn...
    for name, canvas, keep_alpha in pictures:
        with open(os.path.join(args.out, name), "rb") as f:
            back, _, _ = decode_png(f.read())
        expected = canvas.pixels if keep_alpha else [p[:3] + (255,) for p in canvas.pixels]
        if back.pixels != expected:
            sys.exit("error: %s does not read back as drawn" % name)
    # ... and pass the checks.
    try:
        check_pictures(args.out)
    except CheckFailed as failure:
        sys.exit("error: %s" % failure)
    print("all pictures checked")

    if args.preview:
        pics = {}
        for name, _, _ in pictures:
            with open(os.path.join(args.out, name), "rb") as f:
                pics[name] = decode_png(f.read())[0]
        mouse = tuple(int(v) for v in args.mouse.split(","))
        walker = tuple(int(v) for v in args.walker.split(","))
        frame = compose_frame(pics, args.scroll, mouse, args.pressed, args.frame, walker)
        write_png(args.preview, frame, False)
        base, ext = os.path.splitext(args.preview)
        clear_frame = Canvas(SCREEN_W, SCREEN_H, (0, 0, 0, 255))
        pics["clear.png"].draw_onto(clear_frame, 0, 0)
        write_png(base + "-clear" + (ext or ".png"), clear_frame, False)
        print("preview written to %s and %s-clear%s" % (args.preview, base, ext or ".png"))


if __name__ == "__main__":
    main()
