// The glyph widths every bitmap font of the skin shares, for the characters
// 32 (blank) to 126 ('~'); read by the editor's fonts and by the skin
// generator that draws the glyph images. Plain data, any thread.
#pragma once

constexpr int kBitmapFontFirstChar = 32;
constexpr int kBitmapFontGlyphs = 95;
// The sum of the widths: the width of every glyph image.
constexpr int kBitmapFontImageWidth = 567;

extern const int BitmapFontWidths[kBitmapFontGlyphs];
