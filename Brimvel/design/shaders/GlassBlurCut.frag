#version 440

// The glass blur laid under a surface: the blurred backdrop at the surface's place in it,
// cut to the surface's rounded rectangle.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 area;    // the surface in the source, in texture coordinates: x, y, width, height
    vec2 pixels;  // the surface's size in device pixels
    float radius; // its corner radius in device pixels
};

layout(binding = 1) uniform sampler2D source;

// Distance from a point (relative to the centre) to a rounded rectangle of half size
// `halfSize` and corner radius `r`: negative inside.
float roundedDistance(vec2 p, vec2 halfSize, float r)
{
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main()
{
    vec2 halfSize = 0.5 * pixels;
    float r = min(radius, min(halfSize.x, halfSize.y));
    float inside = clamp(0.5 - roundedDistance(qt_TexCoord0 * pixels - halfSize, halfSize, r), 0.0, 1.0);
    fragColor = texture(source, area.xy + qt_TexCoord0 * area.zw) * (inside * qt_Opacity);
}
