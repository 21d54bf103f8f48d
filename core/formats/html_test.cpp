/*
 * Tests stripHtml step by step and the title and author rules for HTML, on small inline cases and
 * on Gutenberg corpus files. The strip helper converts through UTF-8 in both directions, so cases
 * can be written as narrow literals. readCorpus loads files from the directory named by
 * ORLAVIN_CORPUS_DIR.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/formats/html_parser.h"
#include "core/formats/html_strip.h"
#include "core/formats/utf.h"

namespace orlavin {
namespace {

// A file that cannot be opened yields an empty string, so a missing corpus file shows up as failed
// expectations.
std::string readCorpus(const std::string& name) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string strip(std::string_view html) { return formats::encodeUtf8(stripHtml(formats::decodeUtf8(html))); }

TEST(StripHtml, FollowsItsStepsInOrder) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"a<br>b<br/>c<br />d<BR  />e<Br\t>f", "a\nb\nc\nd\ne\nf"},
      {"a<br class=\"x\">b", "ab"},                     // a break with attributes simply disappears
      {"<p>one</p><P>two</P>three", "one\n\ntwo\n\nthree"},
      {"<?xml version=\"1.0\"?><!DOCTYPE html><!-- note -->x<b>y</b>", "xy"},
      {"<p>a</p>\n\n\n<p>b</p>", "a\n\nb"},              // runs of three or more newlines collapse
      {"a\r\n\r\n\r\nb", "a\r\n\r\n\r\nb"},              // only "\n" runs collapse
      {"  \n<div> text </div>\u00A0\n ", "text"},
      {"Fish &amp; chips &lt;3 &nbsp;", "Fish &amp; chips &lt;3 &nbsp;"},
      {"1 < 2 and more", "1 < 2 and more"},              // a "<" with no ">" after it stays
      {"a <b c", "a <b c"},
      {"<title>Kept Title</title><p>Body</p>", "Kept TitleBody"},
  };
  // Streaming c.html into the message identifies which case failed.
  for (const auto& c : cases) EXPECT_EQ(strip(c.html), c.text) << c.html;
}

// A book must never open with its style sheet or script as text.
TEST(StripHtml, DropsStyleAndScriptContents) {
  struct Case {
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"<style type=\"text/css\">p { color: red; }</style><p>Body</p>", "Body"},
      {"<SCRIPT>if (a < b) { x = \"</p>\"; }</SCRIPT>Body", "Body"},
      {"<script src=\"x.js\"/>Body", "Body"},                       // self-closing: nothing inside
      {"<script>var x = 1;", "var x = 1;"},                          // no closing tag: only the tag goes
      {"<styles>kept</styles>", "kept"},                              // another element
      {"<style>a</style >b<style>c</style\n>d", "bd"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip(c.html), c.text) << c.html;
}

TEST(StripHtml, ManyUnclosedScriptTagsKeepTheirText) {
  std::string html;
  // Twenty thousand unclosed script tags: after the first failed search for a closing tag, no
  // further search is made, so each tag is removed while its "x" stays.
  for (int i = 0; i < 20000; ++i) html += "<script>x";
  EXPECT_EQ(strip(html), std::string(20000, 'x'));
}

TEST(HtmlParser, TitleAndAuthorRules) {
  // Newline, tab and space runs become single spaces, and the ends are trimmed.
  EXPECT_EQ(htmlTitle(u"<TITLE>\n  A   Tale\tof\n Two </TITLE>"), "A Tale of Two");
  // Entities stay encoded in the title, just as they do in the text.
  EXPECT_EQ(htmlTitle(u"<title lang=\"en\">Fish &amp; Chips</title>"), "Fish &amp; Chips");
  EXPECT_EQ(htmlTitle(u"<title>   </title>"), std::nullopt);
  // A tag whose name only begins with "title" is not a title element.
  EXPECT_EQ(htmlTitle(u"<titles>x</titles>"), std::nullopt);

  EXPECT_EQ(htmlAuthor(u"<meta name=\"author\" content=\"  Ann  \">"), "Ann");
  EXPECT_EQ(htmlAuthor(u"<META NAME='Author' CONTENT='Bo'>"), "Bo");
  // The name must come before the content; the first qualifying element wins.
  EXPECT_EQ(htmlAuthor(u"<meta content=\"X\" name=\"author\"><meta name=\"author\" content=\"Y\">"), "Y");
  EXPECT_EQ(htmlAuthor(u"<meta name=\"description\" content=\"D\">"), std::nullopt);
  // An empty content value returns nullopt at once, without looking at later meta elements.
  EXPECT_EQ(htmlAuthor(u"<meta name=\"author\" content=\"\">"), std::nullopt);
}

TEST(HtmlParser, GutenbergEditionHasTitleTextAndNoStyleSheet) {
  auto result = parseHtml(readCorpus("en-alice-gutenberg.html"));
  EXPECT_EQ(result.title, "The Project Gutenberg eBook of Alice&rsquo;s Adventures in Wonderland, by Lewis Carroll");
  EXPECT_FALSE(result.author);
  std::string text = formats::encodeUtf8(result.text);
  // rfind at position 0 checks a prefix: the text must begin with the title, because stripping
  // keeps the title element's text.
  EXPECT_EQ(text.rfind("The Project Gutenberg eBook of Alice&rsquo;s", 0), 0u) << text.substr(0, 200);
  // A CSS property name appearing here would mean the style sheet leaked into the text.
  EXPECT_EQ(text.find("text-align"), std::string::npos);
  EXPECT_NE(text.find("Down the Rabbit-Hole"), std::string::npos);
  EXPECT_EQ(text.find("<h2"), std::string::npos);

  auto devils = parseHtml(readCorpus("en-devils-dictionary-gutenberg.html"));
  EXPECT_EQ(devils.title, "The Devil's Dictionary, by Ambrose Bierce");
  // Entities survive parsing, so offsets into the text count them raw.
  EXPECT_NE(formats::encodeUtf8(devils.text).find("&amp;"), std::string::npos);
}

}  // namespace
}  // namespace orlavin
