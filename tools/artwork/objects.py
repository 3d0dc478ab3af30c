"""The hero bubble and the "object-" pieces: soft clay objects on a 256 unit canvas.

Every piece is lit from the top left and stands on a contact shadow at the bottom. A piece
has a top face and a visible thickness below it (the face drawn over a copy that reaches
`depth` units lower), a light rim along its upper edges and a soft specular highlight.
"""

import math

from svgkit import Art, arc_path, mix, num, polar, polygon, pt, ring_sector, rounded_rect, wall

SIZE = 256
WHITE = "#ffffff"
INK = "#1b1533"


class Clay:
    """A material: the colours of a face from its lit corner to its shaded one, the colours
    of its side from left to right, and the colour of its glow."""

    def __init__(self, light, mid, deep, side_light, side_dark, glow):
        self.light = light
        self.mid = mid
        self.deep = deep
        self.side_light = side_light
        self.side_dark = side_dark
        self.glow = glow


# The room families, brightened for objects on their deep backdrops.
MINT = Clay("#b4fde3", "#48d9a8", "#129572", "#1f9c78", "#0a5a46", "#4fe3b0")
SKY = Clay("#bff0ff", "#55bdf4", "#2369d9", "#2d7fd0", "#15398a", "#55c4ff")
AMBER = Clay("#ffe6ad", "#fdae4f", "#e06d1c", "#cf6a1e", "#843a0c", "#ffb04f")
VIOLET = Clay("#e0d6ff", "#9d8bff", "#5b42e2", "#5f48d6", "#2c2085", "#9b87ff")
PERIWINKLE = Clay("#e3eaff", "#9fb4f4", "#5a72c8", "#6279c6", "#2d3d7e", "#9cb4ff")
ORCHID = Clay("#fbd8ff", "#de8af6", "#9048e4", "#9b52da", "#55278f", "#e58cff")
PEARL = Clay("#ffffff", "#f0f2fb", "#cdd2e6", "#bcc2da", "#7c84a4", "#ffffff")
GRAPHITE = Clay("#6f7aa3", "#3c4571", "#222846", "#30375c", "#14172b", "#6f7aa3")


def face(art, clay, x0, y0, x1, y1):
    """The fill of a lit face, from its top-left corner (x0, y0) to its bottom-right one."""
    return art.linear(x0, y0, x1, y1, [(0, clay.light), (0.5, clay.mid), (1, clay.deep)])


def side(art, clay, x0, x1):
    """The fill of a side, lighter on the left."""
    return art.linear(x0, 0, x1, 0, [(0, clay.side_light), (0.55, mix(clay.side_light, clay.side_dark, 0.55)),
                                     (1, clay.side_dark)])


def rim(art, x0, y0, x1, y1, strength=0.9):
    """The stroke of a light rim: bright at the top left, gone in the middle, a faint back
    light at the bottom right."""
    return art.linear(x0, y0, x1, y1, [(0, WHITE, strength), (0.5, WHITE, 0), (1, WHITE, 0.18)])


def slab(art, clay, x, y, w, h, r, depth, rim_strength=0.9):
    """A rounded rectangle with a thickness of `depth` below it."""
    art.add("rect", x=x, y=y, width=w, height=h + depth, rx=r, fill=side(art, clay, x, x + w))
    art.add("rect", x=x, y=y, width=w, height=h, rx=r, fill=face(art, clay, x, y, x + w, y + h))
    art.add("rect", x=x + 1, y=y + 1, width=w - 2, height=h - 2, rx=r - 1, fill="none",
            stroke=rim(art, x, y, x + w, y + h, rim_strength), stroke_width=2)


def specular(art, cx, cy, rx, ry, angle, opacity=0.75):
    """A soft white highlight, turned by `angle` degrees."""
    art.open(transform=f"rotate({num(angle)} {pt(cx, cy)})")
    art.glow(cx, cy, rx, ry, WHITE, opacity, core=0.15)
    art.close()


BODY_SCALE = 1.06


def piece(clay, shadow):
    """Makes a drawing function into a piece: the faint light the object throws on the
    backdrop, then the object on its contact shadow (cx, cy, rx, ry), scaled to fill the canvas."""

    def wrap(draw):
        def make():
            art = Art(SIZE)
            art.glow(128, 124, 124, 118, clay.glow, 0.165)
            art.open(transform=f"translate(128 128) scale({num(BODY_SCALE)}) translate(-128 -128)")
            art.shadow(*shadow)
            draw(art)
            art.close()
            return art

        make.__name__ = draw.__name__
        return make

    return wrap


# ---------------------------------------------------------------------------------------
# hero-bubble


def hero_bubble():
    art = Art(SIZE)
    c, r = 128, 108
    # A halo just outside the glass.
    art.add("circle", cx=c, cy=c, r=128, fill=art.radial(c, c, 128, [
        (0, "#b28bff", 0), (0.8, "#b28bff", 0), (0.845, "#c7a6ff", 0.5),
        (0.9, "#b28bff", 0.18), (1, "#b28bff", 0)]))
    # The glass: clear in the middle, brighter toward the rim.
    art.add("circle", cx=c, cy=c, r=r, fill=art.radial(c, c, r, [
        (0, "#5b2fc9", 0.34), (0.5, "#7a4ff0", 0.4), (0.8, "#b48cff", 0.6),
        (0.93, "#e9d8ff", 0.85), (1, WHITE, 0.95)], fx=112, fy=104))
    # Iridescence: pink from the lower left, cyan from the upper right.
    art.add("circle", cx=c, cy=c, r=r, fill=art.radial(58, 214, 170, [
        (0, "#ff6fd2", 0.75), (0.45, "#ff7ad9", 0.35), (1, "#ff7ad9", 0)]))
    art.add("circle", cx=c, cy=c, r=r, fill=art.radial(214, 52, 150, [
        (0, "#7ee8ff", 0.7), (0.45, "#86e6ff", 0.28), (1, "#86e6ff", 0)]))
    # Light gathered in the bottom of the bubble.
    art.glow(c, 198, 70, 28, "#fbe6ff", 0.55)
    # A window reflection along the upper left.
    e1 = polar(c, c, 94, 196)
    e2 = polar(c, c, 94, 284)
    art.path(f"M{pt(*e1)}A94 94 0 0 1 {pt(*e2)}A122 122 0 0 0 {pt(*e1)}Z",
             fill=art.linear(58, 58, 92, 92, [(0, WHITE, 0.8), (1, WHITE, 0.05)]))
    # Rim light and a faint back light on the lower right.
    art.add("circle", cx=c, cy=c, r=r - 1.25, fill="none", stroke_width=2.5,
            stroke=art.linear(40, 40, 216, 216, [(0, WHITE, 1), (0.45, WHITE, 0.35),
                                                 (0.7, WHITE, 0.3), (1, WHITE, 0.8)]))
    art.path(arc_path(c, c, 95, 18, 62), fill="none", stroke=WHITE, stroke_opacity=0.45,
             stroke_width=5, stroke_linecap="round")
    # The specular highlight.
    specular(art, 88, 80, 34, 19, -42, 0.85)
    art.glow(71, 104, 8, 8, WHITE, 0.95, core=0.35)
    return art


def extrude(art, d, depth, fill, steps=6):
    """The thickness below any convex shape: copies of it, each a little lower."""
    art.open(fill=fill)
    for i in range(1, steps + 1):
        art.path(d, transform=f"translate(0 {num(depth * i / steps)})")
    art.close()


def disc(art, clay, cx, cy, r, depth, rim_strength=0.9):
    """A round piece with a thickness of `depth` below it."""
    art.path(f"M{pt(cx - r, cy)}A{num(r)} {num(r)} 0 0 1 {pt(cx + r, cy)}V{num(cy + depth)}"
             f"A{num(r)} {num(r)} 0 0 1 {pt(cx - r, cy + depth)}Z", fill=side(art, clay, cx - r, cx + r))
    art.add("circle", cx=cx, cy=cy, r=r, fill=face(art, clay, cx - r, cy - r, cx + r, cy + r))
    art.add("circle", cx=cx, cy=cy, r=r - 1, fill="none", stroke_width=2,
            stroke=rim(art, cx - r, cy - r, cx + r, cy + r, rim_strength))


def soft_shadow(art, d, dx, dy, opacity=0.22, spread=6, steps=4):
    """A soft shadow of a shape cast onto what lies below it: widening strokes of fading ink."""
    art.open(transform=f"translate({pt(dx, dy)})")
    for i in range(steps, 0, -1):
        art.path(d, fill="none", stroke="#0b0720", stroke_opacity=opacity / steps,
                 stroke_width=spread * 2 * i / steps, stroke_linejoin="round")
    art.path(d, fill="#0b0720", fill_opacity=opacity)
    art.close()


# ---------------------------------------------------------------------------------------
# object-disk-drive: a hard drive lying on its back, lid off, platter and arm in view.


@piece(MINT, shadow=(128, 222, 88, 13))
def disk_drive(art):
    slab(art, MINT, 50, 30, 156, 172, 28, 16)
    specular(art, 92, 46, 40, 9, -8, 0.55)
    # Two screws at the top corners.
    for x in (72, 184):
        art.add("circle", cx=x, cy=52, r=6, fill="#0c6a52", fill_opacity=0.45)
        art.add("circle", cx=x, cy=51, r=4.5, fill=face(art, PEARL, x - 4, 47, x + 4, 55))
    # The well and the platter.
    pc, py = 128, 110
    art.add("circle", cx=pc, cy=py + 2, r=66, fill="#07513f", fill_opacity=0.5)
    art.add("circle", cx=pc, cy=py, r=62, fill=art.radial(pc, py, 62, [
        (0, WHITE), (0.55, "#eef3f8"), (0.85, "#cfd9e6"), (1, "#a9b7ca")], fx=pc - 14, fy=py - 18))
    for radius in (48, 34):
        art.add("circle", cx=pc, cy=py, r=radius, fill="none", stroke="#8ea0ba",
                stroke_opacity=0.35, stroke_width=1.5)
    art.path(ring_sector(pc, py, 60, 18, 200, 238), fill=WHITE, fill_opacity=0.7)
    art.path(ring_sector(pc, py, 60, 18, 20, 58), fill=WHITE, fill_opacity=0.45)
    art.add("circle", cx=pc, cy=py, r=62 - 1, fill="none", stroke="#7f8fab", stroke_opacity=0.35,
            stroke_width=2)
    # The spindle.
    art.add("circle", cx=pc, cy=py, r=16, fill=face(art, PEARL, pc - 16, py - 16, pc + 16, py + 16),
            stroke="#8a97b2", stroke_width=2)
    art.add("circle", cx=pc, cy=py, r=5.5, fill=face(art, GRAPHITE, pc - 5, py - 5, pc + 5, py + 5))
    # The arm, from its pivot at the lower right to the head over the platter.
    px, pyv, hx, hy = 172, 170, 78, 134
    ang = math.atan2(hy - pyv, hx - px)
    nx, ny = -math.sin(ang), math.cos(ang)
    arm = polygon([(px + nx * 11, pyv + ny * 11), (hx + nx * 5, hy + ny * 5),
                   (hx - nx * 5, hy - ny * 5), (px - nx * 11, pyv - ny * 11)])
    soft_shadow(art, arm, 3, 7, 0.28, 5)
    extrude(art, arm, 5, "#8c96b4", 3)
    art.path(arm, fill=face(art, PEARL, hx, hy - 10, px, pyv + 10), stroke_linejoin="round",
             stroke="#ffffff", stroke_width=2, stroke_opacity=0.6)
    art.open(transform=f"rotate({num(math.degrees(ang))} {pt(hx, hy)})")
    art.add("rect", x=hx - 7, y=hy - 8, width=14, height=16, rx=4,
            fill=face(art, GRAPHITE, hx - 7, hy - 8, hx + 7, hy + 8))
    art.close()
    art.add("circle", cx=px, cy=pyv + 4, r=17, fill="#5d6788")
    art.add("circle", cx=px, cy=pyv, r=17, fill=face(art, PEARL, px - 17, pyv - 17, px + 17, pyv + 17))
    art.add("circle", cx=px, cy=pyv, r=6.5, fill=face(art, GRAPHITE, px - 6, pyv - 6, px + 6, pyv + 6))
    # The activity light.
    art.glow(80, 182, 20, 12, "#9dffd9", 0.65, core=0.1)
    art.add("rect", x=68, y=178.5, width=24, height=7, rx=3.5, fill="#f2fff9")


# ---------------------------------------------------------------------------------------
# object-documents: three sheets of paper, the front one held by a clip.


def paper_path(x, y, w, h, r, fold):
    """A sheet with its top-right corner folded over."""
    return (f"M{pt(x + r, y)}H{num(x + w - fold)}L{pt(x + w, y + fold)}V{num(y + h - r)}"
            f"A{num(r)} {num(r)} 0 0 1 {pt(x + w - r, y + h)}H{num(x + r)}"
            f"A{num(r)} {num(r)} 0 0 1 {pt(x, y + h - r)}V{num(y + r)}"
            f"A{num(r)} {num(r)} 0 0 1 {pt(x + r, y)}Z")


@piece(MINT, shadow=(128, 222, 92, 13))
def documents(art):
    tint = Clay("#e2fff3", "#a8ecd2", "#62c7a2", "#4fae8c", "#2b7a5f", MINT.glow)
    cream = Clay("#ffffff", "#e7fbf2", "#bfe6d6", "#a8cfc0", "#6e9c8a", MINT.glow)
    x, y, w, h = 66, 44, 124, 162
    sheet = rounded_rect(x, y, w, h, 14)
    for angle, clay in ((-15, tint), (8, cream)):
        art.open(transform=f"rotate({angle} 128 132)")
        extrude(art, sheet, 4, side(art, clay, x, x + w), 2)
        art.path(sheet, fill=face(art, clay, x, y, x + w, y + h))
        art.path(sheet, fill="none", stroke=rim(art, x, y, x + w, y + h, 0.8), stroke_width=2)
        art.close()
    fx, fy = 60, 40
    front = paper_path(fx, fy, w, h, 14, 32)
    soft_shadow(art, front, 4, 7, 0.2, 7, 6)
    extrude(art, front, 4, side(art, PEARL, fx, fx + w), 2)
    art.path(front, fill=face(art, PEARL, fx, fy, fx + w, fy + h))
    art.path(front, fill="none", stroke=rim(art, fx, fy, fx + w, fy + h), stroke_width=2)
    # The folded corner.
    cx0, cy1 = fx + w - 32, fy + 32
    flap = f"M{pt(cx0, fy)}L{pt(fx + w, cy1)}H{num(cx0 + 8)}Q{pt(cx0, cy1)} {pt(cx0, cy1 - 8)}Z"
    soft_shadow(art, flap, -2, 4, 0.18, 4, 2)
    art.path(flap, fill=art.linear(cx0, cy1, fx + w - 10, fy + 10, [(0, WHITE), (1, "#c9d1e4")]))
    # Lines of text: a mint heading and grey lines.
    art.path(f"M{pt(fx + 22, fy + 42)}H{num(fx + 68)}", stroke=art.linear(fx + 22, 0, fx + 68, 0, [
        (0, "#3fd9a4"), (1, "#18a77d")]), stroke_width=9, stroke_linecap="round")
    grey = art.linear(0, fy + 60, 0, fy + h - 20, [(0, "#c2cadb"), (1, "#aab3c8")])
    for i, length in enumerate((80, 80, 62, 74, 44)):
        ly = fy + 66 + i * 19
        art.path(f"M{pt(fx + 22, ly)}H{num(fx + 22 + length)}", stroke=grey, stroke_width=6.5,
                 stroke_linecap="round")
    # A clip over the top edge.
    clip = "M82 50V26A10 10 0 0 1 102 26V60A6.5 6.5 0 0 1 89 60V33"
    art.path(clip, fill="none", stroke="#0b0720", stroke_opacity=0.18, stroke_width=7,
             stroke_linecap="round", stroke_linejoin="round", transform="translate(2 4)")
    art.path(clip, fill="none", stroke=art.linear(82, 16, 102, 68, [(0, "#b6ffe6"), (0.5, "#3fd9a4"),
                                                                   (1, "#129572")]),
             stroke_width=6, stroke_linecap="round", stroke_linejoin="round")
    specular(art, 96, 60, 30, 8, -10, 0.4)


# ---------------------------------------------------------------------------------------
# object-donut: a ring chart in perspective, its largest share drawn out toward the viewer.


@piece(MINT, shadow=(128, 204, 100, 16))
def donut(art):
    cx, cy, r_out, r_in, k, depth = 128, 112, 100, 46, 0.62, 22
    lavender = Clay("#ece6ff", "#ad9cff", "#6f58e8", "#6a56d0", "#372a8a", "#ad9cff")
    parts = [  # (from, to, clay, drawn out)
        (229, 345, SKY, False),
        (349, 41, lavender, False),
        (45, 91, PEARL, False),
        (95, 225, MINT, True),
    ]

    def piece(a0, a1, clay, offset):
        if a1 < a0:
            a1 += 360
        art.open(transform=f"translate({pt(*offset)})")
        fill = side(art, clay, cx - r_out, cx + r_out)
        # Outer wall on the near half, inner wall on the far half, then both ends.
        lo, hi = max(a0, 0), min(a1, 180)
        if lo < hi:
            art.path(wall(cx, cy, r_out, lo, hi, depth, k), fill=fill)
        for start, end in ((max(a0, 180), min(a1, 360)), (max(a0, 540), min(a1, 720))):
            if start < end:
                art.path(wall(cx, cy, r_in, start, end, depth, k), fill=fill)
        for a in (a0, a1):
            p = polar(cx, cy, r_out, a, k)
            q = polar(cx, cy, r_in, a, k)
            art.path(polygon([q, p, (p[0], p[1] + depth), (q[0], q[1] + depth)]),
                     fill=mix(clay.side_light, clay.side_dark, 0.3))
        top = ring_sector(cx, cy, r_out, r_in, a0, a1, k)
        art.path(top, fill=face(art, clay, cx - r_out, cy - r_out * k, cx + r_out, cy + r_out * k))
        art.path(arc_path(cx, cy, r_out - 1, a0 + 1, a1 - 1, k), fill="none", stroke_width=2,
                 stroke=rim(art, cx - r_out, cy - r_out * k, cx + r_out, cy + r_out * k))
        art.close()

    for a0, a1, clay, out in parts:
        if not out:
            piece(a0, a1, clay, (0, 0))
    for a0, a1, clay, out in parts:
        if out:
            mid = math.radians((a0 + a1) / 2)
            piece(a0, a1, clay, (12 * math.cos(mid), 12 * k * math.sin(mid) + 2))
    specular(art, 110, 62, 34, 7, -4, 0.5)


# ---------------------------------------------------------------------------------------
# object-app-stack: three app tiles stacked, the front one showing an app grid.


@piece(SKY, shadow=(130, 220, 96, 12))
def app_stack(art):
    deep = Clay("#a9c2ff", "#4d78ee", "#2341b8", "#2c48b4", "#141f66", "#5d86ff")
    size, r, depth = 112, 30, 12
    tiles = [(110, 30, deep), (84, 60, SKY), (58, 90, PEARL)]
    for i, (x, y, clay) in enumerate(tiles):
        if i:
            soft_shadow(art, rounded_rect(x, y, size, size + depth, r), 4, 8, 0.3, 8)
        slab(art, clay, x, y, size, size, r, depth)
    x, y, _ = tiles[-1]
    colours = [("#6fa2ff", "#2f5fe0"), ("#8ff0ff", "#28b2e6"), ("#8ff0ff", "#28b2e6"),
               ("#6fa2ff", "#2f5fe0")]
    cell, gap = 30, 10
    left = x + (size - 2 * cell - gap) / 2
    top = y + (size - 2 * cell - gap) / 2
    for i, (light, dark) in enumerate(colours):
        cx0 = left + (i % 2) * (cell + gap)
        cy0 = top + (i // 2) * (cell + gap)
        art.add("rect", x=cx0, y=cy0 + 2.5, width=cell, height=cell, rx=9, fill=dark, fill_opacity=0.35)
        art.add("rect", x=cx0, y=cy0, width=cell, height=cell, rx=9,
                fill=art.linear(cx0, cy0, cx0 + cell, cy0 + cell, [(0, light), (1, dark)]))
        art.add("rect", x=cx0 + 1, y=cy0 + 1, width=cell - 2, height=cell - 2, rx=8, fill="none",
                stroke=rim(art, cx0, cy0, cx0 + cell, cy0 + cell, 0.7), stroke_width=1.5)
    specular(art, 92, 104, 30, 8, -8, 0.55)


# ---------------------------------------------------------------------------------------
# object-power: a round power button set in a cream bezel.


@piece(AMBER, shadow=(128, 218, 96, 14))
def power(art):
    cx, cy = 128, 114
    cream = Clay("#fffaf1", "#f7e6cb", "#d9b98a", "#caa26c", "#835f33", AMBER.glow)
    disc(art, cream, cx, cy, 94, 18)
    art.add("circle", cx=cx, cy=cy + 2, r=76, fill=art.radial(cx, cy + 2, 79, [
        (0, "#5a2606", 0.55), (0.85, "#5a2606", 0.5), (1, "#5a2606", 0.2)]))
    disc(art, AMBER, cx, cy - 4, 69, 10, 0.95)
    specular(art, 98, 70, 34, 12, -30, 0.6)
    # The symbol, pressed into the button and lit from within.
    art.glow(cx, cy - 4, 56, 56, "#fff3d6", 0.35)
    gap = 28
    sym = arc_path(cx, cy - 2, 34, 270 + gap, 270 - gap + 360) + f"M{pt(cx, cy - 50)}V{num(cy - 8)}"
    art.path(sym, fill="none", stroke="#8a3a08", stroke_opacity=0.35, stroke_width=14,
             stroke_linecap="round", transform="translate(0 3)")
    art.path(sym, fill="none", stroke=art.linear(0, cy - 50, 0, cy + 34, [(0, WHITE), (1, "#fff0d2")]),
             stroke_width=13, stroke_linecap="round")


# ---------------------------------------------------------------------------------------
# object-gauge: a speed dial with the needle well up.


@piece(AMBER, shadow=(128, 218, 94, 14))
def gauge(art):
    cx, cy = 128, 118
    art.open(transform=f"translate({pt(cx, cy)}) scale(0.94) translate({pt(-cx, -cy)})")
    disc(art, AMBER, cx, cy, 100, 16)
    warm = Clay("#fffdf9", "#f8f1e8", "#e6d8c6", "#cdb89c", "#8a7355", AMBER.glow)
    art.add("circle", cx=cx, cy=cy, r=84, fill=face(art, warm, cx - 84, cy - 84, cx + 84, cy + 84))
    art.add("circle", cx=cx, cy=cy, r=84, fill=art.radial(cx, cy + 18, 104, [
        (0, "#7a3a0a", 0), (0.75, "#7a3a0a", 0), (1, "#7a3a0a", 0.3)]))
    art.add("circle", cx=cx, cy=cy, r=84.5, fill="none", stroke="#9c4a12", stroke_opacity=0.35,
            stroke_width=1.5)
    art.path(arc_path(cx, cy, 62, 150, 390), fill="none", stroke="#eadfce", stroke_width=16,
             stroke_linecap="round")
    art.path(arc_path(cx, cy, 62, 150, 318), fill="none", stroke_width=16, stroke_linecap="round",
             stroke=art.linear(cx - 62, 0, cx + 62, 0, [(0, "#ffd585"), (0.55, "#ffa24a"), (1, "#ff6a3a")]))
    for a in range(150, 391, 30):
        x0, y0 = polar(cx, cy, 40, a)
        x1, y1 = polar(cx, cy, 46, a)
        art.path(f"M{pt(x0, y0)}L{pt(x1, y1)}", stroke="#b9a58a", stroke_width=4, stroke_linecap="round")
    # The needle and its hub.
    a = math.radians(318)
    tip = (cx + 58 * math.cos(a), cy + 58 * math.sin(a))
    nx, ny = -math.sin(a), math.cos(a)
    needle = polygon([(cx + nx * 8, cy + ny * 8), tip, (cx - nx * 8, cy - ny * 8)])
    art.path(needle, fill="#5a2606", fill_opacity=0.2, transform="translate(3 5)")
    art.path(needle, fill=art.linear(cx, cy, tip[0], tip[1], [(0, "#e8452c"), (1, "#ff8a5e")]),
             stroke="#e8452c", stroke_width=3, stroke_linejoin="round")
    art.add("circle", cx=cx + 2, cy=cy + 4, r=15, fill="#5a2606", fill_opacity=0.2)
    art.add("circle", cx=cx, cy=cy, r=15, fill=face(art, GRAPHITE, cx - 15, cy - 15, cx + 15, cy + 15))
    art.add("circle", cx=cx - 4, cy=cy - 5, r=4, fill=WHITE, fill_opacity=0.45)
    specular(art, 84, 44, 30, 9, -32, 0.6)
    art.close()


# ---------------------------------------------------------------------------------------
# object-shield: a shield with a raised rim and a check mark; object-shield-attention and
# object-shield-danger: the same shield with an exclamation mark in the state's colour, for
# a room that has found something.


def shield_path(s=1.0, cx=128.0, cy=118.0):
    points = ("M128 26C150 40 178 48 202 50Q210 51 210 59L210 112C210 162 178 196 128 216"
              "C78 196 46 162 46 112L46 59Q46 51 54 50C78 48 106 40 128 26Z")
    if s == 1.0:
        return points
    import re

    def scale(match):
        x, y = float(match.group(1)), float(match.group(2))
        return f"{num(cx + (x - cx) * s)} {num(cy + (y - cy) * s)}"

    return re.sub(r"(-?\d+(?:\.\d+)?) (-?\d+(?:\.\d+)?)", scale, points)


def shield_body(art):
    outline = shield_path()
    extrude(art, outline, 14, side(art, VIOLET, 46, 210), 7)
    art.path(outline, fill=face(art, VIOLET, 46, 26, 210, 216))
    art.path(outline, fill="none", stroke=rim(art, 46, 26, 210, 216), stroke_width=2.5)
    inner = shield_path(0.78, 128, 114)
    art.path(inner, fill=art.linear(80, 60, 176, 190, [(0, "#4a33c8"), (0.55, "#7a63ff"), (1, "#b7a8ff")]))
    art.path(inner, fill="none", stroke=art.linear(80, 60, 176, 190, [(0, "#2c2085", 0.5), (0.5, "#2c2085", 0),
                                                                       (1, WHITE, 0.55)]), stroke_width=2.5)
    half = ("M128 26C106 40 78 48 54 50Q46 51 46 59L46 112C46 162 78 196 128 216Z")
    art.path(half, fill=art.linear(46, 40, 128, 150, [(0, WHITE, 0.3), (1, WHITE, 0.02)]))
    art.glow(128, 116, 60, 50, "#e9e4ff", 0.3)


@piece(VIOLET, shadow=(128, 228, 70, 11))
def shield(art):
    shield_body(art)
    check = "M94 116L118 140L164 90"
    art.path(check, fill="none", stroke="#1d1470", stroke_opacity=0.35, stroke_width=19,
             stroke_linecap="round", stroke_linejoin="round", transform="translate(0 5)")
    art.path(check, fill="none", stroke=art.linear(0, 90, 0, 140, [(0, WHITE), (1, "#e9f8ff")]),
             stroke_width=18, stroke_linecap="round", stroke_linejoin="round")
    specular(art, 82, 62, 26, 9, -30, 0.6)


def shield_with_exclamation(art, light, colour):
    """The shield with an exclamation mark shaded from `light` to the state's `colour`."""
    shield_body(art)
    bar = "M128 76L128 122"
    art.path(bar, fill="none", stroke="#1d1470", stroke_opacity=0.35, stroke_width=21,
             stroke_linecap="round", transform="translate(0 5)")
    art.add("circle", cx=128, cy=153, r=11, fill="#1d1470", fill_opacity=0.35)
    tone = art.linear(0, 66, 0, 160, [(0, light), (1, colour)])
    art.path(bar, fill="none", stroke=tone, stroke_width=20, stroke_linecap="round")
    art.add("circle", cx=128, cy=148, r=11, fill=tone)
    specular(art, 82, 62, 26, 9, -30, 0.6)


@piece(VIOLET, shadow=(128, 228, 70, 11))
def shield_attention(art):
    shield_with_exclamation(art, "#fff3d9", "#f4c66a")


@piece(VIOLET, shadow=(128, 228, 70, 11))
def shield_danger(art):
    shield_with_exclamation(art, "#ffe3e3", "#ff8a8a")


# ---------------------------------------------------------------------------------------
# object-chip: a processor with a pulse across its die.


@piece(PERIWINKLE, shadow=(128, 216, 100, 13))
def chip(art):
    art.open(transform="translate(128 122) scale(1.08) translate(-128 -122)")
    x, y, w, depth = 70, 60, 116, 14
    metal = Clay("#f7f9ff", "#cfd6e8", "#939db9", "#9aa3bf", "#566080", PEARL.glow)
    pins = (96, 128, 160)
    # The pins lie on the table, `depth` below the top face: those at the back and the sides
    # come first and the body hides their inner ends; those at the front come out from under
    # its side.
    for p in pins:
        slab(art, metal, p - 7, y + depth - 26, 14, 30, 5, 5, 0.8)
    for p in pins:
        py = p - 128 + y + w / 2 + depth
        slab(art, metal, x - 22, py - 7, 30, 14, 5, 5, 0.8)
        slab(art, metal, x + w - 8, py - 7, 30, 14, 5, 5, 0.8)
    slab(art, PERIWINKLE, x, y, w, w, 24, depth)
    for p in pins:
        top = y + w + depth - 10
        art.add("rect", x=p - 7, y=top, width=14, height=30, rx=5, fill=side(art, metal, p - 7, p + 7))
        art.add("rect", x=p - 7, y=top, width=14, height=25, rx=5,
                fill=face(art, metal, p - 7, top, p + 7, top + 25))
    specular(art, 96, 72, 30, 8, -10, 0.55)
    art.add("circle", cx=x + 14, cy=y + 14, r=4, fill="#4d63b3", fill_opacity=0.55)
    # The die: dark glass with a pulse running across it.
    dx, dy, dw = 96, 86, 64
    art.add("rect", x=dx, y=dy + 2, width=dw, height=dw, rx=14, fill=WHITE, fill_opacity=0.5)
    art.add("rect", x=dx, y=dy, width=dw, height=dw, rx=14,
            fill=art.linear(dx, dy, dx + dw, dy + dw, [(0, "#3a4a8e"), (1, "#141a3a")]))
    art.glow(128, 118, 36, 24, "#6fe3ff", 0.45)
    art.path("M104 118H114L121 102L132 134L139 112L144 118H152", fill="none", stroke="#b8f6ff",
             stroke_width=5.5, stroke_linecap="round", stroke_linejoin="round")
    art.path(f"M{pt(dx + 10, dy + 6)}H{num(dx + dw - 10)}", stroke=WHITE, stroke_opacity=0.25,
             stroke_width=3, stroke_linecap="round")
    art.close()


# ---------------------------------------------------------------------------------------
# object-calendar: a desk calendar with one day done.


@piece(ORCHID, shadow=(128, 222, 92, 13))
def calendar(art):
    x, y, w, h, r = 52, 50, 152, 154, 28
    slab(art, PEARL, x, y, w, h, r, 14)
    head = (f"M{pt(x, y + 50)}V{num(y + r)}A{r} {r} 0 0 1 {pt(x + r, y)}H{num(x + w - r)}"
            f"A{r} {r} 0 0 1 {pt(x + w, y + r)}V{num(y + 50)}Z")
    art.path(head, fill=face(art, ORCHID, x, y, x + w, y + 60))
    art.path(head, fill="none", stroke=rim(art, x, y, x + w, y + 60, 0.8), stroke_width=2)
    art.add("rect", x=x, y=y + 50, width=w, height=3, fill="#6a2fb0", fill_opacity=0.18)
    specular(art, 92, 66, 32, 8, -8, 0.5)
    # Two rings through the top.
    for rx in (96, 160):
        art.add("ellipse", cx=rx, cy=y + 18, rx=8, ry=5.5, fill="#4a1f86", fill_opacity=0.6)
        art.add("rect", x=rx - 6, y=y - 18, width=12, height=38, rx=6,
                fill=art.linear(rx - 6, 0, rx + 6, 0, [(0, WHITE), (0.5, "#dfe3f0"), (1, "#9aa3bf")]))
    # Days.
    cell_w, cell_h, gap_x, gap_y = 24, 18, 8, 8
    left = x + (w - 4 * cell_w - 3 * gap_x) / 2
    top = y + 70
    grey = art.linear(left, top, left + 4 * cell_w + 3 * gap_x, top + 3 * cell_h + 2 * gap_y,
                      [(0, "#e4dff6"), (1, "#c4bde0")])
    for row in range(3):
        for col in range(4):
            cx0 = left + col * (cell_w + gap_x)
            cy0 = top + row * (cell_h + gap_y)
            if (row, col) == (1, 2):
                art.add("rect", x=cx0 - 3, y=cy0 - 3, width=cell_w + 6, height=cell_h + 6, rx=8,
                        fill=face(art, ORCHID, cx0, cy0, cx0 + cell_w, cy0 + cell_h))
                art.path(f"M{pt(cx0 + 7, cy0 + 9.5)}L{pt(cx0 + 11, cy0 + 13.5)}L{pt(cx0 + 18, cy0 + 5)}",
                         fill="none", stroke=WHITE, stroke_width=3.5, stroke_linecap="round",
                         stroke_linejoin="round")
            else:
                art.add("rect", x=cx0, y=cy0, width=cell_w, height=cell_h, rx=5, fill=grey)


DRAWINGS = {
    "hero-bubble": hero_bubble,
    "object-disk-drive": disk_drive,
    "object-documents": documents,
    "object-donut": donut,
    "object-app-stack": app_stack,
    "object-power": power,
    "object-gauge": gauge,
    "object-shield": shield,
    "object-shield-attention": shield_attention,
    "object-shield-danger": shield_danger,
    "object-chip": chip,
    "object-calendar": calendar,
}
