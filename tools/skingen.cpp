// skingen: draws the client's skin set (our own artwork) and writes it as PNG
// files, one per skin image, named as the windows ask for them.
//
//   skingen <skin-dir> [--sheet <contact-sheet.png>]
//
// Shapes are rendered here from signed distance functions into a float
// canvas (premultiplied RGBA), text comes from the graphics library, and the
// finished pictures are saved through platform::gfx bitmaps. The look: a
// moonlit night in deep blue with gold for the launcher and the full-screen
// bar, a light silver-blue frame with navy glyphs and gold accents for the
// game window, whose captions are dark text.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace gfx = platform::gfx;

namespace {

// ---------------------------------------------------------------------------
// Colours and small maths

struct Color {
  // Colours stay straight (not premultiplied) until they reach a canvas: Blend multiplies colour
  // by opacity itself, so a shader returns the plain colour and its opacity separately.
  float r = 0, g = 0, b = 0, a = 0;  // straight alpha, 0..1
};

// Splits 0xRRGGBB into three bytes scaled to 0..1, e.g. 0xE2B95A gives r = 226/255 ≈ 0.886, g =
// 185/255 ≈ 0.725, b = 90/255 ≈ 0.353. Opacity comes only from the second argument; any bits above
// the low 24 are dropped by the masks.
Color Hex(uint32_t rgb, float a = 1.0f) {
  return Color{((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}
// Linear interpolation of all four channels, opacity included, so mixing toward a transparent
// colour also fades. t is not clamped here: callers pass values already in 0..1 (Clamp01,
// SmoothStep or a gradient segment fraction).
Color Mix(Color x, Color y, float t) {
  return Color{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// Scales only the opacity and leaves the colour as it is, e.g. Alpha(kGold, 0.45f) is the same
// gold at 45 % of its opacity.
Color Alpha(Color c, float a) { return Color{c.r, c.g, c.b, c.a * a}; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Hermite ease between e0 and e1: 0 at or below e0, 1 at or above e1, smooth in between. For e0 =
// 0, e1 = 1, x = 0.25: t = 0.25, result 0.0625 × 2.5 = 0.15625.
float SmoothStep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
constexpr float kPi = 3.14159265358979f;

// Piecewise-linear gradient through stops at positions 0..1.
Color Gradient(std::initializer_list<std::pair<float, Color>> stops, float t) {
  // The stops must be non-empty and in rising position order; a t at or before the first stop
  // takes the first colour. E.g. stops at 0, 0.5 and 1 with t = 0.75: the loop skips the 0..0.5
  // pair and mixes the 0.5 and 1 colours at (0.75 − 0.5) / 0.5 = 0.5.
  auto it = stops.begin();
  if (t <= it->first) return it->second;
  // prev trails it by one stop, so each pass looks at one segment; the first segment whose end is
  // at or past t holds t.
  for (auto prev = it++; it != stops.end(); prev = it++)
    if (t <= it->first) return Mix(prev->second, it->second, (t - prev->first) / (it->first - prev->first));
  // A t beyond the last stop keeps the last colour.
  return (stops.end() - 1)->second;
}

// Deterministic noise, so the skin comes out the same on every run.
float Hash(int x, int y, int seed) {
  // Unsigned arithmetic wraps, so the same (x, y, seed) always gives the same value on any run.
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Only 24 bits are kept, which a float holds exactly, and dividing by 2^24 puts the result in
  // [0, 1).
  return float((h ^ (h >> 16)) & 0xFFFFFF) / float(0x1000000);
}
float ValueNoise(float x, float y, int seed) {
  // floor, not truncation, so negative coordinates still pick the lattice cell to their left and
  // above.
  int xi = int(std::floor(x)), yi = int(std::floor(y));
  float fx = x - xi, fy = y - yi;
  // The fractions are eased with the smoothstep curve so the noise has no visible creases along
  // cell borders.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Hash(xi, yi, seed), b = Hash(xi + 1, yi, seed), c = Hash(xi, yi + 1, seed), d = Hash(xi + 1, yi + 1, seed);
  // Bilinear blend of the four corner hashes written out: at fx = fy = 0 it gives a, at fx = fy =
  // 1 it gives a + (b − a) + (c − a) + (a − b − c + d) = d.
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
float Fbm(float x, float y, int seed, int octaves = 5) {
  // Fractal sum of value noise: each octave doubles (×2.03) the frequency, halves the amplitude
  // and offsets the seed by 31, so octaves draw on different hash values.
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * ValueNoise(x, y, seed + i * 31);
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  // Dividing by the summed amplitudes keeps the result in [0, 1): for the default 5 octaves norm =
  // 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125 = 0.96875.
  return sum / norm;
}

// ---------------------------------------------------------------------------
// Signed distances (negative inside), in pixels

struct Vec {
  // A point in pixel coordinates, used for polygon vertices and segment ends.
  float x, y;
};

// Distance from the centre minus the radius: negative inside, zero on the circle, positive
// outside.
float SdCircle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// Distance to a box whose corners are rounded by radius; radius 0 gives sharp corners. Box 0..10 ×
// 0..10 with radius 2: centre (5, 5), hx = hy = 3; at (5, 5) the result is −3 − 2 = −5, five
// pixels inside; at (12, 5) it is hypot(4, 0) − 2 = 2, two pixels right of the edge.
float SdRoundRect(float x, float y, float l, float t, float r, float b, float radius) {
  float cx = (l + r) / 2, cy = (t + b) / 2, hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
  float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Unsigned distance to the segment a–b: the point is projected onto the line, the projection
// clamped to the ends. Callers subtract half the line width to turn it into a stroke.
float SdSegment(float x, float y, Vec a, Vec b) {
  float px = x - a.x, py = y - a.y, bx = b.x - a.x, by = b.y - a.y;
  float h = Clamp01((px * bx + py * by) / (bx * bx + by * by));
  return std::hypot(px - bx * h, py - by * h);
}

// Distance to a closed polygon: j starts at the last vertex, so the last edge joins back to the
// first. Squared distances are compared and one square root is taken at the end; the polygon needs
// at least one vertex.
float SdPolygon(float x, float y, const std::vector<Vec>& v) {
  float d = (x - v[0].x) * (x - v[0].x) + (y - v[0].y) * (y - v[0].y);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y, wx = x - v[i].x, wy = y - v[i].y;
    float h = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
    float bx = wx - ex * h, by = wy - ey * h;
    d = std::min(d, bx * bx + by * by);
    // c1 and c2 together say the edge between v[i] and v[j] spans the point's row (going either
    // way), c3 which side of that edge the point lies on; each such crossing flips the sign, so
    // the even-odd rule makes s = −1 inside, whatever the vertex order.
    bool c1 = y >= v[i].y, c2 = y < v[j].y, c3 = ex * wy > ey * wx;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// Coverage of a pixel by a shape with anti-aliased edges `soft` pixels wide.
float Cover(float sd, float soft = 1.0f) { return Clamp01(0.5f - sd / soft); }

// ---------------------------------------------------------------------------
// The canvas

using Shape = std::function<float(float, float)>;  // signed distance at a pixel centre
using Shader = std::function<Color(float, float)>;

// A shader that ignores the position and always gives the same colour.
Shader Solid(Color c) {
  return [c](float, float) { return c; };
}

// A float RGBA picture stored row by row with premultiplied colour, so shapes can be layered with
// fractional coverage and quantised only once, in ToBitmap.
class Canvas {
 public:
  // size_t(w) * h keeps the pixel count out of int range; every pixel starts as four zeros, fully
  // transparent.
  Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * h) {}
  int W() const { return w_; }
  int H() const { return h_; }

  // Source-over of a straight-alpha colour at coverage `cov`.
  void Blend(int x, int y, Color c, float cov) {
    // Points off the canvas are ignored, so shapes and text may run past its edges.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    // Effective opacity is the colour's own opacity times coverage, e.g. a half-transparent colour
    // at half coverage lands with a = 0.25.
    float a = Clamp01(c.a * cov);
    if (a <= 0) return;
    auto& p = px_[size_t(y) * w_ + x];
    // Source-over in premultiplied form: a straight colour scaled by a plus what was there scaled
    // by (1 − a). Onto an empty pixel, r = 1 at a = 0.25 leaves channel 0 at 0.25 and channel 3 at
    // 0.25.
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }

  // Paints a shape (within the box l..r, t..b) with a shader.
  void Fill(const Shape& shape, const Shader& shader, int l, int t, int r, int b, float soft = 1.0f) {
    // The box is clipped to the canvas, and no pixel outside it is sampled, so a caller's box must
    // hold the whole shape and its soft edge; a tight box keeps the cost of the per-pixel shape
    // function down.
    l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, w_), b = std::min(b, h_);
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) {
        // Shape and shader are both sampled at pixel centres (x + 0.5, y + 0.5), which is why many
        // shapes are drawn on half-pixel edges to come out crisp.
        float cov = Cover(shape(x + 0.5f, y + 0.5f), soft);
        if (cov > 0) Blend(x, y, shader(x + 0.5f, y + 0.5f), cov);
      }
  }
  // The same fill with the whole canvas as its box.
  void Fill(const Shape& shape, const Shader& shader, float soft = 1.0f) { Fill(shape, shader, 0, 0, w_, h_, soft); }

  // Strokes the outline of a shape: a band `width` wide centred on its edge.
  void Stroke(const Shape& shape, const Shader& shader, float width, int l = 0, int t = 0, int r = 1 << 20,
              int b = 1 << 20) {
    // The band is |sd| − width/2, so a width of 1.6 is fully covered within about 0.3 pixels of
    // the edge and half covered 0.8 pixels from it. The default right and bottom of 1 << 20 are
    // cut down to the canvas by Fill.
    Fill([&](float x, float y) { return std::abs(shape(x, y)) - width / 2; }, shader, l, t, r, b);
  }

  // A coverage mask painted with a shader, placed at (ox, oy).
  void FillMask(const std::vector<float>& mask, int mw, int mh, int ox, int oy, const Shader& shader) {
    // The mask is mw × mh, row by row; the shader is sampled at canvas coordinates, so a gradient
    // set in canvas terms (e.g. GoldShader over a title's rows) lines up with the text wherever
    // the mask is placed.
    for (int y = 0; y < mh; ++y)
      for (int x = 0; x < mw; ++x) {
        float cov = mask[size_t(y) * mw + x];
        if (cov > 0) Blend(ox + x, oy + y, shader(ox + x + 0.5f, oy + y + 0.5f), cov);
      }
  }

  // Source-over of another canvas (its pixels are premultiplied).
  void Draw(const Canvas& src, int ox, int oy, float alpha = 1.0f) {
    // The source is premultiplied, so its colour is scaled by alpha alone while the destination
    // keeps (1 − s.a × alpha); pixels that fall off this canvas are skipped.
    for (int y = 0; y < src.h_; ++y)
      for (int x = 0; x < src.w_; ++x) {
        int dx = ox + x, dy = oy + y;
        if (dx < 0 || dy < 0 || dx >= w_ || dy >= h_) continue;
        const auto& s = src.px_[size_t(y) * src.w_ + x];
        auto& d = px_[size_t(dy) * w_ + dx];
        float a = s[3] * alpha;
        for (int k = 0; k < 3; ++k) d[k] = s[k] * alpha + d[k] * (1 - a);
        d[3] = a + d[3] * (1 - a);
      }
  }

  // Multiplies the alpha of every pixel (and its premultiplied colour).
  void MaskAlpha(const std::function<float(float, float)>& factor) {
    // All four channels are scaled together, so colour stays premultiplied consistent with its new
    // opacity; a factor of 0 makes a pixel fully transparent.
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        float f = Clamp01(factor(x + 0.5f, y + 0.5f));
        for (float& v : px_[size_t(y) * w_ + x]) v *= f;
      }
  }

  std::shared_ptr<gfx::Bitmap> ToBitmap() const {
    auto bmp = gfx::Bitmap::Create(w_, h_);
    platform::PixelView v = bmp->Pixels();
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const auto& p = px_[size_t(y) * w_ + x];
        // Rounds 0..1 to 0..255; values beyond the range are clamped first.
        auto q = [](float v) { return uint32_t(std::lround(Clamp01(v) * 255.0f)); };
        uint32_t a = q(p[3]);
        // The canvas's premultiplied values go into the bitmap unchanged, each colour byte capped
        // at the alpha byte: e.g. a = 0.2 gives 51 while r = 0.2021 would round to 52 and is cut
        // to 51.
        uint32_t r = std::min(q(p[0]), a), g = std::min(q(p[1]), a), b = std::min(q(p[2]), a);
        // Packed as A, R, G, B from the high byte down; stride is in bytes, so stride / 4 is the
        // row length in pixels.
        v.pixels[size_t(y) * (v.stride / 4) + x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    bmp->PixelsChanged();
    return bmp;
  }

 private:
  int w_, h_;
  std::vector<std::array<float, 4>> px_;
};

// ---------------------------------------------------------------------------
// Masks: text from the graphics library, blur and growth for glows and outlines

struct Mask {
  // A coverage map of w × h values in 0..1, row by row.
  int w = 0, h = 0;
  std::vector<float> a;
  // Reads outside the mask give 0, so Blur and Grow treat everything beyond its edges as empty.
  float At(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : a[size_t(y) * w + x]; }
};

// Family names handed to FontFamily::FromName for all text in the skin.
const char* kSans = "Noto Sans CJK SC";
const char* kSerif = "Noto Serif CJK SC";

// The text's coverage, with `pad` empty pixels around it for glows.
Mask TextMask(const std::string& text, const char* family, float size, gfx::FontStyleFlags style, int pad,
              float* textWidth = nullptr, float* textHeight = nullptr) {
  // The text is measured on a throw-away 1 × 1 bitmap first, because the mask's size depends on
  // the measured box.
  auto font = gfx::Font::Create(gfx::FontFamily::FromName(family), size, style);
  gfx::StringFormat format;
  auto probe = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
  gfx::RectF box = probe->MeasureString(text, font.get(), gfx::RectF{0, 0, 0, 0}, format);
  Mask m;
  // The mask is the measured box rounded up plus pad pixels on every side, room for glows and
  // outlines that spread past the glyphs.
  m.w = int(std::ceil(box.Width)) + 2 * pad;
  m.h = int(std::ceil(box.Height)) + 2 * pad;
  auto bmp = gfx::Bitmap::Create(m.w, m.h);
  auto g = gfx::Graphics::FromBitmap(bmp);
  g->SetTextRenderingHint(gfx::TextRenderingHint::AntiAlias);
  // White text is drawn at (pad, pad) into a layout box one pixel larger each way than measured;
  // only the alpha of the result is kept.
  g->DrawString(text, font.get(), gfx::RectF{float(pad), float(pad), box.Width + 1, box.Height + 1}, format,
                gfx::SolidBrush(0xFFFFFFFF));
  m.a.resize(size_t(m.w) * m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.a[size_t(y) * m.w + x] = gfx::AlphaOf(bmp->GetPixel(x, y)) / 255.0f;
  // The reported width and height are of the measured box, without the padding.
  if (textWidth) *textWidth = box.Width;
  if (textHeight) *textHeight = box.Height;
  return m;
}

// Separable box blur: a horizontal then a vertical average over 2·radius + 1 pixels, repeated
// passes times (three box passes come close to a Gaussian). The size stays the same, so the
// caller's padding must hold the spread.
Mask Blur(const Mask& in, int radius, int passes = 3) {
  Mask m = in;
  std::vector<float> tmp(m.a.size());
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        float s = 0;
        // Neighbours beyond the edge count as zero while the divisor stays 2·radius + 1, so
        // coverage fades toward the mask's border.
        for (int k = -radius; k <= radius; ++k) s += m.At(x + k, y);
        tmp[size_t(y) * m.w + x] = s / (2 * radius + 1);
      }
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        float s = 0;
        for (int k = -radius; k <= radius; ++k) {
          int yy = y + k;
          s += (yy < 0 || yy >= m.h) ? 0 : tmp[size_t(yy) * m.w + x];
        }
        m.a[size_t(y) * m.w + x] = s / (2 * radius + 1);
      }
  }
  return m;
}

// Grows the mask by `r` pixels (round), for outlines around text.
Mask Grow(const Mask& in, float r) {
  Mask m = in;
  int ir = int(std::ceil(r));
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float best = 0;
      for (int dy = -ir; dy <= ir; ++dy)
        for (int dx = -ir; dx <= ir; ++dx) {
          float w = Clamp01(r + 0.5f - std::hypot(float(dx), float(dy)));
          // Reads come from in, not m, so a pixel already grown does not feed the next one and the
          // growth stays r pixels.
          best = std::max(best, in.At(x + dx, y + dy) * w);
        }
      m.a[size_t(y) * m.w + x] = best;
    }
  return m;
}

// Multiplies every coverage by f and clamps to 1; the glow uses f = 1.6 to bring a blurred halo
// back up in strength.
Mask Scaled(const Mask& m, float f) {
  Mask out = m;
  for (float& v : out.a) v = Clamp01(v * f);
  return out;
}

// Places the mask's top-left at canvas (x, y) and paints it with the shader.
void PaintMask(Canvas& c, const Mask& m, int x, int y, const Shader& shader) { c.FillMask(m.a, m.w, m.h, x, y, shader); }

// Text whose top-left (of its measured box) lands at (x, y), with an optional
// dark outline, soft glow and drop shadow.
struct TextStyle {
  // Each effect colour starts fully transparent, which DrawText reads as "no such effect".
  const char* family = kSans;
  float size = 12;
  gfx::FontStyleFlags style = gfx::FontStyleRegular;
  Shader fill = Solid(Hex(0xFFFFFF));
  Color outline{0, 0, 0, 0};
  // How far the outline grows the text mask, in pixels (Grow's radius).
  float outlineWidth = 0;
  Color glow{0, 0, 0, 0};
  // Blur radius of the glow; DrawText also widens its padding by three times this.
  int glowRadius = 0;
  Color shadow{0, 0, 0, 0};
  // The shadow's downward offset in pixels.
  int shadowDy = 1;
};

// Returns the text's measured width.
float DrawText(Canvas& c, const std::string& text, float x, float y, const TextStyle& st) {
  // Three blur passes of radius r spread up to 3r, so the padding grows with it: glowRadius 4
  // gives 4 + 12 = 16 empty pixels each side.
  const int pad = 4 + st.glowRadius * 3;
  float w = 0, h = 0;
  Mask m = TextMask(text, st.family, st.size, st.style, pad, &w, &h);
  // The mask is shifted back by pad so that the measured box, not the padded mask, lands at (x,
  // y).
  const int ox = int(std::lround(x)) - pad, oy = int(std::lround(y)) - pad;
  // Layers go back to front: glow, shadow, outline, then the fill on top. The glow is the mask
  // grown by 1, blurred by glowRadius and strengthened by 1.6.
  if (st.glow.a > 0) PaintMask(c, Scaled(Blur(Grow(m, 1.0f), st.glowRadius), 1.6f), ox, oy, Solid(st.glow));
  // A one-pass, radius-1 blur of the plain mask, moved down by shadowDy.
  if (st.shadow.a > 0) PaintMask(c, Blur(m, 1, 1), ox, oy + st.shadowDy, Solid(st.shadow));
  if (st.outline.a > 0) PaintMask(c, Grow(m, st.outlineWidth), ox, oy, Solid(st.outline));
  PaintMask(c, m, ox, oy, st.fill);
  // The measured width, which callers use to place ornaments after the text.
  return w;
}

// Measures with the same font, probe bitmap and default format as TextMask, so the size matches
// what DrawText will draw.
float MeasureText(const std::string& text, const TextStyle& st, float* height = nullptr) {
  auto font = gfx::Font::Create(gfx::FontFamily::FromName(st.family), st.size, st.style);
  auto probe = gfx::Graphics::FromBitmap(gfx::Bitmap::Create(1, 1));
  gfx::RectF box = probe->MeasureString(text, font.get(), gfx::RectF{0, 0, 0, 0}, gfx::StringFormat());
  if (height) *height = box.Height;
  return box.Width;
}

// Text centred in a box.
void DrawTextCentered(Canvas& c, const std::string& text, float l, float t, float r, float b, const TextStyle& st) {
  // Centres the measured box: e.g. a 64-pixel text in l = 460, r = 556 starts at (460 + 556 − 64)
  // / 2 = 476.
  float h = 0, w = MeasureText(text, st, &h);
  DrawText(c, text, (l + r - w) / 2, (t + b - h) / 2, st);
}

// ---------------------------------------------------------------------------
// Palette

const Color kNavyDeep = Hex(0x0A1128);
const Color kNavy = Hex(0x14234A);
const Color kNavyMid = Hex(0x1E3468);
const Color kGold = Hex(0xE2B95A);
const Color kGoldLight = Hex(0xFFE9A8);
const Color kGoldDark = Hex(0x9C6B1E);
const Color kInk = Hex(0x2B3445);
const Color kGlyph = Hex(0x34496E);   // navy glyphs on the light frame
const Color kGlyphOff = Hex(0xA7B2C2);
const Color kCrimson = Hex(0xC8372D);

// Metallic gold from top to bottom of a box.
Shader GoldShader(float top, float bottom) {
  // Colour depends only on y. The two stops close together in the middle give a quick turn from
  // light to dark gold, the metallic look; the span is kept at least one pixel so a flat box does
  // not divide by zero.
  return [=](float, float y) {
    float t = Clamp01((y - top) / std::max(bottom - top, 1.0f));
    return Gradient({{0.0f, Hex(0xFFF6D2)}, {0.45f, Hex(0xF1CD6E)}, {0.55f, Hex(0xD9A844)}, {1.0f, Hex(0xA8721F)}}, t);
  };
}

Shader VGradient(float top, float bottom, Color a, Color b) {
  // Colour a at or above top, b at or below bottom, linear in between; like GoldShader, the span
  // is at least one pixel.
  return [=](float, float y) { return Mix(a, b, Clamp01((y - top) / std::max(bottom - top, 1.0f))); };
}

// ---------------------------------------------------------------------------
// Shared motifs

// A raven in flight seen from the side, beak to the right (mirrored: to the
// left), one wing raised with fingered tips; about 1 x 0.5 of `size` around
// (cx, cy).
std::vector<Vec> RavenShape(float cx, float cy, float size, bool mirror = false) {
  static const Vec pts[] = {
      {0.50f, 0.07f},   {0.40f, 0.02f},   {0.34f, -0.04f},  {0.26f, -0.05f},  {0.16f, -0.04f},  {0.08f, -0.14f},
      {-0.02f, -0.25f}, {-0.12f, -0.33f}, {-0.16f, -0.28f}, {-0.21f, -0.31f}, {-0.23f, -0.25f}, {-0.29f, -0.26f},
      {-0.29f, -0.19f}, {-0.34f, -0.18f}, {-0.30f, -0.12f}, {-0.20f, -0.06f}, {-0.10f, 0.00f},  {-0.22f, 0.03f},
      {-0.42f, 0.02f},  {-0.47f, 0.07f},  {-0.44f, 0.12f},  {-0.26f, 0.11f},  {-0.06f, 0.13f},  {0.12f, 0.12f},
      {0.27f, 0.09f},   {0.36f, 0.08f}};
  std::vector<Vec> v;
  // Each unit point is scaled by size around (cx, cy) and moved down by 0.05 × size. Mirroring
  // negates x, which reverses the vertex order, and SdPolygon's even-odd test does not depend on
  // that order.
  for (const Vec& p : pts) v.push_back({cx + (mirror ? -p.x : p.x) * size, cy + (p.y + 0.05f) * size});
  return v;
}

// The emblem: a navy medallion with a gold rim, a crescent moon and a raven.
void DrawEmblem(Canvas& c, float cx, float cy, float size, bool roundShape) {
  // The medallion is built from layers, each clipped to the inner field by taking max with inner
  // (an intersection of the two shapes).
  const float r = size / 2;
  // The rim is a sixteenth of the size, at least one pixel: 6.5 pixels at size 104, 1 pixel at
  // size 16.
  const float rim = std::max(1.0f, size / 16);
  auto outer = [=](float x, float y) {
    return roundShape ? SdCircle(x, y, cx, cy, r - 0.5f)
                      : SdRoundRect(x, y, cx - r + 0.5f, cy - r + 0.5f, cx + r - 0.5f, cy + r - 0.5f, size * 0.22f);
  };
  // The fill box is the emblem's square plus two pixels for the soft edges.
  const int l = int(cx - r - 2), t = int(cy - r - 2), rr = int(cx + r + 2), b = int(cy + r + 2);
  c.Fill(outer, GoldShader(cy - r, cy + r), l, t, rr, b);
  // Adding rim to the outer distance shrinks the shape by rim pixels; the navy field is drawn over
  // the gold, leaving a gold ring of that width.
  auto inner = [=](float x, float y) { return outer(x, y) + rim; };
  c.Fill(inner,
         [=](float x, float y) {
           // The field is lightest toward a point up and to the left of the centre and darkens
           // with distance from it.
           float d = std::hypot(x - (cx - r * 0.3f), y - (cy - r * 0.4f)) / size;
           return Mix(Hex(0x2C4C8F), kNavyDeep, Clamp01(d * 1.3f));
         },
         l, t, rr, b);
  // Crescent: a gold disc with an offset disc cut away.
  const float mr = r * 0.55f, mx = cx - r * 0.12f, my = cy - r * 0.02f;
  auto crescent = [=](float x, float y) {
    // max(a, −b) is a minus b: the disc with an offset, slightly smaller disc cut away leaves the
    // crescent.
    return std::max(SdCircle(x, y, mx, my, mr), -SdCircle(x, y, mx + mr * 0.42f, my - mr * 0.22f, mr * 0.86f));
  };
  c.Fill([=](float x, float y) { return std::max(crescent(x, y), inner(x, y)); }, GoldShader(my - mr, my + mr), l, t,
         rr, b);
  // Below 24 pixels no raven is drawn, so mainicon_16 and the dialog's 18-pixel emblem show only
  // the moon.
  if (size >= 24) {
    auto raven = RavenShape(cx + r * 0.16f, cy - r * 0.08f, size * 0.66f);
    if (size >= 40) {
      // A thin gold edge keeps the dark bird readable on the dark field.
      c.Fill([&](float x, float y) { return std::max(SdPolygon(x, y, raven) - 0.9f, inner(x, y)); },
             Solid(Alpha(kGold, 0.85f)), l, t, rr, b);
    }
    // At 40 pixels and above this bird goes over the 0.9-pixel-larger gold copy drawn just before,
    // so only a thin gold ring of it stays visible.
    c.Fill([&](float x, float y) { return std::max(SdPolygon(x, y, raven), inner(x, y)); }, Solid(Hex(0x070B18)), l, t,
           rr, b);
  }
}

// A small gold diamond ornament.
void DrawDiamond(Canvas& c, float cx, float cy, float r, Color col) {
  // |dx| + |dy| − r is zero on the diamond's edges; multiplied by 0.7071 (1/√2) it becomes the
  // true distance to those diagonal edges, so the anti-aliased edge stays about one pixel wide.
  c.Fill([=](float x, float y) { return (std::abs(x - cx) + std::abs(y - cy) - r) * 0.7071f; }, Solid(col),
         int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3));
}

// A soft shadow under a shape.
void DrawShadow(Canvas& c, const Shape& shape, float spread, float opacity, float dy = 0) {
  // The shape is sampled at y − dy, which moves it down by dy, and its edge ramp is spread pixels
  // wide: half opacity at the shape's edge, full opacity spread/2 inside. It covers the whole
  // canvas, so it suits shapes anywhere.
  c.Fill([&](float x, float y) { return shape(x, y - dy); }, Solid(Hex(0x000000, opacity)), 0, 0, c.W(), c.H(),
         spread);
}

// ---------------------------------------------------------------------------
// The launcher background, 1113 x 606

// Hot spots the launcher tests (its client coordinates).
constexpr int kLinkTop = 145, kLinkBottom = 181;
// Left edges of the five link plates, 113 pixels apart: 460, 573, 686, 799 and 912, each plate 96
// wide.
int LinkLeft(int i) { return 460 + 113 * i; }
constexpr int kMinL = 1020, kMinT = 102, kMinR = 1043, kMinB = 126;
constexpr int kCloseL = 1045, kCloseT = 102, kCloseR = 1071, kCloseB = 126;
// Where the login page lies over the picture.
constexpr int kLoginL = 435, kLoginT = 198, kLoginW = 595, kLoginH = 370;

// A one-dimensional ridge line along x (y fixed at 0.5). Noise between 0 and 1 maps to base + amp
// down to base − amp, so higher noise lifts the ridge: for base 420, amp 70 the ridge stays
// between 350 and 490.
float Ridge(float x, int seed, float base, float amp, float scale) {
  return base - amp * (Fbm(x / scale, 0.5f, seed, 5) - 0.5f) * 2.0f;
}

Canvas MakeBackground() {
  // The canvas must match the 1113 × 606 that SkinSet expects for "bg", or main rejects it.
  const int W = 1113, H = 606;
  Canvas c(W, H);
  // The panel starts 84 pixels down, leaving the top strip for the emblem that rises above it and
  // for the shadow around it.
  const float PL = 16, PT = 84, PR = 1097, PB = 598, PRad = 16;
  auto panel = [=](float x, float y) { return SdRoundRect(x, y, PL, PT, PR, PB, PRad); };

  // The shadow goes straight onto c; the scene below is drawn on its own canvas and laid over it
  // at the end.
  DrawShadow(c, panel, 14.0f, 0.55f, 4);

  // Night sky.
  const float moonX = 338, moonY = 262, moonR = 38;
  // Every scene layer is clipped to the panel, either by the panel as the fill's shape or by
  // taking max with panel(x, y).
  Canvas scene(W, H);
  scene.Fill(panel, [&](float x, float y) {
    float t = Clamp01((y - PT) / (PB - PT));
    // The sky darkens toward the top of the panel and brightens toward its lower middle.
    Color sky = Gradient({{0.0f, Hex(0x070D24)}, {0.45f, Hex(0x15275A)}, {0.68f, Hex(0x2A4783)}, {1.0f, Hex(0x1A2C5C)}}, t);
    // Gaussian glow around the moon, squashed vertically by 1.15: at 230 pixels from the moon it
    // has fallen to e^-1 ≈ 0.37, which is then weighted by 0.45.
    float glow = std::exp(-std::pow(std::hypot(x - moonX, (y - moonY) * 1.15f) / 230.0f, 2.0f));
    sky = Mix(sky, Hex(0x6C84B8), glow * 0.45f);
    // Faint drifting clouds.
    float n = Fbm(x / 260.0f, y / 70.0f, 7);
    // Clouds appear only where the noise passes 0.52, fading in between 60 and 200 pixels below
    // the panel top and out between rows 420 and 520.
    float band = SmoothStep(0.52f, 0.78f, n) * SmoothStep(PT + 60, PT + 200, y) * (1 - SmoothStep(420, 520, y));
    return Mix(sky, Hex(0x9DB0D6), band * 0.22f);
  });
  // Stars, fewer near the moon and the horizon.
  for (int i = 0; i < 420; ++i) {
    // Hash with seed 3 places each of the 420 stars the same way on every run, inside the panel
    // with an 8-pixel inset and in the top 336 rows of it.
    float x = PL + 8 + Hash(i, 1, 3) * (PR - PL - 16), y = PT + 6 + Hash(i, 2, 3) * 330;
    // Stars closer than 78 pixels (moonR + 40) to the moon's centre are skipped.
    if (std::hypot(x - moonX, y - moonY) < moonR + 40) continue;
    // Cubing the hash favours small stars: sizes run from 0.35 to 1.65 pixels, most near the low
    // end.
    float size = 0.35f + std::pow(Hash(i, 3, 3), 3.0f) * 1.3f;
    // Stars fade out between rows 300 and 420, toward the mountains.
    float bright = (0.35f + 0.65f * Hash(i, 4, 3)) * (1 - SmoothStep(300, 420, y));
    Color col = Mix(Hex(0xFFFFFF), Hex(0xFFE4A8), Hash(i, 5, 3));
    scene.Fill([=](float px, float py) { return SdCircle(px, py, x, y, size); }, Solid(Alpha(col, bright)), int(x) - 3,
               int(y) - 3, int(x) + 4, int(y) + 4, 1.2f);
    // size > 1.25 needs Hash³ > 0.692, i.e. Hash > 0.884, so about one star in nine gets a
    // sparkle.
    if (size > 1.25f) {  // a few sparkle
      scene.Fill([=](float px, float py) {
        // Two stretched diamonds at right angles (one axis weighted 6) make a thin four-pointed
        // cross.
        float d = std::min(std::abs(px - x) + std::abs(py - y) * 6, std::abs(py - y) + std::abs(px - x) * 6);
        return d - 5.0f;
      }, Solid(Alpha(col, bright * 0.5f)), int(x) - 7, int(y) - 7, int(x) + 8, int(y) + 8, 2.0f);
    }
  }
  // The moon with its halo.
  scene.Fill([=](float x, float y) { return SdCircle(x, y, moonX, moonY, moonR); },
             [=](float x, float y) {
               // Low-frequency noise blends the moon between two pale golds, and its last quarter
               // toward the rim leans to a deeper gold.
               float shade = Fbm(x / 14.0f, y / 14.0f, 11, 4);
               Color base = Mix(Hex(0xFFF6DC), Hex(0xE9CF95), SmoothStep(0.45f, 0.75f, shade) * 0.7f);
               float edge = std::hypot(x - moonX, y - moonY) / moonR;
               return Mix(base, Hex(0xE4C27A), SmoothStep(0.75f, 1.0f, edge) * 0.6f);
             },
             int(moonX - moonR - 2), int(moonY - moonR - 2), int(moonX + moonR + 3), int(moonY + moonR + 3));
  // The same disc with a 40-pixel soft edge: half strength at the rim, fading to nothing 20 pixels
  // outside it.
  scene.Fill([=](float x, float y) { return SdCircle(x, y, moonX, moonY, moonR); }, Solid(Hex(0xFFE7A6, 0.35f)),
             int(moonX - 140), int(moonY - 140), int(moonX + 140), int(moonY + 140), 40.0f);

  // Mountains in three layers, hazier with distance.
  struct Layer {
    // One mountain layer: the Ridge parameters and the colours at the top and bottom of its
    // gradient.
    int seed;
    float base, amp, scale;
    Color top, bottom;
  } layers[] = {{21, 420, 70, 180, Hex(0x2E4A86), Hex(0x223A70)},
                {22, 472, 55, 130, Hex(0x1B2F63), Hex(0x152651)},
                {23, 530, 30, 90, Hex(0x0F1B3E), Hex(0x0A1330)}};
  // Layers are drawn far to near, each over the one behind it.
  for (const Layer& ly : layers) {
    // Ridge − y is negative below the ridge line, so the layer fills everything under its ridge,
    // clipped to the panel.
    scene.Fill([&](float x, float y) { return std::max(Ridge(x, ly.seed, ly.base, ly.amp, ly.scale) - y, panel(x, y)); },
               VGradient(ly.base - ly.amp, PB, ly.top, ly.bottom), 0, int(ly.base - ly.amp * 1.2f), W, H);
    // Mist pooling in the valleys in front of the layer.
    scene.Fill([&](float x, float y) { return std::max(Ridge(x, ly.seed, ly.base, ly.amp, ly.scale) + 30 - y, panel(x, y)); },
               [&](float x, float y) { return Hex(0x8FA6D6, 0.10f * Fbm(x / 120.0f, y / 30.0f, ly.seed + 5)); }, 0,
               int(ly.base - ly.amp), W, H, 30.0f);
  }

  // The castle on its crag, lit from the moon side.
  const Color stone = Hex(0x0B1431);
  // The crag's base runs below the panel and is clipped by it.
  auto crag = std::vector<Vec>{{40, 600}, {70, 470}, {110, 452}, {150, 430}, {215, 424}, {262, 440}, {300, 470}, {330, 520}, {360, 600}};
  scene.Fill([&](float x, float y) { return std::max(SdPolygon(x, y, crag), panel(x, y)); }, Solid(stone), 30, 400, 380, H);
  // A tower's left and right edges, the top of its wall and the height of its roof above that.
  struct Tower {
    float l, r, top, roof;
  } towers[] = {{112, 132, 372, 26}, {140, 176, 330, 40}, {186, 206, 356, 30}, {214, 236, 384, 24}};
  // Curtain wall with crenellations.
  scene.Fill([&](float x, float y) {
    // The curtain wall plus a strip of merlons: the strip counts only where (x − 104) mod 10 < 5,
    // giving 5-pixel merlons with 5-pixel gaps; elsewhere 1e3 keeps it out of the union.
    float wall = SdRoundRect(x, y, 104, 400, 246, 470, 0);
    float merlon = (std::fmod(x - 104, 10.0f) < 5.0f) ? SdRoundRect(x, y, 104, 393, 246, 402, 0) : 1e3f;
    return std::min(wall, merlon);
  }, Solid(stone), 100, 388, 250, 472);
  for (const Tower& tw : towers) {
    scene.Fill([&](float x, float y) { return SdRoundRect(x, y, tw.l, tw.top, tw.r, 470, 0); }, Solid(stone),
               int(tw.l) - 2, int(tw.top) - 2, int(tw.r) + 2, 472);
    // The roof is a triangle whose apex is roof pixels above the wall top and whose eaves reach 4
    // pixels past each side.
    std::vector<Vec> roof{{tw.l - 4, tw.top + 1}, {(tw.l + tw.r) / 2, tw.top - tw.roof}, {tw.r + 4, tw.top + 1}};
    scene.Fill([&](float x, float y) { return SdPolygon(x, y, roof); }, Solid(stone), int(tw.l) - 6,
               int(tw.top - tw.roof) - 2, int(tw.r) + 6, int(tw.top) + 3);
    // Moonlit rim on the right-hand slope of each roof.
    scene.Fill([&](float x, float y) {
      // The band along the right-hand slope is kept only outside the roof or within 0.2 pixels of
      // its edge, so the light sits along the roof's outer edge.
      return std::max(SdSegment(x, y, {(tw.l + tw.r) / 2, tw.top - tw.roof}, {tw.r + 4, tw.top + 1}) - 0.6f,
                      -SdPolygon(x, y, roof) - 0.2f);
    }, Solid(Hex(0x8DA4D8, 0.8f)), int(tw.l) - 6, int(tw.top - tw.roof) - 2, int(tw.r) + 6, int(tw.top) + 3);
    // A pennant on the tallest towers.
    if (tw.roof >= 30) {
      float px = (tw.l + tw.r) / 2, py = tw.top - tw.roof;
      // A 12-pixel pole up from the apex, with the flag's triangle at its top.
      scene.Fill([&](float x, float y) { return SdSegment(x, y, {px, py}, {px, py - 12}) - 0.5f; }, Solid(stone),
                 int(px) - 2, int(py) - 14, int(px) + 3, int(py) + 1);
      std::vector<Vec> flag{{px, py - 12}, {px + 11, py - 9.5f}, {px, py - 7}};
      scene.Fill([&](float x, float y) { return SdPolygon(x, y, flag); }, Solid(Hex(0xB8322B)), int(px) - 1,
                 int(py) - 14, int(px) + 13, int(py) - 5);
    }
  }
  // Lit windows.
  const Vec windows[] = {{120, 392}, {156, 350}, {160, 372}, {152, 396}, {194, 376}, {224, 402}, {130, 420}, {172, 425}, {232, 432}};
  // Each window is a 3.2 × 6 slit of warm light, plus a faint round glow with an 8-pixel soft
  // edge.
  for (const Vec& wv : windows) {
    scene.Fill([&](float x, float y) { return SdRoundRect(x, y, wv.x - 1.6f, wv.y - 3, wv.x + 1.6f, wv.y + 3, 1.5f); },
               Solid(Hex(0xFFC861)), int(wv.x) - 3, int(wv.y) - 5, int(wv.x) + 4, int(wv.y) + 5);
    scene.Fill([&](float x, float y) { return SdCircle(x, y, wv.x, wv.y, 2); }, Solid(Hex(0xFFB347, 0.35f)),
               int(wv.x) - 12, int(wv.y) - 12, int(wv.x) + 13, int(wv.y) + 13, 8.0f);
  }
  // Ravens crossing the moon.
  struct Bird {
    float x, y, s;
    bool mirror;
  } birds[] = {{300, 236, 30, false}, {372, 290, 20, true}, {262, 300, 15, false}, {396, 226, 12, true}};
  // Each bird's box is its size in every direction from its centre.
  for (const Bird& bd : birds) {
    auto shape = RavenShape(bd.x, bd.y, bd.s, bd.mirror);
    scene.Fill([&](float x, float y) { return SdPolygon(x, y, shape); }, Solid(Hex(0x050914)), int(bd.x - bd.s),
               int(bd.y - bd.s), int(bd.x + bd.s), int(bd.y + bd.s));
  }
  // The finished scene goes over the panel shadow already on c.
  c.Draw(scene, 0, 0);

  // Frame: a gold rim and a fine inner line, with ornaments at the corners.
  c.Stroke([&](float x, float y) { return panel(x, y) + 2.0f; }, GoldShader(PT, PB), 1.6f);
  c.Stroke([&](float x, float y) { return panel(x, y) + 6.0f; }, Solid(Alpha(kGold, 0.45f)), 0.9f);
  for (Vec corner : {Vec{PL + 10, PT + 10}, Vec{PR - 10, PT + 10}, Vec{PL + 10, PB - 10}, Vec{PR - 10, PB - 10}})
    DrawDiamond(c, corner.x, corner.y, 4.5f, kGold);

  // Title: the emblem rising over the top edge, the name beside it.
  DrawShadow(c, [&](float x, float y) { return SdCircle(x, y, 92, 96, 52); }, 10.0f, 0.6f, 3);
  DrawEmblem(c, 92, 96, 104, true);
  TextStyle title;
  title.family = kSerif;
  title.size = 50;
  title.style = gfx::FontStyleBold;
  // The gold runs from row 104 to 152 of the canvas, i.e. across the title's glyphs placed at row
  // 92, not over the whole picture.
  title.fill = GoldShader(104, 152);
  title.outline = Hex(0x1A1206, 0.9f);
  title.outlineWidth = 1.6f;
  title.glow = Hex(0xFFC95C, 0.28f);
  title.glowRadius = 4;
  DrawText(c, "CORVANE", 158, 92, title);
  TextStyle subtitle;
  subtitle.family = kSerif;
  subtitle.size = 21;
  subtitle.style = gfx::FontStyleBold;
  subtitle.fill = Solid(kGoldLight);
  subtitle.shadow = Hex(0x000000, 0.8f);
  // The measured width places the right-hand ornament: both lines end 8 pixels from the text (the
  // left one at 188 for text starting at 196, the right one starting at 204 + sw).
  float sw = DrawText(c, "鸦 影 传 说", 196, 156, subtitle);
  c.Fill([&](float x, float y) { return SdSegment(x, y, {162, 170}, {188, 170}) - 0.6f; }, Solid(kGold), 158, 166, 192, 175);
  c.Fill([&](float x, float y) { return SdSegment(x, y, {204 + sw, 170}, {232 + sw, 170}) - 0.6f; }, Solid(kGold),
         int(200 + sw), 166, int(236 + sw), 175);
  DrawDiamond(c, 160, 170, 3, kGold);
  DrawDiamond(c, 234 + sw, 170, 3, kGold);

  // The link bar: a rail and five plates exactly on the hot spots.
  c.Fill([&](float x, float y) { return SdRoundRect(x, y, 446, 158, 1022, 168, 5); }, Solid(Hex(0x050A1C, 0.55f)), 440, 150,
         1030, 175, 1.0f);
  c.Stroke([&](float x, float y) { return SdSegment(x, y, {450, 163}, {1018, 163}); }, Solid(Alpha(kGold, 0.55f)), 1.0f,
           440, 155, 1030, 172);
  const char* links[] = {"官网首页", "充值中心", "游戏论坛", "在线客服", "游戏资料"};
  for (int i = 0; i < 5; ++i) {
    // The plate spans exactly the launcher's hot spot, rows 145 to 181 and LinkLeft(i) to 96
    // pixels on.
    float l = LinkLeft(i), t = kLinkTop, r = l + 96, b = kLinkBottom;
    auto plate = [=](float x, float y) { return SdRoundRect(x, y, l + 0.5f, t + 0.5f, r - 0.5f, b - 0.5f, 6); };
    DrawShadow(c, plate, 5.0f, 0.5f, 2);
    c.Fill(plate, VGradient(t, b, Hex(0x2B4C96), Hex(0x111F48)), int(l) - 1, int(t) - 1, int(r) + 1, int(b) + 1);
    // A faint highlight on the plate's top 14 rows, shrunk 1.5 pixels so it stays inside the gold
    // edge.
    c.Fill([&](float x, float y) { return std::max(plate(x, y) + 1.5f, SdRoundRect(x, y, l, t, r, t + 14, 0)); },
           Solid(Hex(0xFFFFFF, 0.08f)), int(l), int(t), int(r), int(t) + 16);
    c.Stroke([&](float x, float y) { return plate(x, y) + 0.6f; }, GoldShader(t, b), 1.2f, int(l) - 1, int(t) - 1,
             int(r) + 1, int(b) + 1);
    TextStyle link;
    link.size = 15;
    link.style = gfx::FontStyleBold;
    link.fill = GoldShader(t + 9, b - 9);
    link.shadow = Hex(0x000000, 0.9f);
    DrawTextCentered(c, links[i], l, t, r, b - 1, link);
    // Plates are 96 wide and 113 apart, so the gap is 17 pixels and r + 8.5 is its middle; no
    // ornament follows the last plate.
    if (i < 4) DrawDiamond(c, r + 8.5f, 163, 3.2f, kGold);
  }

  // Minimise and close spots.
  auto spot = [&](int l, int t, int r, int b, bool close) {
    // The button is inset 1.5 pixels inside its hot spot, leaving room for its gold edge.
    auto shape = [=](float x, float y) { return SdRoundRect(x, y, l + 1.5f, t + 1.5f, r - 1.5f, b - 1.5f, 4); };
    c.Fill(shape, VGradient(t, b, Hex(0x243F80), Hex(0x0E1A40)), l - 1, t - 1, r + 1, b + 1);
    c.Stroke([&](float x, float y) { return shape(x, y) + 0.5f; }, Solid(Alpha(kGold, 0.9f)), 1.0f, l - 1, t - 1, r + 1, b + 1);
    float cx = (l + r) / 2.0f, cy = (t + b) / 2.0f;
    // Close draws an X of two 9-pixel diagonals; minimise draws a 10-pixel bar 3 pixels below the
    // centre. For the close spot the centre is (1058, 114).
    Shape glyph = close ? Shape([=](float x, float y) {
      return std::min(SdSegment(x, y, {cx - 4.5f, cy - 4.5f}, {cx + 4.5f, cy + 4.5f}),
                      SdSegment(x, y, {cx - 4.5f, cy + 4.5f}, {cx + 4.5f, cy - 4.5f})) - 0.9f;
    }) : Shape([=](float x, float y) { return SdSegment(x, y, {cx - 5, cy + 3}, {cx + 5, cy + 3}) - 0.9f; });
    c.Fill(glyph, Solid(kGoldLight), l, t, r, b);
  };
  spot(kMinL, kMinT, kMinR, kMinB, false);
  spot(kCloseL, kCloseT, kCloseR, kCloseB, true);

  // The bed of the login page, framed in gold; seen only while it loads.
  const float fl = kLoginL - 4, ft = kLoginT - 4, fr = kLoginL + kLoginW + 4, fb = kLoginT + kLoginH + 4;
  auto bed = [=](float x, float y) { return SdRoundRect(x, y, fl, ft, fr, fb, 4); };
  DrawShadow(c, bed, 8.0f, 0.55f, 2);
  c.Fill(bed, VGradient(ft, fb, Hex(0x0E1A3C, 0.96f), Hex(0x0A1330, 0.96f)), int(fl) - 2, int(ft) - 2, int(fr) + 2, int(fb) + 2);
  c.Stroke([&](float x, float y) { return bed(x, y) + 0.5f; }, GoldShader(ft, fb), 1.2f, int(fl) - 2, int(ft) - 2, int(fr) + 2,
           int(fb) + 2);
  TextStyle wait;
  wait.size = 14;
  wait.fill = Solid(Hex(0x8EA2C9));
  // The waiting message is centred in the page's own area, so the page covers it once it shows.
  DrawTextCentered(c, "正在连接游戏服务器……", kLoginL, kLoginT, kLoginL + kLoginW, kLoginT + kLoginH, wait);

  // The customary health advice, in the foot of the picture.
  TextStyle advice;
  advice.size = 12;
  advice.fill = Solid(Hex(0xA9B8D8, 0.9f));
  advice.shadow = Hex(0x000000, 0.9f);
  DrawText(c, "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。", 36, 548, advice);
  DrawText(c, "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。", 36, 566, advice);
  return c;
}

// ---------------------------------------------------------------------------
// Full-screen bar, 338 x 64; the exit button fills 186..317 x 25..43.

Canvas MakeFullScreenBar() {
  // Must be 338 × 64, the size main checks for "img_fullscreen".
  Canvas c(338, 64);
  // The body's top lies 20 pixels above the canvas, so only its two bottom corners show rounded.
  auto body = [](float x, float y) { return SdRoundRect(x, y, 8, -20, 330, 58, 14); };
  DrawShadow(c, body, 6.0f, 0.5f, 2);
  c.Fill(body, VGradient(0, 58, Hex(0x1E3670, 0.96f), Hex(0x0B1535, 0.96f)));
  // A faint sheen over the body's top 20 rows, 2 pixels inside its edge.
  c.Fill([&](float x, float y) { return std::max(body(x, y) + 2.0f, y - 20.0f); }, Solid(Hex(0xFFFFFF, 0.05f)));
  c.Stroke([&](float x, float y) { return body(x, y) + 1.0f; }, GoldShader(0, 58), 1.4f);
  c.Stroke([&](float x, float y) { return body(x, y) + 4.0f; }, Solid(Alpha(kGold, 0.3f)), 0.8f);
  // The grip that stays visible when the bar has slid up.
  auto grip = [](float x, float y) { return SdRoundRect(x, y, 139, 50, 199, 63.5f, 5); };
  c.Fill(grip, GoldShader(50, 64));
  c.Fill([](float x, float y) { return SdRoundRect(x, y, 155, 59, 183, 60.5f, 0.7f); }, Solid(Hex(0x5A3D0E, 0.8f)));

  // At size 30 the emblem gets its raven (24 and up) but not the gold edge (40 and up).
  DrawEmblem(c, 32, 29, 30, true);
  TextStyle name;
  name.size = 15;
  name.style = gfx::FontStyleBold;
  name.fill = GoldShader(14, 30);
  name.shadow = Hex(0x000000, 0.8f);
  DrawText(c, "Corvane微端", 54, 12, name);
  TextStyle hint;
  hint.size = 11;
  hint.fill = Solid(Hex(0x9FB2D6));
  DrawText(c, "按 F11 可随时退出", 55, 33, hint);

  // The exit button.
  auto button = [](float x, float y) { return SdRoundRect(x, y, 186.5f, 25.5f, 317.5f, 43.5f, 4); };
  DrawShadow(c, button, 3.0f, 0.5f, 1);
  c.Fill(button, VGradient(25, 44, Hex(0xF9DF94), Hex(0xC9962E)));
  c.Stroke([&](float x, float y) { return button(x, y) + 0.5f; }, Solid(Hex(0x8C6116)), 1.0f);
  // Icon and caption centred together: arrows pointing inwards, then the text.
  TextStyle exit;
  exit.size = 12;
  exit.style = gfx::FontStyleBold;
  exit.fill = Solid(Hex(0x2A1C05));
  float th = 0, tw = MeasureText("退出全屏", exit, &th);
  // The icon (12), a 6-pixel gap and the caption are centred as one group in the 132-pixel button:
  // for a 48-pixel caption the group starts at 186 + (132 − 66) / 2 = 219, the icon centre at 225,
  // the text at 237.
  const float groupLeft = 186 + (132 - (12 + 6 + tw)) / 2;
  const float ix = groupLeft + 6, iy = 34.5f;
  // Four arrows, one per diagonal, each a shaft from 5 pixels out to a tip 1.5 pixels from the
  // centre with two 2.5-pixel barbs turned outward from the tip.
  auto icon = [=](float x, float y) {
    float d = 1e3f;
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        Vec tip{ix + sx * 1.5f, iy + sy * 1.5f}, tail{ix + sx * 5.0f, iy + sy * 5.0f};
        d = std::min(d, SdSegment(x, y, tip, tail));
        d = std::min(d, SdSegment(x, y, tip, {tip.x + sx * 2.5f, tip.y}));
        d = std::min(d, SdSegment(x, y, tip, {tip.x, tip.y + sy * 2.5f}));
      }
    return d - 0.7f;
  };
  c.Fill(icon, Solid(Hex(0x2A1C05)), 186, 25, 318, 44);
  // The caption is centred vertically in the 19-pixel height of the button, which starts at row
  // 25.
  DrawText(c, "退出全屏", groupLeft + 18, 25 + (19 - th) / 2, exit);
  return c;
}

// ---------------------------------------------------------------------------
// Game window frame (light silver-blue, navy glyphs)

const Color kBarTop = Hex(0xE3EAF4), kBarBottom = Hex(0xC9D6E8), kLedge = Hex(0xF4F7FB), kLine = Hex(0xAFC0D8);

// Title bar 6 x 32, nine-grid (2, 2, 4, 30): only the middle column stretches.
Canvas MakeTitleBar() {
  // Must be 6 × 32, the size main checks for "img_frmback".
  Canvas c(6, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 6; ++x) {
      // Rows 0 to 27 blend from the bar's top to bottom colour; the last four rows are the lighter
      // ledge.
      Color col = y < 28 ? Mix(kBarTop, kBarBottom, y / 27.0f) : kLedge;
      // The top row is lighter still, a highlight along the edge.
      if (y == 0) col = Hex(0xF7FAFE);
      c.Blend(x, y, col, 1);
    }
  return c;
}

// The line under the tab row, stretched across the window.
Canvas MakeTitleLine() {
  Canvas c(45, 1);
  // One row of the line colour, stretched across the window's width when used.
  for (int x = 0; x < 45; ++x) c.Blend(x, 0, kLine, 1);
  return c;
}

// Four frames of a window button: normal, hover, pressed, disabled.
Canvas MakeWindowButton(int fw, const std::function<float(float, float, float, float)>& glyph, bool close) {
  // Frames sit side by side, each fw wide: 39 for close (156 pixels in all) and 27 for the others
  // (108), as SkinSet expects.
  Canvas c(fw * 4, 22);
  for (int f = 0; f < 4; ++f) {
    float l = f * fw, cx = l + fw / 2.0f, cy = 11;
    auto box = [=](float x, float y) { return SdRoundRect(x, y, l, 0, l + fw, 22, 0); };
    Color ink = kGlyph;
    // Normal and disabled frames have no background. Hover lays a white veil, or a red gradient
    // for close; pressed darkens, or goes deeper red for close; close's glyph turns white on red.
    if (f == 1) {
      c.Fill(box, close ? VGradient(0, 22, Hex(0xE0554A), Hex(0xC23A2F)) : Solid(Hex(0xFFFFFF, 0.6f)));
      ink = close ? Hex(0xFFFFFF) : kGlyph;
    } else if (f == 2) {
      c.Fill(box, close ? Solid(Hex(0x9F2C23)) : Solid(Hex(0x34496E, 0.22f)));
      ink = close ? Hex(0xFFFFFF) : Hex(0x1F2F4D);
    } else if (f == 3) {
      ink = kGlyphOff;
    }
    // The glyph function gets the frame's centre, so one function draws all four frames.
    c.Fill([&](float x, float y) { return glyph(x, y, cx, cy); }, Solid(ink), int(l), 0, int(l + fw), 22);
  }
  return c;
}

float GlyphClose(float x, float y, float cx, float cy) {
  // An X of two 9-pixel diagonals; subtracting 0.65 makes each stroke 1.3 pixels wide.
  return std::min(SdSegment(x, y, {cx - 4.5f, cy - 4.5f}, {cx + 4.5f, cy + 4.5f}),
                  SdSegment(x, y, {cx - 4.5f, cy + 4.5f}, {cx + 4.5f, cy - 4.5f})) - 0.65f;
}
float GlyphMax(float x, float y, float cx, float cy) {
  // The absolute distance minus 0.5 turns the box into a one-pixel outline.
  return std::abs(SdRoundRect(x, y, cx - 5, cy - 4.5f, cx + 5, cy + 4.5f, 0.5f)) - 0.5f;
}
float GlyphRestore(float x, float y, float cx, float cy) {
  float front = SdRoundRect(x, y, cx - 5, cy - 2.5f, cx + 3, cy + 5, 0.5f);
  float back = std::abs(SdRoundRect(x, y, cx - 3, cy - 5, cx + 5, cy + 2.5f, 0.5f)) - 0.5f;
  // The front box's outline, plus the back box's outline only where it lies outside the front box
  // (max with −front removes what is inside it), so the back window looks hidden behind.
  return std::min(std::abs(front) - 0.5f, std::max(back, -front));
}
float GlyphMin(float x, float y, float cx, float cy) {
  // A 10-pixel bar half a pixel below the centre, one pixel thick.
  return SdSegment(x, y, {cx - 5, cy + 0.5f}, {cx + 5, cy + 0.5f}) - 0.5f;
}

// Tab background: slices normal, hot, active (191 x 32 each, 8-pixel caps).
Canvas MakeTabItem() {
  // Three 191-pixel slices side by side: normal, hot and active, at x = 0, 191 and 382.
  Canvas c(573, 32);
  for (int k = 0; k < 3; ++k) {
    float l = k * 191.0f, r = l + 191;
    // The tab's bottom lies at 44, past the 32-pixel canvas, so only its top corners show rounded.
    auto tab = [=](float x, float y) { return SdRoundRect(x, y, l + 1.5f, 3.5f, r - 1.5f, 44, 6); };
    if (k == 0) {
      // Inactive tabs are flat; a faint divider on the right keeps them apart.
      c.Fill([=](float x, float y) { return SdRoundRect(x, y, r - 1.5f, 9, r - 0.5f, 23, 0.5f); }, Solid(Hex(0x8FA3C0, 0.7f)));
    } else if (k == 1) {
      c.Fill(tab, VGradient(3, 32, Hex(0xFFFFFF, 0.55f), Hex(0xFFFFFF, 0.3f)));
      c.Stroke([&](float x, float y) { return tab(x, y) + 0.5f; }, Solid(Hex(0xFFFFFF, 0.8f)), 1.0f);
    } else {
      c.Fill(tab, VGradient(3, 32, Hex(0xFFFFFF), kLedge));
      // max with y − 31 keeps the border only above the last row, so the active tab has no line
      // along its bottom.
      c.Stroke([&](float x, float y) { return std::max(tab(x, y) + 0.5f, y - 31.0f); }, Solid(Hex(0x9FB1CC)), 1.0f);
      // A gold accent along the top edge.
      c.Fill([=](float x, float y) { return SdRoundRect(x, y, l + 7, 4, r - 7, 6, 1); }, Solid(kGold));
    }
  }
  return c;
}

// Tab close button: normal, hot, pressed (16 x 16 each).
Canvas MakeTabClose() {
  // Three 16-pixel frames; the normal one is a grey X alone, the hot and pressed ones a white X on
  // a red disc.
  Canvas c(48, 16);
  for (int k = 0; k < 3; ++k) {
    float cx = k * 16 + 8, cy = 8;
    Color ink = Hex(0x7A8699);
    if (k > 0) {
      c.Fill([=](float x, float y) { return SdCircle(x, y, cx, cy, 7); }, Solid(k == 1 ? Hex(0xD9534A) : Hex(0xA8332B)));
      ink = Hex(0xFFFFFF);
    }
    c.Fill([=](float x, float y) {
      return std::min(SdSegment(x, y, {cx - 3, cy - 3}, {cx + 3, cy + 3}), SdSegment(x, y, {cx - 3, cy + 3}, {cx + 3, cy - 3})) - 0.75f;
    }, Solid(ink), int(cx) - 8, 0, int(cx) + 8, 16);
  }
  return c;
}

// The default tab icon: a small globe.
Canvas MakeTabIconDefault() {
  Canvas c(16, 16);
  const float cx = 8, cy = 8, r = 6.5f;
  c.Fill([=](float x, float y) { return SdCircle(x, y, cx, cy, r); }, VGradient(1, 15, Hex(0x5D8BD6), Hex(0x27488A)));
  auto inside = [=](float x, float y) { return SdCircle(x, y, cx, cy, r - 0.8f); };
  c.Fill([&](float x, float y) {
    // Scaling x by 2.2 squeezes a circle into a narrow ellipse, the meridians; with the equator, a
    // centre line and two latitudes at ±3.2 pixels it makes the grid, clipped to 0.8 pixels inside
    // the globe.
    float meridian = std::abs(std::hypot((x - cx) * 2.2f, y - cy) - r + 0.8f) - 0.5f;
    float equator = std::abs(y - cy) - 0.45f;
    float vertical = std::abs(x - cx) - 0.45f;
    float lat = std::min(std::abs(y - (cy - 3.2f)), std::abs(y - (cy + 3.2f))) - 0.4f;
    return std::max(std::min(std::min(meridian, equator), std::min(vertical, lat)), inside(x, y));
  }, Solid(Hex(0xDCE8FF, 0.85f)));
  c.Stroke([=](float x, float y) { return SdCircle(x, y, cx, cy, r); }, Solid(Hex(0x1D3566)), 0.9f);
  return c;
}

// Loading animation: 16 frames of a gold arc turning clockwise.
Canvas MakeTabProcess() {
  Canvas c(256, 16);
  for (int f = 0; f < 16; ++f) {
    // Each of the 16 frames moves the arc's head by a sixteenth of a turn (22.5°), starting at the
    // top.
    const float cx = f * 16 + 8, cy = 8, head = f * (2 * kPi / 16);
    c.Fill([=](float x, float y) { return std::abs(SdCircle(x, y, cx, cy, 5.5f)) - 1.6f; },
           [=](float x, float y) {
             // atan2 is measured from the right; with y growing downward, adding π/2 gives 0 at
             // the top and increasing values going clockwise.
             float ang = std::atan2(y - cy, x - cx) + kPi / 2;  // 0 at the top, clockwise
             // The fraction of a turn the pixel lies behind the head, from 0 to 1; + 8π keeps
             // fmod's argument positive. In frame 4 the head is at π/2, so a pixel at the top is
             // 0.25 behind and comes out with opacity about 0.75.
             float behind = std::fmod(head - ang + 8 * kPi, 2 * kPi) / (2 * kPi);  // 0 at the head
             Color col = Mix(Hex(0xE9B949), Hex(0x3F63A8), SmoothStep(0.0f, 0.6f, behind));
             // Pixels just past the head are almost a whole turn behind and nearly transparent,
             // which gives the arc a sharp leading end and a fading tail.
             return Alpha(col, 1.0f - SmoothStep(0.0f, 0.75f, behind) * 0.95f);
           },
           int(cx) - 8, 0, int(cx) + 8, 16);
  }
  return c;
}

// Toolbar item background: normal, hover, pressed, disabled (9 x 24 each).
// Nine-grid (3, 3, 5, 21) per frame.
Canvas MakeToolbarStrip(int fw, bool dropDown) {
  // Four frames fw wide: 9 for the plain item (36 pixels) and 11 for the drop-down part (44
  // pixels), as SkinSet expects. Normal and disabled frames draw no background.
  Canvas c(fw * 4, 24);
  for (int f = 0; f < 4; ++f) {
    float l = f * fw, r = l + fw;
    auto box = [=](float x, float y) { return SdRoundRect(x, y, l + 0.5f, 0.5f, r - 0.5f, 23.5f, 2.5f); };
    if (f == 1) {
      c.Fill(box, VGradient(0, 24, Hex(0xFFFFFF, 0.85f), Hex(0xEEF3FA, 0.75f)));
      c.Stroke([&](float x, float y) { return box(x, y) + 0.5f; }, Solid(Hex(0x93A8C8)), 1.0f, int(l), 0, int(r), 24);
    } else if (f == 2) {
      c.Fill(box, VGradient(0, 24, Hex(0xB7C7DE, 0.9f), Hex(0xD3DEEC, 0.9f)));
      c.Stroke([&](float x, float y) { return box(x, y) + 0.5f; }, Solid(Hex(0x7087AB)), 1.0f, int(l), 0, int(r), 24);
    }
    // The drop-down strip carries its own arrow: navy in the first three frames, with a divider at
    // the frame's left edge in the lit ones, and the pale disabled colour in the last.
    if (dropDown && f < 3) {
      // The arrow of the drop-down part, and a divider when it is lit.
      const float cx = l + fw / 2.0f + 0.5f, cy = 12.5f;
      std::vector<Vec> tri{{cx - 3, cy - 1.5f}, {cx + 3, cy - 1.5f}, {cx, cy + 1.5f}};
      c.Fill([&](float x, float y) { return SdPolygon(x, y, tri); }, Solid(kGlyph), int(l), 0, int(r), 24);
      if (f > 0)
        c.Fill([=](float x, float y) { return SdRoundRect(x, y, l, 4, l + 1, 20, 0); }, Solid(Hex(0x93A8C8, 0.8f)),
               int(l), 0, int(r), 24);
    } else if (dropDown) {
      const float cx = l + fw / 2.0f + 0.5f, cy = 12.5f;
      std::vector<Vec> tri{{cx - 3, cy - 1.5f}, {cx + 3, cy - 1.5f}, {cx, cy + 1.5f}};
      c.Fill([&](float x, float y) { return SdPolygon(x, y, tri); }, Solid(kGlyphOff), int(l), 0, int(r), 24);
    }
  }
  return c;
}

// The rebar button's arrow: a double chevron.
Canvas MakeToolbarArrow() {
  Canvas c(16, 16);
  c.Fill([](float x, float y) {
    float d = 1e3f;
    // Two chevrons 4.5 pixels apart, each two strokes meeting at a point 3 pixels to the right of
    // its start.
    for (float ox : {4.5f, 9.0f}) {
      d = std::min(d, SdSegment(x, y, {ox, 4.5f}, {ox + 3, 8}));
      d = std::min(d, SdSegment(x, y, {ox + 3, 8}, {ox, 11.5f}));
    }
    return d - 0.8f;
  }, Solid(kGlyph));
  return c;
}

// ---------------------------------------------------------------------------
// Toolbar icons, 16 x 16: navy with gold accents

const Color kIconInk = Hex(0x2C4A7A);

Canvas MakeIconAddAccount() {
  Canvas c(16, 16);
  c.Fill([](float x, float y) { return SdCircle(x, y, 6.5f, 5, 2.8f); }, Solid(kIconInk));
  // The shoulders are a large circle centred below the canvas, cut off at row 14.
  c.Fill([](float x, float y) {
    return std::max(SdCircle(x, y, 6.5f, 15.5f, 6.2f), y - 14.0f);
  }, Solid(kIconInk));
  // The gold plus, with a light ring to lift it off the figure.
  auto plus = [](float x, float y) {
    return std::min(SdRoundRect(x, y, 9.5f, 11, 15.5f, 13, 0.4f), SdRoundRect(x, y, 11.5f, 9, 13.5f, 15, 0.4f));
  };
  // A white copy 1 pixel larger goes down first, so a light ring separates the gold plus from the
  // figure.
  c.Fill([&](float x, float y) { return plus(x, y) - 1.0f; }, Solid(Hex(0xFFFFFF)));
  c.Fill(plus, Solid(Hex(0xD39B2A)));
  return c;
}

Canvas MakeIconFullScreen() {
  Canvas c(16, 16);
  c.Fill([](float x, float y) {
    float d = 1e3f;
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        // Each corner gets a 4-pixel bracket along both edges and a diagonal stroke in toward the
        // centre.
        Vec corner{8 + sx * 6.0f, 8 + sy * 6.0f};
        d = std::min(d, SdSegment(x, y, corner, {corner.x - sx * 4.0f, corner.y}));
        d = std::min(d, SdSegment(x, y, corner, {corner.x, corner.y - sy * 4.0f}));
        d = std::min(d, SdSegment(x, y, corner, {8 + sx * 2.5f, 8 + sy * 2.5f}));
      }
    return d - 0.85f;
  }, Solid(kIconInk));
  c.Fill([](float x, float y) { return SdCircle(x, y, 8, 8, 1.4f); }, Solid(Hex(0xD39B2A)));
  return c;
}

void DrawSpeaker(Canvas& c) {
  // The speaker's body, grown by 0.2 pixels when filled so its thin tip stays visible.
  std::vector<Vec> body{{1.5f, 6}, {4.5f, 6}, {8.5f, 2.5f}, {8.5f, 13.5f}, {4.5f, 10}, {1.5f, 10}};
  c.Fill([&](float x, float y) { return SdPolygon(x, y, body) - 0.2f; }, Solid(kIconInk));
}

Canvas MakeIconVoiceOpen() {
  Canvas c(16, 16);
  DrawSpeaker(c);
  for (float r : {3.0f, 5.6f})
    c.Fill([=](float x, float y) {
      float arc = std::abs(SdCircle(x, y, 8.5f, 8, r)) - 0.75f;
      // Only the part right of x = 9.2 is kept, so the two rings show as arcs opening away from
      // the speaker.
      return std::max(arc, 9.2f - x);
    }, Solid(Hex(0xD39B2A)));
  return c;
}

Canvas MakeIconVoiceClose() {
  Canvas c(16, 16);
  DrawSpeaker(c);
  c.Fill([](float x, float y) {
    return std::min(SdSegment(x, y, {10.5f, 5.5f}, {15, 10.5f}), SdSegment(x, y, {10.5f, 10.5f}, {15, 5.5f})) - 0.85f;
  }, Solid(kCrimson));
  return c;
}

Canvas MakeIconMinimize() {
  Canvas c(16, 16);
  // A tray with an arrow going down into it.
  c.Fill([](float x, float y) {
    // A tray of three strokes: the bottom and two short sides.
    float tray = std::min(SdSegment(x, y, {2, 13.5f}, {14, 13.5f}),
                          std::min(SdSegment(x, y, {2, 10.5f}, {2, 13.5f}), SdSegment(x, y, {14, 10.5f}, {14, 13.5f})));
    return tray - 0.85f;
  }, Solid(kIconInk));
  c.Fill([](float x, float y) {
    std::vector<Vec> head{{4.5f, 6.5f}, {11.5f, 6.5f}, {8, 10.5f}};
    return std::min(SdPolygon(x, y, head), SdRoundRect(x, y, 7, 1.5f, 9, 7, 0.3f));
  }, Solid(Hex(0xD39B2A)));
  return c;
}

Canvas MakeIconTool() {
  Canvas c(16, 16);
  // A gear: a disc with eight teeth and a gold hub.
  c.Fill([](float x, float y) {
    // The radius swings between 5 and 6.9 pixels with cos(8θ), eight teeth around; SmoothStep
    // flattens the swing so the teeth come out square.
    float dx = x - 8, dy = y - 8;
    float ang = std::atan2(dy, dx), rad = std::hypot(dx, dy);
    float tooth = SmoothStep(0.35f, 0.65f, 0.5f + 0.5f * std::cos(ang * 8));
    return rad - (5.0f + 1.9f * tooth);
  }, Solid(kIconInk));
  // A gold hub with a navy hole of 1.1 pixels drawn over its centre.
  c.Fill([](float x, float y) { return SdCircle(x, y, 8, 8, 2.6f); }, Solid(Hex(0xD39B2A)));
  c.Fill([](float x, float y) { return SdCircle(x, y, 8, 8, 1.1f); }, Solid(kIconInk));
  return c;
}

// ---------------------------------------------------------------------------
// Dialogs: navy title band, light body, gold line between

const Color kBody = Hex(0xF5F7FB), kBorder = Hex(0x1A2A50);

void DrawDialogFrame(Canvas& c) {
  // Every pixel is filled, from the top down: rows 0 to 29 the title band, row 30 a gold line, the
  // rest the light body.
  const int W = c.W(), H = c.H();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Color col;
      if (y < 30)
        col = Mix(Hex(0x22396F), Hex(0x12214A), y / 29.0f);
      else if (y == 30)
        col = kGold;
      else
        col = kBody;
      // Row 1 is brightened across the band, a highlight under the border.
      if (y == 1 && x > 0 && x < W - 1) col = Mix(col, Hex(0xFFFFFF), 0.15f);
      bool edge = x == 0 || y == 0 || x == W - 1 || y == H - 1;
      if (edge) col = kBorder;
      // The inner border of the body: a hairline of the title's blue.
      if (!edge && y > 30 && (x == 1 || x == W - 2 || y == H - 2)) col = Hex(0xC9D4E6);
      c.Blend(x, y, col, 1);
    }
  // Clipped corners.
  for (Vec p : {Vec{0, 0}, Vec{float(W - 1), 0}, Vec{0, float(H - 1)}, Vec{float(W - 1), float(H - 1)}}) {
    // Each pass clears the alpha of one corner pixel only, so all four corners end up fully
    // transparent.
    auto& px = p;
    c.MaskAlpha([&](float x, float y) { return (int(x) == int(px.x) && int(y) == int(px.y)) ? 0.0f : 1.0f; });
  }
}

// Shared dialog background, nine-grid (3, 31, 281, 45).
Canvas MakeDialogBack() {
  // 284 × 48 holds a 31-row title strip and a short body, enough for the nine-grid to stretch to
  // any dialog size.
  Canvas c(284, 48);
  DrawDialogFrame(c);
  return c;
}

Canvas MakeAddAccount() {
  Canvas c(284, 150);
  DrawDialogFrame(c);
  // At size 18 the emblem has no raven, only the medallion and moon.
  DrawEmblem(c, 16, 15, 18, true);
  TextStyle title;
  title.size = 13;
  title.style = gfx::FontStyleBold;
  title.fill = GoldShader(8, 22);
  title.shadow = Hex(0x000000, 0.7f);
  DrawText(c, "登录其他账号", 30, 6, title);
  TextStyle ask;
  ask.size = 13;
  ask.style = gfx::FontStyleBold;
  ask.fill = Solid(kInk);
  DrawText(c, "新账号的游戏要在哪里打开？", 18, 42, ask);
  TextStyle line;
  line.size = 12;
  line.fill = Solid(Hex(0x4A5567));
  // Small dark-gold diamonds serve as bullets for the two answer lines.
  DrawDiamond(c, 22, 73, 2.5f, kGoldDark);
  DrawText(c, "是：在本窗口中以新标签打开", 30, 65, line);
  DrawDiamond(c, 22, 93, 2.5f, kGoldDark);
  DrawText(c, "否：在新的游戏窗口中单独打开", 30, 85, line);
  return c;
}

// Dialog buttons: 73 x 23 frames; `gold` for the confirming one.
Canvas MakeDialogButton(bool gold) {
  // Four 73-pixel frames (normal, hover, pressed, disabled), 292 pixels in all.
  Canvas c(292, 23);
  for (int f = 0; f < 4; ++f) {
    float l = f * 73.0f;
    auto box = [=](float x, float y) { return SdRoundRect(x, y, l + 0.5f, 0.5f, l + 72.5f, 22.5f, 3); };
    Color top, bottom, border;
    if (gold) {
      const Color tops[] = {Hex(0xF8E2A0), Hex(0xFDEDBE), Hex(0xD8AA4A), Hex(0xEDE6D6)};
      const Color bottoms[] = {Hex(0xD8AC4C), Hex(0xE6BE5E), Hex(0xEDCC7E), Hex(0xDCD3C0)};
      const Color borders[] = {Hex(0xA77D22), Hex(0xB98C2C), Hex(0x8A6418), Hex(0xC4B9A2)};
      // Each frame takes its top, bottom and border colours from the tables at the same index.
      top = tops[f], bottom = bottoms[f], border = borders[f];
    } else {
      const Color tops[] = {Hex(0xFFFFFF), Hex(0xFFFDF4), Hex(0xD9E1EC), Hex(0xF3F5F8)};
      const Color bottoms[] = {Hex(0xE1E8F1), Hex(0xF1E6C6), Hex(0xEEF2F7), Hex(0xECEFF3)};
      const Color borders[] = {Hex(0x9AABC4), Hex(0xC9A24A), Hex(0x7F92AF), Hex(0xCBD3DE)};
      top = tops[f], bottom = bottoms[f], border = borders[f];
    }
    c.Fill(box, VGradient(0, 23, top, bottom), int(l), 0, int(l) + 73, 23);
    c.Stroke([&](float x, float y) { return box(x, y) + 0.5f; }, Solid(border), 1.0f, int(l), 0, int(l) + 73, 23);
    // Every frame but the pressed one gets a light gloss line along its top.
    if (f != 2)
      c.Fill([=](float x, float y) { return SdRoundRect(x, y, l + 3, 1.5f, l + 70, 2.5f, 0.5f); },
             Solid(Hex(0xFFFFFF, 0.7f)), int(l), 0, int(l) + 73, 4);
  }
  return c;
}

// The dialogs' close button on the navy title band: 20 x 23 frames.
Canvas MakeDialogClose() {
  // Four 20-pixel frames; hover and pressed add a light or dark disc behind the X.
  Canvas c(80, 23);
  for (int f = 0; f < 4; ++f) {
    float l = f * 20.0f, cx = l + 10, cy = 11.5f;
    Color ink = Hex(0xD6E0F2);
    if (f == 1) {
      c.Fill([=](float x, float y) { return SdCircle(x, y, cx, cy, 8); }, Solid(Hex(0xFFFFFF, 0.14f)));
      ink = kGoldLight;
    } else if (f == 2) {
      c.Fill([=](float x, float y) { return SdCircle(x, y, cx, cy, 8); }, Solid(Hex(0x000000, 0.25f)));
      ink = kGold;
    } else if (f == 3) {
      ink = Hex(0x6E7C98);
    }
    // Adding 0.15 to GlyphClose's 0.65 leaves strokes 1 pixel wide, thinner than on the window
    // buttons.
    c.Fill([=](float x, float y) { return GlyphClose(x, y, cx, cy) + 0.15f; }, Solid(ink), int(l), 0, int(l) + 20, 23);
  }
  return c;
}

// ---------------------------------------------------------------------------

Canvas MakeIcon(int size) {
  Canvas c(size, size);
  // The emblem as a rounded square filling the whole canvas; at 16 pixels it has no raven.
  DrawEmblem(c, size / 2.0f, size / 2.0f, float(size), false);
  return c;
}

// One output image: its file name without the extension, the size its picture must have, and the
// function that draws it.
struct SkinImage {
  const char* name;
  int width, height;
  std::function<Canvas()> make;
};

std::vector<SkinImage> SkinSet() {
  // The order here is the order of the files written and of the cells on the contact sheet. Each
  // size must match what its function draws; e.g. btn_frmclose is 4 × 39 = 156 wide.
  return {
      {"bg", 1113, 606, MakeBackground},
      {"btn_frmclose", 156, 22, [] { return MakeWindowButton(39, GlyphClose, true); }},
      {"btn_frmmax", 108, 22, [] { return MakeWindowButton(27, GlyphMax, false); }},
      {"btn_frmrestore", 108, 22, [] { return MakeWindowButton(27, GlyphRestore, false); }},
      {"btn_frmmin", 108, 22, [] { return MakeWindowButton(27, GlyphMin, false); }},
      {"btn_pub_close", 80, 23, MakeDialogClose},
      {"btn_pub_normal", 292, 23, [] { return MakeDialogButton(false); }},
      {"btn_pub_ok", 292, 23, [] { return MakeDialogButton(true); }},
      {"img_addaccount", 284, 150, MakeAddAccount},
      {"img_frmback", 6, 32, MakeTitleBar},
      {"img_frmline", 45, 1, MakeTitleLine},
      {"img_fullscreen", 338, 64, MakeFullScreenBar},
      {"img_icon", 48, 48, [] { return MakeIcon(48); }},
      {"img_pub_frmback", 284, 48, MakeDialogBack},
      {"img_tab_item", 573, 32, MakeTabItem},
      {"img_tab_close", 48, 16, MakeTabClose},
      {"img_tab_icon_default", 16, 16, MakeTabIconDefault},
      {"img_tab_process", 256, 16, MakeTabProcess},
      {"img_tb_item", 36, 24, [] { return MakeToolbarStrip(9, false); }},
      {"img_tb_dropdown", 44, 24, [] { return MakeToolbarStrip(11, true); }},
      {"img_tb_arrow", 16, 16, MakeToolbarArrow},
      {"tb_addaccount", 16, 16, MakeIconAddAccount},
      {"tb_fullscreen", 16, 16, MakeIconFullScreen},
      {"tb_voiceopen", 16, 16, MakeIconVoiceOpen},
      {"tb_voiceclose", 16, 16, MakeIconVoiceClose},
      {"tb_minimize", 16, 16, MakeIconMinimize},
      {"tb_tool", 16, 16, MakeIconTool},
      {"mainicon_16", 16, 16, [] { return MakeIcon(16); }},
      {"mainicon_24", 24, 24, [] { return MakeIcon(24); }},
      {"mainicon_32", 32, 32, [] { return MakeIcon(32); }},
      {"mainicon_48", 48, 48, [] { return MakeIcon(48); }},
  };
}

// The pieces put together roughly as the windows use them, to judge the
// look: the game window's title bar with tabs, toolbar and buttons, and the
// two dialogs.
using Named = std::vector<std::pair<SkinImage, std::shared_ptr<gfx::Bitmap>>>;

// Linear search by name; gives null when that image was not made (skipped by --only or failed),
// and NineGrid returns early on null.
const gfx::Image* Find(const Named& images, const char* name) {
  for (const auto& [info, bmp] : images)
    if (std::strcmp(info.name, name) == 0) return bmp.get();
  return nullptr;
}

// Nine-grid drawing (corners as they are, the rest stretched).
void NineGrid(gfx::Graphics& g, const gfx::Image* img, gfx::RectI d, gfx::RectI s, int l, int t, int r, int b) {
  // Source and destination are cut at the same margins: l and t from the start, r and b from the
  // end.
  if (!img) return;
  const int xs[] = {s.X, s.X + l, s.X + s.Width - r, s.X + s.Width};
  const int ys[] = {s.Y, s.Y + t, s.Y + s.Height - b, s.Y + s.Height};
  const int xd[] = {d.X, d.X + l, d.X + d.Width - r, d.X + d.Width};
  const int yd[] = {d.Y, d.Y + t, d.Y + d.Height - b, d.Y + d.Height};
  // The corner cells keep their size, the edge cells stretch one way and the centre both. For
  // img_frmback (6 wide, margins 2) onto a 978-wide bar starting at x = 1, the columns go 2 → 2, 2
  // → 974, 2 → 2.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      g.DrawImage(img, gfx::RectI{xd[i], yd[j], xd[i + 1] - xd[i], yd[j + 1] - yd[j]},
                  gfx::RectI{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]});
}

std::shared_ptr<gfx::Bitmap> GameWindowMockup(const Named& im) {
  // A 980 × 120 picture of the game window's top, white behind.
  const int W = 980, H = 120;
  auto bmp = gfx::Bitmap::Create(W, H);
  auto g = gfx::Graphics::FromBitmap(bmp);
  g->SetInterpolationMode(gfx::InterpolationMode::HighQualityBicubic);
  g->Clear(0xFFFFFFFF);
  NineGrid(*g, Find(im, "img_frmback"), gfx::RectI{1, 1, W - 2, 32}, gfx::RectI{0, 0, 6, 32}, 2, 2, 2, 2);
  g->DrawImage(Find(im, "img_frmline"), gfx::RectI{1, 29, W - 2, 1}, gfx::RectI{0, 0, 45, 1});
  g->DrawImage(Find(im, "img_icon"), gfx::RectI{6, 5, 24, 24}, gfx::RectI{0, 0, 48, 48});
  auto font = gfx::Font::Create(gfx::FontFamily::FromName(kSans), 12);
  const char* captions[] = {"鸦影传说 - 双线一区", "鸦影传说 - 电信二区", "新建标签"};
  // Slice index per tab: the first is active, the second hot and the third normal.
  const int slices[] = {2, 1, 0};
  const gfx::Image* tab = Find(im, "img_tab_item");
  for (int i = 0; i < 3; ++i) {
    const int x = 36 + 230 * i, k = slices[i];
    // Each tab is drawn in three parts: the 8-pixel caps as they are, the 175-pixel middle
    // stretched to 214, so a tab is 230 wide, as the 230-pixel step has it.
    g->DrawImage(tab, gfx::RectI{x, 1, 8, 32}, gfx::RectI{k * 191, 0, 8, 32});
    g->DrawImage(tab, gfx::RectI{x + 8, 1, 214, 32}, gfx::RectI{k * 191 + 8, 0, 175, 32});
    g->DrawImage(tab, gfx::RectI{x + 222, 1, 8, 32}, gfx::RectI{k * 191 + 183, 0, 8, 32});
    if (i == 2)
      g->DrawImage(Find(im, "img_tab_process"), gfx::RectI{x + 10, 9, 16, 16}, gfx::RectI{16 * 5, 0, 16, 16});
    else
      g->DrawImage(i == 0 ? Find(im, "mainicon_16") : Find(im, "img_tab_icon_default"), x + 10, 9);
    g->DrawString(captions[i], font.get(), gfx::RectF{float(x + 30), 9, 170, 16}, gfx::StringFormat(),
                  gfx::SolidBrush(i == 0 ? 0xFF202020 : 0xFF606C79));
    g->DrawImage(Find(im, "img_tab_close"), gfx::RectI{x + 202, 9, 16, 16}, gfx::RectI{i == 1 ? 16 : 0, 0, 16, 16});
  }
  // Toolbar: account (with caption, hovered), full screen, voice, tray, tools.
  int x = W - 1 - 39 - 27 - 27 - 6 - 22 * 4 - 30 - 104;
  const gfx::Image* item = Find(im, "img_tb_item");
  auto toolItem = [&](int w, int frame, const char* icon, const char* caption, bool drop) {
    // One 9-pixel frame of the toolbar strip, nine-gridded to the item's width, with its icon 3
    // pixels in and an optional caption after it.
    NineGrid(*g, item, gfx::RectI{x, 3, w, 24}, gfx::RectI{frame * 9, 0, 9, 24}, 3, 3, 4, 3);
    g->DrawImage(Find(im, icon), x + 3, 7);
    if (caption)
      g->DrawString(caption, font.get(), gfx::RectF{float(x + 21), 7, 90, 16}, gfx::StringFormat(),
                    gfx::SolidBrush(0xFF2B2C2D));
    // The drop-down arrow takes the same frame from the 11-pixel strip, placed 19 pixels into the
    // item.
    if (drop) g->DrawImage(Find(im, "img_tb_dropdown"), gfx::RectI{x + 19, 3, 11, 24}, gfx::RectI{frame * 11, 0, 11, 24});
    // Each item moves x on by its width, so items follow one another.
    x += w;
  };
  toolItem(104, 1, "tb_addaccount", "登陆其他账号", false);
  toolItem(22, 0, "tb_fullscreen", nullptr, false);
  toolItem(22, 2, "tb_voiceopen", nullptr, false);
  toolItem(22, 0, "tb_minimize", nullptr, false);
  toolItem(30, 1, "tb_tool", nullptr, true);
  x += 6;
  // Minimise shows its normal frame; restore and close their hover frames (offsets 27 and 39).
  g->DrawImage(Find(im, "btn_frmmin"), gfx::RectI{x, 1, 27, 22}, gfx::RectI{0, 0, 27, 22});
  g->DrawImage(Find(im, "btn_frmrestore"), gfx::RectI{x + 27, 1, 27, 22}, gfx::RectI{27, 0, 27, 22});
  g->DrawImage(Find(im, "btn_frmclose"), gfx::RectI{x + 54, 1, 39, 22}, gfx::RectI{39, 0, 39, 22});
  // The page below, and the window's one-pixel frame.
  g->FillRectangle(gfx::SolidBrush(0xFFF7F3EA), gfx::RectI{2, 33, W - 4, H - 35});
  g->DrawString("（游戏页面）", font.get(), gfx::RectF{W / 2.0f - 40, 70, 120, 20}, gfx::StringFormat(),
                gfx::SolidBrush(0xFF9A8F7A));
  g->DrawRectangle(gfx::Pen(0xC8A0B4D2, 1), gfx::RectI{0, 0, W - 1, H - 1});
  return bmp;
}

std::shared_ptr<gfx::Bitmap> DialogMockups(const Named& im) {
  // Two mock-ups side by side with a 16-pixel gap: the 284-wide add-account dialog and a 343-wide
  // stretched dialog.
  auto bmp = gfx::Bitmap::Create(284 + 16 + 343, 150);
  auto g = gfx::Graphics::FromBitmap(bmp);
  auto font = gfx::Font::Create(gfx::FontFamily::FromName(kSans), 12);
  auto button = [&](const char* img, int x, int y, int frame, const char* caption) {
    g->DrawImage(Find(im, img), gfx::RectI{x, y, 73, 23}, gfx::RectI{frame * 73, 0, 73, 23});
    // Each caption is measured to centre it in the 73 × 23 button.
    gfx::RectF box = g->MeasureString(caption, font.get(), gfx::RectF{0, 0, 73, 23}, gfx::StringFormat());
    g->DrawString(caption, font.get(), gfx::RectF{x + (73 - box.Width) / 2, y + (23 - box.Height) / 2, box.Width + 1, box.Height},
                  gfx::StringFormat(), gfx::SolidBrush(0xFF383838));
  };
  g->DrawImage(Find(im, "img_addaccount"), 0, 0);
  g->DrawImage(Find(im, "btn_pub_close"), gfx::RectI{256, 2, 20, 23}, gfx::RectI{0, 0, 20, 23});
  button("btn_pub_ok", 108, 112, 1, "是");
  button("btn_pub_normal", 196, 112, 0, "否");
  const int ox = 300;
  // The 284 × 48 dialog background stretched to 343 × 126 with a 31-row top margin, so the title
  // band and gold line keep their height.
  NineGrid(*g, Find(im, "img_pub_frmback"), gfx::RectI{ox, 0, 343, 126}, gfx::RectI{0, 0, 284, 48}, 3, 31, 3, 3);
  g->DrawImage(Find(im, "btn_pub_close"), gfx::RectI{ox + 315, 2, 20, 23}, gfx::RectI{20, 0, 20, 23});
  g->DrawString("正在清除缓存...(21/45)", font.get(), gfx::RectF{ox + 15.0f, 40, 300, 16}, gfx::StringFormat(),
                gfx::SolidBrush(0xFF2B3445));
  g->FillRectangle(gfx::SolidBrush(0xFFD6DCE6), gfx::RectI{ox + 15, 64, 313, 15});
  // A progress bar: a grey track of 313 pixels with 140 of it filled.
  g->FillRectangle(gfx::SolidBrush(0xFF3F6FC0), gfx::RectI{ox + 15, 64, 140, 15});
  button("btn_pub_normal", ox + 255, 93, 0, "取消");
  return bmp;
}

// Every image on one sheet: over a checkerboard (so transparency shows), the
// small ones enlarged, each with its name and size.
bool WriteContactSheet(const Named& images,
                       const std::string& path) {
  const int W = 1600, margin = 16;
  // Lay out in rows.
  struct Cell {
    int x, y, w, h, zoom;
  };
  std::vector<Cell> cells;
  // Cells are laid out first, because the sheet's height depends on how many rows they take; the
  // first row starts 40 pixels down, under the title.
  int x = margin, y = margin + 40, rowH = 0;
  for (const auto& [info, bmp] : images) {
    // Smaller images are enlarged more: width up to 16 → ×4, up to 48 → ×3, up to 120 and height
    // up to 32 → ×3, up to 600 and height up to 64 → ×2, otherwise ×1. E.g. img_tab_item (573 ×
    // 32) becomes 1146 × 64, in a cell 86 tall with its label.
    int zoom = info.width <= 16 ? 4 : info.width <= 48 ? 3 : info.width <= 120 && info.height <= 32 ? 3 :
               info.width <= 600 && info.height <= 64 ? 2 : 1;
    // A cell is at least 120 wide so its label fits, plus 22 rows for the label.
    int w = std::max(info.width * zoom, 120), h = info.height * zoom + 22;
    // A cell that would pass the right margin starts a new row below the tallest cell of the
    // current one.
    if (x + w > W - margin) {
      x = margin;
      y += rowH + margin;
      rowH = 0;
    }
    cells.push_back({x, y, w, h, zoom});
    x += w + margin;
    rowH = std::max(rowH, h);
  }
  // The mock-ups are drawn before the sheet is made, since their heights decide its height.
  auto game = GameWindowMockup(images), dialogs = DialogMockups(images);
  const int mockTop = y + rowH + margin + 24;
  const int H = mockTop + game->Height() + margin + 24 + dialogs->Height() + margin;
  auto sheet = gfx::Bitmap::Create(W, H);
  auto g = gfx::Graphics::FromBitmap(sheet);
  g->Clear(0xFF2A2F3A);
  auto font = gfx::Font::Create(gfx::FontFamily::FromName(kSans), 12);
  auto titleFont = gfx::Font::Create(gfx::FontFamily::FromName(kSans), 18, gfx::FontStyleBold);
  g->DrawString("Corvane skin set (skin/*.png), drawn by tools/skingen", titleFont.get(), gfx::RectF{16, 12, 900, 30},
                gfx::StringFormat(), gfx::SolidBrush(0xFFE2B95A));
  gfx::SolidBrush light(0xFFF2F4F8), dark(0xFFD9DEE7), text(0xFFDDE3EE);
  for (size_t i = 0; i < images.size(); ++i) {
    const auto& [info, bmp] = images[i];
    const Cell& cell = cells[i];
    const int iw = info.width * cell.zoom, ih = info.height * cell.zoom;
    // An 8-pixel checkerboard behind each image, cut at the image's edges, shows where it is
    // transparent.
    for (int cy = 0; cy < ih; cy += 8)
      for (int cx = 0; cx < iw; cx += 8)
        g->FillRectangle(((cx + cy) / 8) % 2 ? light : dark,
                         gfx::RectI{cell.x + cx, cell.y + cy, std::min(8, iw - cx), std::min(8, ih - cy)});
    // Nearest-neighbour enlarging keeps each pixel a sharp square.
    g->SetInterpolationMode(gfx::InterpolationMode::NearestNeighbor);
    g->DrawImage(bmp.get(), gfx::RectI{cell.x, cell.y, iw, ih}, gfx::RectI{0, 0, info.width, info.height});
    std::string label = std::string(info.name) + "  " + std::to_string(info.width) + "×" + std::to_string(info.height);
    g->DrawString(label, font.get(), gfx::RectF{float(cell.x), float(cell.y + ih + 3), float(cell.w), 18},
                  gfx::StringFormat(), text);
  }
  auto heading = [&](const char* t, int top) {
    g->DrawString(t, font.get(), gfx::RectF{16, float(top - 20), 900, 18}, gfx::StringFormat(), gfx::SolidBrush(0xFFE2B95A));
  };
  heading("In use (mock-up): the game window's title bar with tabs, toolbar and caption buttons", mockTop);
  g->DrawImage(game.get(), margin, mockTop);
  const int dialogTop = mockTop + game->Height() + margin + 24;
  heading("In use (mock-up): add-account dialog and cache cleaner", dialogTop);
  g->DrawImage(dialogs.get(), margin, dialogTop);
  return sheet->SavePng(path);
}

// The application icon for the desktop's icon theme, from the same emblem as
// the embedded "img_icon" and "mainicon_*": <dir>/<N>x<N>/apps/corvane.png.
int WriteThemeIcons(const std::string& dir) {
  // Each size is tried even after a failure; any failure makes the result 1.
  int failures = 0;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code ec;
    // The error_code form reports a failure to create the folders in ec instead of throwing, so it
    // is counted like a failed write.
    std::filesystem::create_directories(folder, ec);
    const std::string path = folder + "/corvane.png";
    if (ec || !MakeIcon(size).ToBitmap()->SavePng(path)) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The icon mode is taken only with exactly three arguments, before the skin directory is read.
  if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) return WriteThemeIcons(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s <skin-dir> [--sheet <contact-sheet.png>] [--only <name>]\n"
                 "       %s --icons <icon-theme-dir>\n",
                 argv[0], argv[0]);
    // Exit status 2 for wrong usage, kept apart from 1 for failed images.
    return 2;
  }
  const std::string dir = argv[1];
  std::string sheetPath, only;
  // Options are read in pairs after the directory; an unknown option is skipped with its value,
  // and a last argument without a value is ignored.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--sheet") == 0) sheetPath = argv[i + 1];
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  int failures = 0;
  // Only images drawn and written go here, so the contact sheet shows those alone; with --only,
  // Find gives null for the others.
  std::vector<std::pair<SkinImage, std::shared_ptr<gfx::Bitmap>>> made;
  for (const SkinImage& img : SkinSet()) {
    if (!only.empty() && only != img.name) continue;
    Canvas canvas = img.make();
    // A picture whose drawn size differs from the size listed in SkinSet is not written.
    if (canvas.W() != img.width || canvas.H() != img.height) {
      std::fprintf(stderr, "%s: drawn at %dx%d, expected %dx%d\n", img.name, canvas.W(), canvas.H(), img.width, img.height);
      ++failures;
      continue;
    }
    auto bmp = canvas.ToBitmap();
    const std::string path = dir + "/" + img.name + ".png";
    if (!bmp->SavePng(path)) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      ++failures;
      continue;
    }
    std::printf("%s %dx%d\n", path.c_str(), img.width, img.height);
    made.emplace_back(img, bmp);
  }
  // A sheet that cannot be written counts as a failure but leaves the image files in place.
  if (!sheetPath.empty() && !WriteContactSheet(made, sheetPath)) {
    std::fprintf(stderr, "%s: cannot write\n", sheetPath.c_str());
    ++failures;
  }
  return failures ? 1 : 0;
}
