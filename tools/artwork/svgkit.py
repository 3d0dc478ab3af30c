"""A small writer for the artwork's SVG files.

Only what Qt's SVG module renders (SVG Tiny 1.2) is produced: paths, basic shapes, linear
and radial gradients, fill and stroke opacity, groups and transforms. Soft shadows and glows
are radial gradients that fade to transparent.
"""

import math


def num(value):
    """A number with at most two decimals and no trailing zeros."""
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def pt(x, y):
    return f"{num(x)} {num(y)}"


def mix(a, b, t):
    """Mixes two "#rrggbb" colours: t = 0 gives a, t = 1 gives b."""
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(ca, cb))


def attributes(attrs):
    parts = []
    for key, value in attrs.items():
        if value is None:
            continue
        name = key.rstrip("_").replace("_", "-")
        parts.append(f'{name}="{num(value) if isinstance(value, (int, float)) else value}"')
    return (" " + " ".join(parts)) if parts else ""


class Art:
    """One SVG document: gradients in <defs>, shapes in drawing order."""

    def __init__(self, size):
        self.size = size
        self.defs = []
        self.body = []
        self._depth = 0
        self._gradients = {}

    def _define(self, tag, head, stops):
        """Adds a gradient once; an identical one already defined is shared."""
        body = "\n".join(["  " + s for s in self._stops(stops)] + [f"</{tag}>"])
        key = head + body
        if key not in self._gradients:
            gid = f"g{len(self._gradients) + 1}"
            self._gradients[key] = gid
            self.defs.append(f'<{tag} id="{gid}" {head}>\n{body}')
        return f"url(#{self._gradients[key]})"

    @staticmethod
    def _stops(stops):
        lines = []
        for stop in stops:
            offset, color = stop[0], stop[1]
            opacity = stop[2] if len(stop) > 2 else 1
            extra = f' stop-opacity="{num(opacity)}"' if opacity != 1 else ""
            lines.append(f'<stop offset="{num(offset)}" stop-color="{color}"{extra}/>')
        return lines

    def linear(self, x1, y1, x2, y2, stops):
        """A linear gradient in the document's coordinates; returns its url()."""
        head = (f'gradientUnits="userSpaceOnUse" '
                f'x1="{num(x1)}" y1="{num(y1)}" x2="{num(x2)}" y2="{num(y2)}"')
        return self._define("linearGradient", head, stops)

    def radial(self, cx, cy, r, stops, fx=None, fy=None, transform=None):
        """A radial gradient in the document's coordinates; returns its url()."""
        focal = ""
        if fx is not None:
            focal = f' fx="{num(fx)}" fy="{num(fy)}"'
        extra = f' gradientTransform="{transform}"' if transform else ""
        head = (f'gradientUnits="userSpaceOnUse" '
                f'cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}"{focal}{extra}')
        return self._define("radialGradient", head, stops)

    def add(self, tag, **attrs):
        self.body.append("  " * (self._depth + 1) + f"<{tag}{attributes(attrs)}/>")

    def path(self, d, **attrs):
        self.add("path", d=d, **attrs)

    def open(self, **attrs):
        self.body.append("  " * (self._depth + 1) + f"<g{attributes(attrs)}>")
        self._depth += 1

    def close(self):
        self._depth -= 1
        self.body.append("  " * (self._depth + 1) + "</g>")

    # Soft light and shade, all radial gradients fading to nothing.

    def glow(self, cx, cy, rx, ry, color, opacity, core=0.0):
        """An elliptical glow: `color` at `opacity` in the middle, fading out at the rim.
        `core` keeps the full opacity out to that fraction of the radius."""
        fill = self.radial(0, 0, 1, [(0, color, opacity), (core, color, opacity),
                                     (core + (1 - core) * 0.45, color, opacity * 0.45),
                                     (1, color, 0)],
                           transform=f"translate({pt(cx, cy)}) scale({num(rx)} {num(ry)})")
        self.add("ellipse", cx=cx, cy=cy, rx=rx, ry=ry, fill=fill)

    def shadow(self, cx, cy, rx, ry, opacity=0.42):
        """A contact shadow under an object."""
        self.glow(cx, cy, rx, ry, "#05030f", opacity, core=0.25)

    def render(self):
        size = self.size
        head = (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
                f'width="{size}" height="{size}" viewBox="0 0 {size} {size}">')
        lines = [head]
        if self.defs:
            lines.append("<defs>")
            lines.extend(self.defs)
            lines.append("</defs>")
        lines.extend(self.body)
        lines.append("</svg>")
        return "\n".join(lines) + "\n"


# Path helpers.

def rounded_rect(x, y, w, h, r):
    """A rounded rectangle as a path (for shapes that are transformed or combined)."""
    r = min(r, w / 2, h / 2)
    return (f"M{pt(x + r, y)}H{num(x + w - r)}A{num(r)} {num(r)} 0 0 1 {pt(x + w, y + r)}"
            f"V{num(y + h - r)}A{num(r)} {num(r)} 0 0 1 {pt(x + w - r, y + h)}"
            f"H{num(x + r)}A{num(r)} {num(r)} 0 0 1 {pt(x, y + h - r)}"
            f"V{num(y + r)}A{num(r)} {num(r)} 0 0 1 {pt(x + r, y)}Z")


def polar(cx, cy, r, degrees, squash=1.0):
    a = math.radians(degrees)
    return cx + r * math.cos(a), cy + r * squash * math.sin(a)


def arc_path(cx, cy, r, a0, a1, squash=1.0):
    """An open arc from angle a0 to a1 (degrees, clockwise on screen)."""
    x0, y0 = polar(cx, cy, r, a0, squash)
    x1, y1 = polar(cx, cy, r, a1, squash)
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return f"M{pt(x0, y0)}A{num(r)} {num(r * squash)} 0 {large} 1 {pt(x1, y1)}"


def ring_sector(cx, cy, r_out, r_in, a0, a1, squash=1.0):
    """The part of a ring between two angles (degrees, clockwise on screen)."""
    large = 1 if (a1 - a0) % 360 > 180 else 0
    p0 = polar(cx, cy, r_out, a0, squash)
    p1 = polar(cx, cy, r_out, a1, squash)
    q1 = polar(cx, cy, r_in, a1, squash)
    q0 = polar(cx, cy, r_in, a0, squash)
    return (f"M{pt(*p0)}A{num(r_out)} {num(r_out * squash)} 0 {large} 1 {pt(*p1)}"
            f"L{pt(*q1)}A{num(r_in)} {num(r_in * squash)} 0 {large} 0 {pt(*q0)}Z")


def wall(cx, cy, r, a0, a1, depth, squash):
    """The side wall below an elliptical arc, from angle a0 to a1, `depth` deep."""
    large = 1 if (a1 - a0) % 360 > 180 else 0
    p0 = polar(cx, cy, r, a0, squash)
    p1 = polar(cx, cy, r, a1, squash)
    return (f"M{pt(*p0)}A{num(r)} {num(r * squash)} 0 {large} 1 {pt(*p1)}"
            f"L{pt(p1[0], p1[1] + depth)}"
            f"A{num(r)} {num(r * squash)} 0 {large} 0 {pt(p0[0], p0[1] + depth)}Z")


def polygon(points):
    return "M" + "L".join(pt(x, y) for x, y in points) + "Z"
