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
    // the pair's sum; the edge texels repeat beyond the texture's edges.
    float s = max(sigma, 0.5);
    int reach = int(ceil(3.0 * s));
    float spread = 2.0 * s * s;
    vec4 sum = texture(source, qt_TexCoord0);
    float total = 1.0;
    for (int k = 1; k <= 31; k += 2) {
        if (k > reach)
            break;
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
