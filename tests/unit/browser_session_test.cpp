// A session's cookies as one item of the parameter format (the hand-off
// carries them to another instance): they come back as they went, and
// nothing of them can end the item early or smuggle another item in.
#include <gtest/gtest.h>

#include "app/params.h"
#include "platform/browser.h"

using platform::BrowserCookie;
using platform::BrowserSession;

namespace {

TEST(BrowserSessionTest, CookiesComeBackAsTheyWentAndStayOneItem) {
  const BrowserSession session{{
      {"127.0.0.1", "/", "player", "A"},
      {".game.example.com", "/play", "sid", "a|b=c; d\"e'f g", 1893456000, true, true, "Strict"},
      {"game.example.com", "/", "empty", "", -1, false, false, "None"},
      {"game.example.com", "/", "名字", "账号%7C1", 0, false, true, "Lax"},
  }};
  const std::string text = session.Encode();
  for (char c : text) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << text;
  EXPECT_EQ(BrowserSession::Decode(text), session);

  // As the last item of a hand-off: the items before it read as before.
  const std::string items = "LockCaption=a|DestUrl=http://g/1?x=y|Session=" + text;
  EXPECT_EQ(app::GetParamValue(items, "DestUrl"), "http://g/1?x=y");
  EXPECT_EQ(BrowserSession::Decode(app::GetParamValue(items, "Session")), session);

  EXPECT_EQ(BrowserSession::Decode(BrowserSession{}.Encode()), BrowserSession{});
}

TEST(BrowserSessionTest, ACookieThatCannotBeWrittenIsLeftOut) {
  const BrowserSession session{{
      {"h", "/", "tab", "a\tb"},
      {"h", "/", "line", "a\nb"},
      {"h", "/", "kept", "v"},
  }};
  const auto back = BrowserSession::Decode(session.Encode());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cookies, (std::vector<BrowserCookie>{{"h", "/", "kept", "v"}}));
}

TEST(BrowserSessionTest, TextThatIsNoSessionGivesNothing) {
  for (const char* text : {"", "a|b", "abc=", "a b", "%41", "QQ=", "A",
                           // another layout: "cookies 2\nh\t/\tn\tv\t-1\t\t"
                           "Y29va2llcyAyCmgJLwluCXYJLTEJCQ"})
    EXPECT_FALSE(BrowserSession::Decode(text)) << text;
}

TEST(BrowserSessionTest, LinesThatAreNoCookieAreSkipped) {
  // "cookies 1" and the lines: a good one; too few fields; no name; an expiry
  // that is no number; one before -1; an unknown flag; an unknown SameSite;
  // no domain; and a good last one.
  const auto back = BrowserSession::Decode(
      "Y29va2llcyAxCmgJLwlnb29kCXYJLTEJCQpoCS8JZmV3CXYJLTEJCmgJLwkJdgktMQkJCmgJLwliYWR0aW1lCXYJc29vbgkJCmgJLwlwYX"
      "N0CXYJLTIJCQpoCS8JYmFkZmxhZwl2CS0xCXgJCmgJLwliYWRzaXRlCXYJLTEJCUxvb3NlCgkvCW5vZG9tYWluCXYJLTEJCQouaAkvcAls"
      "YXN0CXcJNwlzaAlTdHJpY3Q");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->cookies, (std::vector<BrowserCookie>{{"h", "/", "good", "v"},
                                                       {".h", "/p", "last", "w", 7, true, true, "Strict"}}));
}

}  // namespace
