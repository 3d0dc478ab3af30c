.pragma library

// SVG path of a rounded rectangle; the radius is capped at half the shorter side, so a
// radius of half the height gives a capsule.
function roundedRect(x, y, w, h, r) {
    const radius = Math.max(0, Math.min(r, w / 2, h / 2))
    if (w <= 0 || h <= 0)
        return ""
    if (radius <= 0)
        return `M ${x} ${y} H ${x + w} V ${y + h} H ${x} Z`
    return `M ${x + radius} ${y} H ${x + w - radius} A ${radius} ${radius} 0 0 1 ${x + w} ${y + radius} `
         + `V ${y + h - radius} A ${radius} ${radius} 0 0 1 ${x + w - radius} ${y + h} `
         + `H ${x + radius} A ${radius} ${radius} 0 0 1 ${x} ${y + h - radius} `
         + `V ${y + radius} A ${radius} ${radius} 0 0 1 ${x + radius} ${y} Z`
}

// A ring one line wide just inside a rounded rectangle (fill it with the odd-even rule).
function innerRing(w, h, r, inset, lineWidth) {
    return roundedRect(inset, inset, w - 2 * inset, h - 2 * inset, r - inset) + " "
         + roundedRect(inset + lineWidth, inset + lineWidth, w - 2 * (inset + lineWidth),
                       h - 2 * (inset + lineWidth), r - inset - lineWidth)
}
