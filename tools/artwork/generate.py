#!/usr/bin/env python3
"""Writes Brimvel's artwork: resources/artwork/<name>.svg.

    python3 tools/artwork/generate.py [output folder]

The "object-" pieces are soft clay objects on a 256 unit canvas, lit from the top left:
a contact shadow, a faint glow of their colour, a body with a visible thickness, a light rim
and a specular highlight. The "icon-" pictograms are white line drawings on a 64 unit canvas
with one stroke weight, a translucent inner tone and, where a state is meant, one accent
colour of the palette. "hero-bubble" is a glass bubble.
"""

import os
import sys

from svgkit import Art
import objects
import icons


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "artwork")
    os.makedirs(out, exist_ok=True)
    drawings = {}
    drawings.update(objects.DRAWINGS)
    drawings.update(icons.DRAWINGS)
    for name, draw in drawings.items():
        art = draw()
        assert isinstance(art, Art)
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as file:
            file.write(art.render())
    print(f"wrote {len(drawings)} images to {os.path.normpath(out)}")


if __name__ == "__main__":
    main()
