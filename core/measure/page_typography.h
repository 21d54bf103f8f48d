#pragma once
// The page typographies of the reader's themes: everything that decides how tall a drawn
// page is. The values live in page_typography.json, which gen_typography.mjs turns into the
// page's style sheet and into this module's table, so the measuring probe measures what the
// page draws. A layout is made for one typography and is laid out again for another.

#include <string_view>

namespace orlavin::measure {

struct ParagraphTypography {
  double indentEm = 0;  // first-line indent
  double wordSpacingPx = 0;
  bool justify = false;  // moves no break, but says the book themes' rules apply
  bool hyphenate = false;
};

struct HeadingTypography {
  std::string_view fontFamily;  // CSS font-family list
  double fontSizeEm = 0;        // of the page's font size; 0 when fontSizePx applies
  double fontSizePx = 0;
  int fontWeight = 600;
  double lineHeight = 1.3;  // of the heading's own size
  double letterSpacingEm = 0;
  bool smallCaps = false;  // small capitals over lower-cased text
  double marginTopPx = 0;
  double marginBottomPx = 0;

  double sizeFor(double pageFontSizePx) const { return fontSizeEm > 0 ? fontSizeEm * pageFontSizePx : fontSizePx; }
};

struct DropCapTypography {
  bool present = false;  // the first letter of a paragraph after a heading floats beside its first lines
  double fontSizeEm = 0;
  int fontWeight = 600;
  double lineHeight = 0;
  double paddingTopEm = 0;  // of the drop cap's own size
  double paddingRightPx = 0;
};

struct PageTypography {
  std::string_view name;  // recorded with every stored layout
  ParagraphTypography paragraph;
  HeadingTypography heading;
  DropCapTypography dropCap;
};

struct ThemeTypography {
  std::string_view theme;
  const PageTypography* typography;
};

// The page's line height (unitless) and the space below each paragraph.
double pageLineHeight();
double paragraphSpacingPx();

// The typography a theme draws pages with; themes the table does not name draw the default one.
const PageTypography& typographyOfTheme(std::string_view theme);

// The typography of that name; an unknown name (a layout of no recorded typography) gives the default one.
const PageTypography& typographyNamed(std::string_view name);

}  // namespace orlavin::measure
