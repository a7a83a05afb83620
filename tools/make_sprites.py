#!/usr/bin/env python3
"""Draws the map's marker and control sprites into resources/sprites/map/.

Shapes are rasterised here with 4x4 supersampling and written as RGBA PNGs with
the standard library only, so the pictures are ours and can be made again:

    python3 tools/make_sprites.py
"""
import math
import os
import sys

from png_writer import write_png

SAMPLES = 4

GREY = (0x7C, 0x86, 0x90)
BLUE = (0x1F, 0x6F, 0xE0)
RED = (0xD9, 0x34, 0x2B)
WHITE = (0xFF, 0xFF, 0xFF)
DARK = (0x16, 0x1A, 0x1F)
ORANGE = (0xF0, 0x8A, 0x1C)
AMBER = (0xFF, 0xB0, 0x00)
TEAMS = {"neutral": GREY, "a": BLUE, "b": RED}


def render(width, height, layers):
    """layers: list of (inside(x, y) -> bool, (r, g, b)); later layers paint over earlier ones."""
    pixels = bytearray(width * height * 4)
    for py in range(height):
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    for inside, paint in layers:
                        if inside(x, y):
                            colour = paint
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            i = (py * width + px) * 4
            if a:
                pixels[i:i + 4] = bytes((round(r / a), round(g / a), round(b / a), round(255 * a / SAMPLES ** 2)))
    return pixels


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def ring(cx, cy, outer, inner):
    return lambda x, y: inner ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= outer ** 2


def box(left, top, right, bottom):
    return lambda x, y: left <= x <= right and top <= y <= bottom


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def star(cx, cy, outer, inner, tips=5):
    points = []
    for k in range(tips * 2):
        angle = -math.pi / 2 + k * math.pi / tips
        radius = outer if k % 2 == 0 else inner
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(points)


def cross(cx, cy, arm, thickness):
    half = thickness / 2
    return union(box(cx - arm, cy - half, cx + arm, cy + half), box(cx - half, cy - arm, cx + half, cy + arm))


def regular(cx, cy, radius, sides, turn=0.0):
    return polygon([(cx + radius * math.cos(turn + 2 * math.pi * k / sides), cy + radius * math.sin(turn + 2 * math.pi * k / sides))
                    for k in range(sides)])


def players(out):
    """Team A is round and blue, team B a red diamond, the unassigned (and every
    dead player) a grey square, so that the teams differ in shape as well as in
    colour. Wounded and healing players are hollow, with an amber slash across."""
    size, c = 36, 18
    outlines = {
        "neutral": lambda grow: box(c - 13 - grow, c - 13 - grow, c + 13 + grow, c + 13 + grow),
        "a": lambda grow: circle(c, c, 15 + grow),
        "b": lambda grow: regular(c, c, 15 + grow * 1.4, 4, -math.pi / 2),
    }
    for team, colour in TEAMS.items():
        shape = outlines[team]
        base = [(shape(2), DARK), (shape(0.8), WHITE), (shape(-1.2), colour)]
        slash = polygon([(c - 12, c + 8), (c - 8, c + 12), (c + 12, c - 8), (c + 8, c - 12)])
        symbols = {
            "default": [(circle(c, c, 4), WHITE)],
            "commander": [(star(c, c + 0.5, 9.5, 4), WHITE)],
            "medic": [(cross(c, c, 8, 4.5), WHITE)],
            "wounded": [(shape(-5), WHITE), (slash, DARK), (polygon([(c - 11, c + 8), (c - 8, c + 11), (c + 11, c - 8), (c + 8, c - 11)]), AMBER)],
        }
        for role, marks in symbols.items():
            write_png(os.path.join(out, f"player_{team}_{role}.png"), size, size, render(size, size, base + marks))
        # A player not heard from for long: only the rim of its team's shape.
        hollow = [(lambda x, y: shape(2)(x, y) and not shape(-3.5)(x, y), DARK),
                  (lambda x, y: shape(0.8)(x, y) and not shape(-2.3)(x, y), colour)]
        write_png(os.path.join(out, f"player_{team}_outline.png"), size, size, render(size, size, hollow))
    # The badge at a player's corner while its position is old: a small clock.
    badge, bc = 18, 9
    clock = [(circle(bc, bc, 9), DARK), (circle(bc, bc, 7.3), WHITE), (box(bc - 1, bc - 5.5, bc + 1, bc), DARK),
             (box(bc, bc - 1, bc + 4.5, bc + 1), DARK)]
    write_png(os.path.join(out, "player_stale_badge.png"), badge, badge, render(badge, badge, clock))


def zones(out):
    size, c = 44, 22

    def dashes(x, y):
        return int((math.atan2(y - c, x - c) + math.pi) / (math.pi / 6)) % 2 == 0

    def capture(centre, rim, split=None, pending=False):
        layers = [(circle(c, c, 21), DARK), (circle(c, c, 20), rim)]
        if split:
            layers.append((lambda x, y: x > c and circle(c, c, 20)(x, y), split))
        # A capture under way has a broken rim, so that it reads apart from a held zone.
        if pending:
            layers.append((lambda x, y: dashes(x, y) and ring(c, c, 20, 14)(x, y), WHITE))
        layers += [(circle(c, c, 14), WHITE), (circle(c, c, 12), centre), (regular(c, c, 6, 4, math.pi / 4), WHITE)]
        return layers

    shapes = {
        "zone_capture_neutral": capture(GREY, GREY),
        "zone_capture_a": capture(BLUE, BLUE),
        "zone_capture_b": capture(RED, RED),
        "zone_capture_a_pending": capture(GREY, BLUE, pending=True),
        "zone_capture_b_pending": capture(GREY, RED, pending=True),
        "zone_capture_contested": capture(GREY, BLUE, RED, pending=True),
    }
    for team, colour in (("a", BLUE), ("b", RED)):
        shapes[f"zone_spawn_{team}"] = [(regular(c, c + 3, 21, 3, -math.pi / 2), DARK), (regular(c, c + 3, 18.5, 3, -math.pi / 2), WHITE),
                                        (regular(c, c + 3, 14.5, 3, -math.pi / 2), colour)]
        house = lambda grow: polygon([(c, 3 - grow), (41 + grow, 20), (37 + grow, 20), (37 + grow, 41 + grow), (7 - grow, 41 + grow),
                                      (7 - grow, 20), (3 - grow, 20)])
        shapes[f"zone_base_{team}"] = [(house(1), DARK), (house(0), WHITE), (polygon([(c, 8), (34, 20), (33, 38), (11, 38), (10, 20)]), colour)]
    for name, layers in shapes.items():
        write_png(os.path.join(out, name + ".png"), size, size, render(size, size, layers))


def waypoints(out):
    width, height, cx, cy = 64, 88, 32, 30

    def pin(grow):
        radius = 28 + grow
        return union(circle(cx, cy, radius), polygon([(cx - radius * 0.82, cy + radius * 0.55), (cx + radius * 0.82, cy + radius * 0.55),
                                                      (cx, 86 + grow)]))

    base = [(pin(1.5), DARK), (pin(0), ORANGE), (circle(cx, cy, 18), WHITE)]
    icons = [
        [(circle(cx, cy, 10), DARK)],
        [(box(cx - 9, cy - 9, cx + 9, cy + 9), DARK)],
        [(regular(cx, cy + 2, 12, 3, -math.pi / 2), DARK)],
        [(regular(cx, cy, 12, 4), DARK)],
        [(cross(cx, cy, 11, 6), DARK)],
    ]
    for index, icon in enumerate(icons):
        write_png(os.path.join(out, f"waypoint_{index}.png"), width, height, render(width, height, base + icon))
    write_png(os.path.join(out, "waypoint_default.png"), width, height, render(width, height, base + [(circle(cx, cy, 5), DARK)]))


def controls(out):
    size, c = 48, 24
    shackle_open = union(ring(c + 9, 17, 10, 6.5), box(c + 15.5, 17, c + 19, 22))
    shackle_shut = union(ring(c, 17, 10, 6.5), box(c - 10, 17, c - 6.5, 22), box(c + 6.5, 17, c + 10, 22))
    body = box(c - 13, 21, c + 13, 42)
    keyhole = union(circle(c, 29, 3.5), box(c - 1.5, 29, c + 1.5, 36))
    icons = {
        "map_lock": [(union(shackle_shut, body), WHITE), (keyhole, DARK)],
        "map_unlock": [(union(lambda x, y: shackle_open(x, y) and not (y > 17 and x < c + 6), body), WHITE), (keyhole, DARK)],
        "zoom_in": [(cross(c, c, 16, 6), WHITE)],
        "zoom_out": [(box(c - 16, c - 3, c + 16, c + 3), WHITE)],
        "map_center": [(ring(c, c, 15, 11), WHITE), (circle(c, c, 4), WHITE),
                       (union(box(c - 1.5, 2, c + 1.5, 12), box(c - 1.5, 36, c + 1.5, 46), box(2, c - 1.5, 12, c + 1.5),
                              box(36, c - 1.5, 46, c + 1.5)), WHITE)],
    }
    for name, layers in icons.items():
        write_png(os.path.join(out, name + ".png"), size, size, render(size, size, layers))


def transparent(out):
    # What the zone editor shows while no zone kind is known.
    write_png(os.path.join(out, "transparent.png"), 4, 4, [0] * (4 * 4 * 4))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "resources", "sprites", "map")
    if len(sys.argv) > 1:
        out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    players(out)
    zones(out)
    waypoints(out)
    controls(out)
    transparent(out)


if __name__ == "__main__":
    main()
