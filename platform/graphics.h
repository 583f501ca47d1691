#pragma once
// The 2D graphics library every skin picture, caption and surface goes
// through: images decoded from PNG, 32-bit ARGB bitmaps, drawing surfaces on a
// bitmap or on a window's backing store, solid brushes, pens, fonts and text
// layout. Colours are 0xAARRGGBB; drawing blends source over destination by
// its alpha; font sizes are pixels. The enumeration values keep the numbers
// the toolkit's parameter records use (smoothing 4, interpolation 7, text
// hint 3). User-interface thread only.
//
// Objects are shared through std::shared_ptr; the factories return nullptr
// only where a comment says so. Pointer arguments may be null: drawing a
// null image does nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backing_store.h"
#include "platform/types.h"

namespace platform::gfx {

using Argb = uint32_t;

constexpr Argb MakeArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (Argb(a) << 24) | (Argb(r) << 16) | (Argb(g) << 8) | Argb(b);
}
constexpr uint8_t AlphaOf(Argb c) { return uint8_t(c >> 24); }
constexpr uint8_t RedOf(Argb c) { return uint8_t(c >> 16); }
constexpr uint8_t GreenOf(Argb c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueOf(Argb c) { return uint8_t(c); }

// Boxes given as left, top, width, height (integer and real pixel units).
struct RectI {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const RectI&, const RectI&) = default;
};
struct RectF {
  float X = 0;
  float Y = 0;
  float Width = 0;
  float Height = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
};
inline RectI ToRectI(const TRect& r) { return RectI{r.Left, r.Top, r.Width(), r.Height()}; }
inline RectF ToRectF(const RectI& r) {
  return RectF{float(r.X), float(r.Y), float(r.Width), float(r.Height)};
}

enum class SmoothingMode : int32_t {
  Default = 0, HighSpeed = 1, HighQuality = 2, None = 3, AntiAlias = 4,
};
enum class InterpolationMode : int32_t {
  Default = 0, LowQuality = 1, HighQuality = 2, Bilinear = 3, Bicubic = 4,
  NearestNeighbor = 5, HighQualityBilinear = 6, HighQualityBicubic = 7,
};
enum class TextRenderingHint : int32_t {
  SystemDefault = 0, SingleBitPerPixelGridFit = 1, SingleBitPerPixel = 2,
  AntiAliasGridFit = 3, AntiAlias = 4, ClearTypeGridFit = 5,
};
// SourceCopy replaces destination pixels (alpha included) instead of blending.
enum class CompositingMode : int32_t { SourceOver = 0, SourceCopy = 1 };

// Font style flags (combine with |).
using FontStyleFlags = int32_t;
constexpr FontStyleFlags FontStyleRegular = 0;
constexpr FontStyleFlags FontStyleBold = 1;
constexpr FontStyleFlags FontStyleItalic = 2;
constexpr FontStyleFlags FontStyleUnderline = 4;
constexpr FontStyleFlags FontStyleStrikeout = 8;

// ---------------------------------------------------------------------------
// Images

// A picture of fixed size. Decoded images are read-only; Bitmap adds writing.
class Image {
 public:
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Decodes a PNG held in memory. The bytes are kept with the image for as
  // long as it lives. nullptr when the data is not a decodable PNG.
  static std::shared_ptr<Image> DecodePng(std::vector<uint8_t> bytes);
  static std::shared_ptr<Image> DecodePng(const void* data, size_t size);
  // A picture from outside (a site icon): an ICO file (its 16 x 16 image,
  // else its best one scaled to 16 x 16; BMP or PNG inside), PNG, GIF or
  // JPEG, told apart by their first bytes. nullptr for anything else, for
  // data that does not decode, and above 1 MiB of data or 1 Mpixel.
  static std::shared_ptr<Image> DecodeOutside(std::vector<uint8_t> bytes);
  // The same from a file (at most 1 MiB is read); an empty image (0 x 0, on
  // which drawing shows nothing) when the file is missing or does not decode.
  static std::shared_ptr<Image> FromFile(const std::string& path);

  int32_t Width() const;
  int32_t Height() const;
  // A pixel as plain (not premultiplied) 0xAARRGGBB; 0 outside the image.
  Argb GetPixel(int32_t x, int32_t y) const;
  // The encoded bytes a decoded image came from (empty for a bitmap).
  const std::vector<uint8_t>& EncodedBytes() const;
  // Writes the picture as a 32-bit PNG with alpha.
  bool SavePng(const std::string& path) const;
  std::vector<uint8_t> EncodePng() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  explicit Image(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// A 32-bit ARGB bitmap, transparent black when created. A size below 1 gives
// an empty bitmap: a valid object on which drawing does nothing.
class Bitmap : public Image {
 public:
  static std::shared_ptr<Bitmap> Create(int32_t width, int32_t height);
  // A writable copy of any image.
  static std::shared_ptr<Bitmap> CopyOf(const Image& image);

  void SetPixel(int32_t x, int32_t y, Argb color);
  // The premultiplied pixels (backing-store layout) for bulk copies. Call
  // PixelsChanged after writing through the view.
  PixelView Pixels();
  void PixelsChanged();

 private:
  explicit Bitmap(std::unique_ptr<Impl> impl);
};

// ---------------------------------------------------------------------------
// Drawing tools

class SolidBrush {
 public:
  explicit SolidBrush(Argb color) : color_(color) {}
  Argb Color() const { return color_; }
  void SetColor(Argb color) { color_ = color; }

 private:
  Argb color_;
};

class Pen {
 public:
  explicit Pen(Argb color, float width = 1.0f) : color_(color), width_(width) {}
  Argb Color() const { return color_; }
  float Width() const { return width_; }
  void SetColor(Argb color) { color_ = color; }
  void SetWidth(float width) { width_ = width; }

 private:
  Argb color_;
  float width_;
};

// A 5 x 5 colour matrix applied to [r g b a 1] (a row vector, components 0..1)
// of every source pixel; m[3][3] is the alpha factor.
struct ColorMatrix {
  float m[5][5] = {};
  static ColorMatrix Identity();
  static ColorMatrix AlphaFactor(float alpha);
};

class ImageAttributes {
 public:
  void SetColorMatrix(const ColorMatrix& matrix) { matrix_ = matrix; hasMatrix_ = true; }
  void ClearColorMatrix() { hasMatrix_ = false; }
  bool HasColorMatrix() const { return hasMatrix_; }
  const ColorMatrix& Matrix() const { return matrix_; }

 private:
  ColorMatrix matrix_ = ColorMatrix::Identity();
  bool hasMatrix_ = false;
};

// ---------------------------------------------------------------------------
// Text

// A font family by name. Never fails: a family that is not installed falls
// back to an installed face that covers Chinese text.
class FontFamily {
 public:
  static std::shared_ptr<FontFamily> FromName(const std::string& name);
  const std::string& RequestedName() const { return requested_; }
  // The installed family actually used.
  const std::string& Name() const { return resolved_; }

  FontFamily(std::string requested, std::string resolved)
      : requested_(std::move(requested)), resolved_(std::move(resolved)) {}

 private:
  std::string requested_;
  std::string resolved_;
};

class Font {
 public:
  // `size` is in pixels; a missing family uses the fallback face.
  static std::shared_ptr<Font> Create(std::shared_ptr<FontFamily> family, float size,
                                      FontStyleFlags style = FontStyleRegular);
  ~Font();
  const std::shared_ptr<FontFamily>& Family() const { return family_; }
  float Size() const { return size_; }
  FontStyleFlags Style() const { return style_; }
  // Whether every character of the text has a glyph in this font or in the
  // faces the system substitutes for it (nothing would show as a box).
  bool HasGlyphsFor(const std::string& text) const;

  struct Impl;
  Impl& impl() const { return *impl_; }
  Font(std::shared_ptr<FontFamily> family, float size, FontStyleFlags style);

 private:
  std::shared_ptr<FontFamily> family_;
  float size_;
  FontStyleFlags style_;
  std::unique_ptr<Impl> impl_;
};

// Text layout flags. With no flags the text wraps at words inside the layout
// box and is clipped to it.
constexpr int32_t StringFormatFlagsNoWrap = 0x1000;
constexpr int32_t StringFormatFlagsNoClip = 0x4000;

// What becomes of text longer than its layout box: cut at the box's edge, or
// (on one line, with NoWrap) shortened to end in an ellipsis inside it.
enum class StringTrimming { None, EllipsisCharacter };

class StringFormat {
 public:
  explicit StringFormat(int32_t flags = 0, uint16_t language = 0)
      : flags_(flags), language_(language) {}
  int32_t Flags() const { return flags_; }
  uint16_t Language() const { return language_; }
  StringTrimming Trimming() const { return trimming_; }
  void SetTrimming(StringTrimming trimming) { trimming_ = trimming; }

 private:
  int32_t flags_;
  uint16_t language_;
  StringTrimming trimming_ = StringTrimming::None;
};

// ---------------------------------------------------------------------------
// Drawing surfaces

class Graphics {
 public:
  // A surface drawing into the bitmap (kept alive by the surface).
  static std::shared_ptr<Graphics> FromBitmap(std::shared_ptr<Bitmap> bitmap);
  // A surface drawing into the window's backing store; every operation
  // presents what it drew. Survives resizes of the window; draws nothing once
  // the window is gone.
  static std::shared_ptr<Graphics> FromWindow(Hwnd hwnd);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // The whole surface (or the clip area) becomes `color`, alpha included.
  void Clear(Argb color);
  void FillRectangle(const SolidBrush& brush, const RectI& rect);
  void FillRectangle(const SolidBrush& brush, const RectF& rect);

  // The whole image at its own size with its top-left corner at (x, y).
  void DrawImage(const Image* image, int32_t x, int32_t y);
  // The source box of the image scaled into the destination box with the
  // interpolation mode in force; pixel-exact when the sizes match on whole
  // pixels. Filtering reads only pixels inside the source box (its edges are
  // extended), so a frame of a strip or a piece of a nine-grid never picks up
  // its neighbours' colours.
  void DrawImage(const Image* image, const RectI& dest, const RectI& source,
                 const ImageAttributes* attributes = nullptr);
  void DrawImage(const Image* image, const RectF& dest, const RectF& source,
                 const ImageAttributes* attributes = nullptr);
  // The same, with filtering limited to `sampleLimit` (image pixels) instead
  // of the source box: drawing one part of a stretched picture with the part's
  // source box and the whole picture's box as the limit gives the same pixels
  // as drawing the whole picture.
  void DrawImage(const Image* image, const RectF& dest, const RectF& source,
                 const ImageAttributes* attributes, const RectI& sampleLimit);

  // Outline whose line is centred on the box edges: with a 1-pixel pen,
  // (x, y, w, h) paints columns x and x + w and rows y and y + h.
  void DrawRectangle(const Pen& pen, const RectI& rect);
  void DrawRectangle(const Pen& pen, const RectF& rect);

  // Measures the text laid out in the layout box (word-wrapped to its width;
  // a width or height of 0 means unlimited). The result starts at the box's
  // top-left corner and is at most the box's size.
  RectF MeasureString(const std::string& text, const Font* font, const RectF& layout,
                      const StringFormat& format) const;
  // Draws the text laid out as MeasureString does, clipped to the box.
  void DrawString(const std::string& text, const Font* font, const RectF& layout,
                  const StringFormat& format, const SolidBrush& brush);

  SmoothingMode GetSmoothingMode() const { return smoothing_; }
  void SetSmoothingMode(SmoothingMode mode) { smoothing_ = mode; }
  InterpolationMode GetInterpolationMode() const { return interpolation_; }
  void SetInterpolationMode(InterpolationMode mode) { interpolation_ = mode; }
  TextRenderingHint GetTextRenderingHint() const { return textHint_; }
  void SetTextRenderingHint(TextRenderingHint hint) { textHint_ = hint; }
  CompositingMode GetCompositingMode() const { return compositing_; }
  void SetCompositingMode(CompositingMode mode) { compositing_ = mode; }

  // Limits drawing to `area` without `excluded`.
  void SetClip(const RectI& area);
  void SetClipExclude(const RectI& area, const RectI& excluded);
  // Back to no limit.
  void ResetClip();

  // Width and height of the surface in pixels (0 for a window that is gone).
  int32_t Width() const;
  int32_t Height() const;

  struct Target;

 private:
  explicit Graphics(std::unique_ptr<Target> target);
  friend struct GraphicsAccess;

  std::unique_ptr<Target> target_;
  SmoothingMode smoothing_ = SmoothingMode::Default;
  InterpolationMode interpolation_ = InterpolationMode::Default;
  TextRenderingHint textHint_ = TextRenderingHint::SystemDefault;
  CompositingMode compositing_ = CompositingMode::SourceOver;
  bool clipped_ = false;
  RectI clipArea_;
  RectI clipExcluded_;
};

// ---------------------------------------------------------------------------
// The desktop's icon-title font (the toolkit's default caption font): face
// name (at most 31 characters) and height in pixels. Under GTK it follows the
// desktop font setting; headless (or before GTK is up) a fixed CJK face.
struct IconTitleFontSetting {
  std::string faceName;
  int32_t height = 0;
};
IconTitleFontSetting GetIconTitleFontSetting();

}  // namespace platform::gfx
