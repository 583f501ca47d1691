#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/params.h"

using namespace app;

namespace {

using Items = std::vector<std::string>;

// One SplitItems input and the exact items expected, in order; an empty vector means the text
// yields no items at all.
struct SplitCase {
  const char* text;
  Items items;
};

// The rows pin the splitting rules. "|", CR and LF all separate, and empty or all-space items are
// dropped. Leading spaces are skipped but trailing ones kept. A run opened by a single or double
// quote swallows separators until the same quote kind closes it, and an unclosed quote runs to the
// end, so "k='never closed|x=1" stays one item.
TEST(SplitItemsTest, SeparatorsQuotesAndSpaces) {
  const SplitCase cases[] = {
      {"", {}},
      {"|||", {}},
      {"|a=1|b=2|", {"a=1", "b=2"}},
      {"version=1.5\r\nurl=X", {"version=1.5", "url=X"}},
      {"a\rb\nc|d", {"a", "b", "c", "d"}},
      {"   lead| both  |  ", {"lead", "both  "}},  // leading spaces skipped, trailing kept
      {"a = b c ", {"a = b c "}},
      {"\"C:\\Program Files\\x|y.exe\" |Type=A|", {"\"C:\\Program Files\\x|y.exe\" ", "Type=A"}},
      {"k='a|b'|z", {"k='a|b'", "z"}},
      {"k=\"it's|x\"|z", {"k=\"it's|x\"", "z"}},  // the other quote kind does not end the run
      {"k='a\nb'|z", {"k='a\nb'", "z"}},          // nor does a line break inside it
      {"k='never closed|x=1", {"k='never closed|x=1"}},
      {"a=1|  |\r\n|b=2", {"a=1", "b=2"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitItems(c.text), c.items) << "text: " << c.text;
  }
}

// The key to look up, whether matching respects letter case, and the value expected. "" stands
// both for an empty value and for no match, so these rows do not tell the two apart.
struct ParamCase {
  const char* text;
  const char* key;
  bool caseSensitive;
  const char* value;
};

// The first item whose key matches wins, and the item is split at its first "=" only, so "a=b=c"
// gives "b=c". Without case, "type" and "Type" collide and the earlier one is returned; with case,
// only the exact "Type" matches. Keys are taken verbatim, spaces included. A quoted program path
// before the first separator is a single item, so an "=" inside it never becomes a key.
TEST(GetParamValueTest, FirstMatchingPairWins) {
  const ParamCase cases[] = {
      {"|Type=NewAccount|FromHandle=987|", "fromhandle", false, "987"},
      {"|type=A|Type=B|", "Type", false, "A"},
      {"|type=A|Type=B|", "Type", true, "B"},
      {"|type=A|", "Type", true, ""},
      {"|a=b=c|", "a", false, "b=c"},
      {"|=x|", "", false, ""},
      {"|=x|", "x", false, ""},
      {"|a=|a=2|", "a", false, ""},  // an empty value is still the first match
      {"|novalue|a=1|", "novalue", false, ""},
      {"\"/opt/my games/corvane\" |type=AutoStart|", "TYPE", false, "AutoStart"},
      {"\"/opt/type=x/corvane\" |type=AutoStart|", "type", false, "AutoStart"},
      {"version=1.5\r\nurl=http://h/x?a=1&b=2\r\n", "url", false, "http://h/x?a=1&b=2"},
      {"|Name=  padded  |", "name", false, "  padded  "},
      {"|key =v|", "key", false, ""},  // the space belongs to the key
      {"|ÄBC=1|äbc=2|", "äbc", false, "2"},  // only A-Z are folded
      {"", "a", false, ""},
  };
  for (const ParamCase& c : cases) {
    EXPECT_EQ(GetParamValue(c.text, c.key, c.caseSensitive), c.value)
        << "text: " << c.text << " key: " << c.key;
  }
}

struct AppItemCase {
  const char* address;
  int n;
  bool strip;
  const char* item;
};

TEST(GetAppUrlItemTest, ItemsOfAppAddresses) {
  const AppItemCase cases[] = {
      {"APP://loadgame:Abc|next|", 1, true, "Abc"},
      {"APP://loadgame:Abc|next|", 1, false, "loadgame:Abc"},
      {"APP://loadgame:Abc|next|", 2, true, "next"},
      {"APP://loadgame:Abc|next|", 3, true, ""},
      {"APP://loadgame:Abc|next|", 0, true, ""},
      {"APP://loadgame:Abc|next|", -1, false, ""},
      {"app://LoadGame:%E6%B5%8B|http://g.example/play?s=1|", 2, true, "//g.example/play?s=1"},
      {"app://LoadGame:%E6%B5%8B|http://g.example/play?s=1|", 2, false, "http://g.example/play?s=1"},
      {"app://minimize/", 1, true, "minimize/"},
      {"http://loadgame:Abc|next|", 1, true, ""},
      {"app:/x|y", 1, false, ""},
      {"app:", 1, false, ""},
      {"app://", 1, false, ""},
  };
  for (const AppItemCase& c : cases) {
    EXPECT_EQ(GetAppUrlItem(c.address, c.n, c.strip), c.item)
        << "address: " << c.address << " n: " << c.n << " strip: " << c.strip;
  }
}

// A URL without a query gets "?" before the parameter, one with a query gets "&". Nothing is
// appended when the parameter text already occurs anywhere in the URL, compared without case,
// which is why "SRCID=X" and even "srcid=xy" count as present. "srcid=" alone does not contain
// "srcid=x", so a second one is added.
TEST(AddUrlParamTest, AppendsOnlyWhenMissing) {
  const struct {
    const char* url;
    const char* param;
    const char* result;
  } cases[] = {
      {"http://h/a.php", "srcid=x", "http://h/a.php?srcid=x"},
      {"http://h/a.php?b=1", "srcid=x", "http://h/a.php?b=1&srcid=x"},
      {"http://h/a.php?srcid=", "srcid=x", "http://h/a.php?srcid=&srcid=x"},
      {"http://h/a.php?SRCID=X", "srcid=x", "http://h/a.php?SRCID=X"},
      {"http://h/a.php?q=1&srcid=xy", "srcid=x", "http://h/a.php?q=1&srcid=xy"},  // any substring
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddUrlParam(c.url, c.param), c.result) << c.url << " + " << c.param;
  }
}

// The name keeps what follows the last "\", "/" or ":", then is cut at its first "(", ")" or ".".
// So "C:\dl\weiduan-abc(2).exe" gives "weiduan-abc" and "x)y(z" gives "x". A name that starts with
// a cut character, or a path ending in a separator, comes out empty.
TEST(CleanSourceIdTest, KeepsTheBareName) {
  const struct {
    const char* text;
    const char* id;
  } cases[] = {
      {"C:\\dl\\weiduan-abc(2).exe", "weiduan-abc"},
      {"site.one", "site"},
      {"weiduan-unknow", "weiduan-unknow"},
      {"D:weiduan", "weiduan"},
      {"a:b\\c:d", "d"},
      {"x)y(z", "x"},
      {"(abc)", ""},
      {"dir\\", ""},
      {"/unix/path/name.exe", "name"},
      {"/opt/dl/weiduan-abc(2).exe", "weiduan-abc"},
      {"a\\b/c", "c"},
      {"a/b\\c:d/e", "e"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanSourceId(c.text), c.id) << c.text;
}

// Letters, digits, "-", "_", "." and "~" pass through unchanged. Every other byte, including each
// byte of a multibyte UTF-8 character and control bytes, becomes %XX with upper-case hex. So "%"
// becomes "%25" and "+" becomes "%2B" instead of standing for a space.
TEST(EncodeQueryValueTest, KeepsIdentifiersAndEncodesWhatWouldChangeTheAddress) {
  const struct {
    const char* value;
    const char* encoded;
  } cases[] = {
      {"weiduan-abc", "weiduan-abc"},
      {"Site_01.x~y", "Site_01.x~y"},
      {"", ""},
      {"a&b=c", "a%26b%3Dc"},
      {"x#frag", "x%23frag"},
      {"q?r", "q%3Fr"},
      {"two words", "two%20words"},
      {"100%", "100%25"},
      {"a+b", "a%2Bb"},
      {"渠道", "%E6%B8%A0%E9%81%93"},
      {"\r\n\x01", "%0D%0A%01"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeQueryValue(c.value), c.encoded) << c.value;
}

// Hex digits of either case are accepted. "+" decodes to a space while "%2B" gives a literal "+",
// and "%%" is a literal "%", so "%%41" stays the three characters "%41". The decoded bytes are
// then checked as UTF-8: invalid, overlong and surrogate sequences are dropped without error,
// while valid ones survive, including a four-byte sequence and an embedded NUL, which is why
// decoded is a std::string.
TEST(UrlDecodeUtf8Test, DecodesEscapesAndUtf8) {
  const struct {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"%E6%B5%8B%E8%AF%95", "测试"},
      {"%e6%b5%8b", "测"},
      {"a+b%20c", "a b c"},
      {"100%%", "100%"},
      {"%%41", "%41"},
      {"%2B", "+"},
      {"测试", "测试"},              // text that is UTF-8 already stays as it is
      {"a%FFb%C3", "ab"},            // invalid sequences are lost
      {"%C0%AF", ""},                // overlong form
      {"%ED%A0%80x", "x"},           // surrogate
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%00", std::string(1, '\0')},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecodeUtf8(c.text), c.decoded) << c.text;
}

TEST(UrlDecodeUtf8Test, MalformedEscapesRaise) {
  // A "%" at the end, a "%" with fewer than two hex digits, or a non-hex character after "%"
  // throws rather than passing through. "%%%" fails because the third "%" has nothing after it.
  for (const char* text : {"%", "abc%", "%4", "%G1", "%4G", "%%%", "a%-1", "%\xE6\xB5"}) {
    EXPECT_THROW(UrlDecodeUtf8(text), UrlDecodeError) << text;
  }
}

}  // namespace
