#version 440

// One pass of the glass blur: a Gaussian along one axis of the taken backdrop, texel
// for texel (the target has the source's size, so every fragment sits on a texel's
// centre).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texel;  // one texel along the pass, in texture coordinates
    float sigma; // standard deviation, in texels
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    // Neighbouring taps are paired into one filtered fetch between them, weighted by
    // the pair's sum; the edge texels repeat beyond the texture's edges. The pairs out to
    // the blur's reach (31 texels at most) are counted before the loop, so that its count
    // is not known when the shader is compiled and it stays a loop: unrolled for the most
    // pairs there could be, its 32 fetches take software OpenGL seconds to turn into
    // machine code wherever no shader cache answers, a loop a quarter of that, and a loop
    // draws a blur of the glass's width (about 8 pairs) as fast.
    float s = max(sigma, 0.5);
    int reach = int(ceil(3.0 * s));
    float spread = 2.0 * s * s;
    vec4 sum = texture(source, qt_TexCoord0);
    float total = 1.0;
    int pairs = (min(reach, 31) + 1) / 2;
    for (int pair = 0; pair < pairs; ++pair) {
        int k = 2 * pair + 1;
        float a = exp(-float(k * k) / spread);
        float b = exp(-float((k + 1) * (k + 1)) / spread);
        float weight = a + b;
        float offset = (float(k) * a + float(k + 1) * b) / weight;
        sum += weight * (texture(source, qt_TexCoord0 + offset * texel)
                         + texture(source, qt_TexCoord0 - offset * texel));
        total += 2.0 * weight;
    }
    fragColor = sum / total * qt_Opacity;
}
