"""The "icon-" pictograms: white line drawings on a 64 unit canvas.

One stroke weight (`STROKE`) with round caps and joins, corners rounded alike, a translucent
white tone inside closed shapes and, only where a state is meant, one accent colour of the
palette's state colours. The drawings keep about 6 units clear of the edges.
"""

from svgkit import Art, num, polygon, pt, rounded_rect

SIZE = 64
STROKE = 4.5

GOOD = "#6fe3b4"
ATTENTION = "#f4c66a"
DANGER = "#ff8a8a"


class Icon(Art):
    def __init__(self):
        super().__init__(SIZE)
        self.ink = self.linear(0, 6, 0, 58, [(0, "#ffffff"), (1, "#e6e4f5")])
        self.tone = self.linear(0, 6, 0, 58, [(0, "#ffffff", 0.36), (1, "#ffffff", 0.16)])

    def line(self, d, width=STROKE, color=None):
        self.path(d, fill="none", stroke=color or self.ink, stroke_width=width,
                  stroke_linecap="round", stroke_linejoin="round")

    def shape(self, d, fill=None):
        """A closed shape: the tone inside, the ink around."""
        self.path(d, fill=fill or self.tone, stroke=self.ink, stroke_width=STROKE,
                  stroke_linejoin="round")

    def fill(self, d, color=None):
        self.path(d, fill=color or self.ink)

    def accent(self, color, opacity_top=1.0, opacity_bottom=1.0):
        return self.linear(0, 6, 0, 58, [(0, color, opacity_top), (1, color, opacity_bottom)])


def disk():
    art = Icon()
    art.shape(rounded_rect(7, 16, 50, 32, 8))
    art.line("M7 36H57")
    art.add("circle", cx=47, cy=42, r=2.75, fill=art.accent(GOOD))
    return art


def memory():
    art = Icon()
    art.shape(rounded_rect(6, 17, 52, 25, 5))
    for x in (13, 27, 41):
        art.fill(rounded_rect(x, 23.5, 10, 12, 2))
    art.line("M14 42V49M23 42V49M41 42V49M50 42V49", width=4)
    return art


def battery(level, color):
    art = Icon()
    art.shape(rounded_rect(5, 18, 47, 28, 8))
    art.fill(rounded_rect(54, 26, 5.5, 12, 2.75))
    art.fill(rounded_rect(10.5, 23.5, 36 * level, 17, 4), art.accent(color, 1, 0.82))
    return art


def cpu():
    art = Icon()
    for p in (22, 32, 42):
        art.line(f"M{p} 7V14M{p} 50V57M7 {p}H14M50 {p}H57", width=4)
    art.shape(rounded_rect(14, 14, 36, 36, 8))
    art.fill(rounded_rect(24, 24, 16, 16, 3.5))
    return art


def network():
    art = Icon()
    cx, cy = 32, 49
    art.path(f"M{cx} {cy}L{pt(cx - 23.5, cy - 23.5)}A33.2 33.2 0 0 1 {pt(cx + 23.5, cy - 23.5)}Z",
             fill=art.tone)
    for r in (11.5, 22.5, 33.2):
        art.line(arc(cx, cy, r, 225, 315))
    art.add("circle", cx=cx, cy=cy, r=4.5, fill=art.ink)
    return art


SHIELD = ("M32 7C38 10.5 44.5 12.5 50.5 13.2Q53 13.5 53 16V30C53 43 44.5 51.5 32 57"
          "C19.5 51.5 11 43 11 30V16Q11 13.5 13.5 13.2C19.5 12.5 26 10.5 32 7Z")


def shield():
    art = Icon()
    art.shape(SHIELD, art.accent(GOOD, 0.92, 0.7))
    art.line("M22.5 32L29.5 39L41.5 25.5")
    return art


def shield_alert():
    art = Icon()
    art.shape(SHIELD, art.accent(DANGER, 0.95, 0.72))
    art.line("M32 20V33")
    art.add("circle", cx=32, cy=42, r=3, fill=art.ink)
    return art


def broom():
    art = Icon()
    art.open(transform="translate(1.5 -0.5) rotate(40 32 32)")
    art.line("M32 4V25")
    art.shape(polygon([(24, 33), (40, 33), (47.5, 52), (43.5, 57.5), (39.5, 53), (35.5, 57.5),
                       (31.5, 53), (27.5, 57.5), (23.5, 53), (19.5, 57.5), (16.5, 52)]))
    art.fill(rounded_rect(22.5, 24, 19, 10, 3.5))
    art.line("M28.5 40L27.5 46M35.5 40L36.5 46", width=3.5)
    art.close()
    sparkle(art, 14, 16, 7.5)
    art.add("circle", cx=24, cy=7.5, r=2.5, fill=art.ink)
    return art


def sparkle(art, cx, cy, r):
    """A four-pointed glint."""
    k = r * 0.28
    art.fill(f"M{pt(cx, cy - r)}Q{pt(cx + k, cy - k)} {pt(cx + r, cy)}Q{pt(cx + k, cy + k)} {pt(cx, cy + r)}"
             f"Q{pt(cx - k, cy + k)} {pt(cx - r, cy)}Q{pt(cx - k, cy - k)} {pt(cx, cy - r)}Z")


def bulb():
    art = Icon()
    art.shape("M24.5 44C24.5 38.5 14.5 35 14.5 24.5A17.5 17.5 0 0 1 49.5 24.5C49.5 35 39.5 38.5 39.5 44Z",
              art.accent(ATTENTION, 1, 0.88))
    art.line(arc(32, 24.5, 10, 200, 250), width=3.5)
    art.line("M25 50.5H39M28 56.5H36")
    return art


def cache():
    art = Icon()
    art.shape("M12 14.5V49.5A20 7 0 0 0 52 49.5V14.5")
    art.path("M12 14.5A20 7 0 0 1 52 14.5A20 7 0 0 1 12 14.5Z", fill=art.tone, stroke=art.ink,
             stroke_width=STROKE)
    art.line("M12 26.5A20 7 0 0 0 52 26.5M12 38A20 7 0 0 0 52 38")
    return art


def log():
    art = Icon()
    art.shape("M19 7H38L51 20V52Q51 57 46 57H19Q14 57 14 52V12Q14 7 19 7Z")
    art.line("M37 8V16Q37 21 42 21H50")
    art.line("M22 31H42M22 39.5H42M22 48H33")
    return art


def hammer():
    art = Icon()
    art.open(transform="rotate(-45 32 32) translate(0 3)")
    art.line("M32 26V58", width=7.5)
    art.shape("M14 9H37C45 9 51.5 13.5 54 22C48.5 19 43.5 18 38 19.5V23H26V20.5H14Q11.5 20.5 11.5 18V11.5"
              "Q11.5 9 14 9Z")
    art.close()
    return art


def archive():
    art = Icon()
    art.shape("M13 25V49Q13 54 18 54H46Q51 54 51 49V25")
    art.shape(rounded_rect(9, 12, 46, 13, 4))
    art.line("M26 35H38")
    return art


def trash():
    art = Icon()
    art.shape("M15 17L18 51Q18.5 56 23.5 56H40.5Q45.5 56 46 51L49 17")
    art.line("M10 17H54")
    art.line("M25 16V12.5Q25 8.5 29 8.5H35Q39 8.5 39 12.5V16")
    art.line("M27 27V46M37 27V46", width=4)
    return art


def mail():
    art = Icon()
    art.shape(rounded_rect(7, 14, 50, 36, 7))
    art.line("M10 19L32 35.5L54 19")
    return art


def globe():
    art = Icon()
    art.add("circle", cx=32, cy=32, r=24, fill=art.tone, stroke=art.ink, stroke_width=STROKE)
    art.add("ellipse", cx=32, cy=32, rx=10, ry=24, fill="none", stroke=art.ink, stroke_width=4)
    art.line("M8.5 32H55.5M12 20H52M12 44H52", width=4)
    return art


def phone():
    art = Icon()
    art.shape(rounded_rect(17, 6, 30, 52, 8))
    art.line("M28.5 12.5H35.5", width=3.5)
    art.line("M28 51H36", width=3.5)
    return art


def media():
    art = Icon()
    art.shape(rounded_rect(7, 12, 50, 40, 8))
    art.path("M27 24.5V39.5L40 32Z", fill=art.ink, stroke=art.ink, stroke_width=3,
             stroke_linejoin="round")
    return art


def terminal():
    art = Icon()
    art.shape(rounded_rect(7, 11, 50, 42, 8))
    art.line("M17 25L25 32L17 39")
    art.line("M30 40H42")
    return art


def startup():
    art = Icon()
    art.open(transform="translate(0.5 -0.5) rotate(45 32 32) scale(0.94) translate(2 2)")
    art.path("M25.5 50Q32 67 38.5 50Z", fill=art.accent(ATTENTION, 1, 0.85))
    art.fill("M20.5 30C14.5 33 11 38.5 11 45.5V50.5L20.5 44.5Z")
    art.fill("M43.5 30C49.5 33 53 38.5 53 45.5V50.5L43.5 44.5Z")
    art.shape("M32 5C41 11 44 21 44 31V43Q44 46 41 46H23Q20 46 20 43V31C20 21 23 11 32 5Z")
    art.add("circle", cx=32, cy=25, r=5.5, fill=art.ink)
    art.close()
    return art


def malware():
    art = Icon()
    art.line("M19 31L9.5 27M18.5 39H8.5M20 46.5L11.5 52M45 31L54.5 27M45.5 39H55.5M44 46.5L52.5 52", width=4)
    art.line("M27.5 12L23.5 7M36.5 12L40.5 7", width=4)
    art.path("M32 22C24.5 22 19 28.5 19 38C19 48 25 55 32 55C39 55 45 48 45 38C45 28.5 39.5 22 32 22Z",
             fill=art.accent(DANGER, 0.95, 0.72), stroke=art.ink, stroke_width=STROKE)
    art.path("M24.5 21.5A7.5 7.5 0 0 1 39.5 21.5Z", fill=art.ink, stroke=art.ink, stroke_width=STROKE,
             stroke_linejoin="round")
    art.line("M32 28V50", width=3.5)
    return art


def magnifier():
    art = Icon()
    art.line("M39.5 39.5L53 53", width=7)
    art.add("circle", cx=27, cy=27, r=16.5, fill=art.tone, stroke=art.ink, stroke_width=STROKE)
    art.line(arc(27, 27, 9.5, 195, 255), width=3.5)
    return art


def arc(cx, cy, r, a0, a1):
    from svgkit import arc_path
    return arc_path(cx, cy, r, a0, a1)


DRAWINGS = {
    "icon-disk": disk,
    "icon-memory": memory,
    "icon-battery-full": lambda: battery(1.0, GOOD),
    "icon-battery-mid": lambda: battery(0.55, ATTENTION),
    "icon-battery-low": lambda: battery(0.2, DANGER),
    "icon-cpu": cpu,
    "icon-network": network,
    "icon-shield": shield,
    "icon-shield-alert": shield_alert,
    "icon-broom": broom,
    "icon-bulb": bulb,
    "icon-cache": cache,
    "icon-log": log,
    "icon-hammer": hammer,
    "icon-archive": archive,
    "icon-trash": trash,
    "icon-mail": mail,
    "icon-globe": globe,
    "icon-phone": phone,
    "icon-media": media,
    "icon-terminal": terminal,
    "icon-startup": startup,
    "icon-malware": malware,
    "icon-magnifier": magnifier,
}
