// How a fetched body becomes Text: GBK kept byte for byte, UTF-8 converted, and which it was.
#include "engine/todays/document_text.h"

#include <gtest/gtest.h>

#include "services/encoding.h"

namespace taotu {
namespace {

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST(DocumentText, TellsUtf8FromGbkAndKeepsEveryCharacter) {
  const Text gbk = "宝贝详情";  // GBK bytes: these sources are compiled as GB18030
  const std::string utf8 = textToUtf8(gbk);
  struct Case {
    std::string body;
    Charset charset;
    Text text;
  };
  for (const Case& c : std::vector<Case>{
           {"<meta charset=\"gbk\"><p>" + gbk, Charset::Gbk, "<meta charset=\"gbk\"><p>" + gbk},
           {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">" + utf8,
            Charset::Utf8,
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">" + gbk},
           {"<meta charset=utf-8>" + utf8, Charset::Utf8, "<meta charset=utf-8>" + gbk},
           {"\xEF\xBB\xBF"
            "var desc='" +
                utf8 + "';",
            Charset::Utf8, "var desc='" + gbk + "';"},
           // Undeclared: a JSON or script document that is valid UTF-8 is UTF-8 …
           {"{\"content\":\"" + utf8 + "\"}", Charset::Utf8, "{\"content\":\"" + gbk + "\"}"},
           {"var offer_details={\"content\":\"" + utf8 + "\"};", Charset::Utf8,
            "var offer_details={\"content\":\"" + gbk + "\"};"},
           // … and GBK text is not.
           {"var desc='" + gbk + "';", Charset::Gbk, "var desc='" + gbk + "';"},
           // A declaration wins over the look of the bytes.
           {"<meta charset=\"gb2312\">" + utf8, Charset::Gbk, "<meta charset=\"gb2312\">" + utf8},
           // A label of no charset of ours counts as none.
           {"<meta charset=\"latin1\">" + utf8, Charset::Utf8, "<meta charset=\"latin1\">" + gbk},
           {"plain ascii", Charset::Gbk, "plain ascii"},
           {std::string("abc\0"
                        "def",
                        7),
            Charset::Gbk, "abc"},
           {"", Charset::Gbk, ""},
       }) {
    const DocumentText decoded = documentText(bytesOf(c.body));
    EXPECT_EQ(decoded.charset, c.charset) << c.body;
    EXPECT_EQ(decoded.text, c.text) << c.body;
  }
}

TEST(DocumentText, ADeclarationPastTheHeadIsNotRead) {
  const std::string body = std::string(5000, ' ') + "<meta charset=\"gbk\">" + textToUtf8("宝贝");
  EXPECT_EQ(documentText(bytesOf(body)).charset, Charset::Utf8);
}

}  // namespace
}  // namespace taotu
