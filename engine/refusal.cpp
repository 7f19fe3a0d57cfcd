#include "engine/refusal.h"

#include <algorithm>
#include <string_view>

#include "engine/ascii.h"
#include "engine/markup.h"

namespace taotu {
namespace {

using View = std::string_view;

using ascii::skipHtmlSpace;

// Hosts that only ever show the login form.
const View loginHosts[] = {"login.taobao.com", "login.tmall.com", "login.1688.com",
                           "login.m.taobao.com"};

// An absolute or protocol-relative address judged by its host, path and query.
Refusal addressRefusal(View address) {
  const size_t slashes = address.find("//");
  if (slashes == View::npos) return Refusal::None;
  const View rest = address.substr(slashes + 2);
  const size_t pathStart = std::min(rest.find_first_of("/?#"), rest.size());
  View host = rest.substr(0, pathStart);
  host = host.substr(std::min(host.size(), host.rfind('@') + 1));  // npos + 1 is 0
  host = host.substr(0, host.find(':'));
  const View path = rest.substr(pathStart);
  const auto hostIs = [host](View name) { return nameIs(host, name); };
  if (std::any_of(std::begin(loginHosts), std::end(loginHosts), hostIs)) return Refusal::Login;
  if (path.find("deny_h5") != View::npos) return Refusal::Deny;
  // A punish page on whatever host serves it: "/punish", "/punish/…", "/punish?…".
  const bool punish =
      path.find("/_____tmd_____/punish") != View::npos ||
      (path.starts_with("/punish") && (path.size() == 7 || !ascii::isAlnum(path[7])));
  if (!punish) return Refusal::None;
  return path.find("action=deny") != View::npos ? Refusal::Deny : Refusal::Check;
}

// A JSON answer, bare or wrapped in a callback, with "rgv587_flag":"sm": what its "url"
// leads to, and a check when it names nothing known.
Refusal jsonRefusal(View body) {
  size_t at = skipHtmlSpace(body, body.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  if (at < body.size() && body[at] != '{') {
    const size_t open = body.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$.", at);
    if (open == View::npos || open == at || body[open] != '(') return Refusal::None;
    at = skipHtmlSpace(body, open + 1);
  }
  if (at >= body.size() || body[at] != '{') return Refusal::None;

  // The text of the first "name": "value" pair; empty when there is none.
  const auto valueOf = [body](View name) -> View {
    for (size_t key = body.find(name); key != View::npos; key = body.find(name, key + 1)) {
      const size_t colon = skipHtmlSpace(body, key + name.size());
      if (colon >= body.size() || body[colon] != ':') continue;
      const size_t quote = skipHtmlSpace(body, colon + 1);
      if (quote >= body.size() || body[quote] != '"') continue;
      const size_t end = body.find('"', quote + 1);
      if (end == View::npos) return {};
      return body.substr(quote + 1, end - quote - 1);
    }
    return {};
  };
  if (valueOf("\"rgv587_flag\"") != "sm") return Refusal::None;
  std::string url(valueOf("\"url\""));
  for (size_t escaped = url.find("\\/"); escaped != std::string::npos;
       escaped = url.find("\\/", escaped))
    url.erase(escaped, 1);
  const Refusal named = addressRefusal(url);
  return named == Refusal::None ? Refusal::Check : named;
}

// The elements a slider check puts on its page, by id or by class.
bool marksCheck(const MarkupTag& tag) {
  const View id = attributeOf(tag, "id");
  return id == "nc_1_wrapper" || id == "baxia-dialog" || id == "nocaptcha" ||
         hasWord(attributeOf(tag, "class"), "nc-container");
}

}  // namespace

Refusal refusalOf(const Bytes& body, const Text& finalAddress, const TextList& redirects) {
  // Where the answer ended up speaks first, then the way there in order.
  Refusal byAddress = addressRefusal(finalAddress);
  for (const Text& address : redirects)
    if (byAddress == Refusal::None) byAddress = addressRefusal(address);
  if (byAddress != Refusal::None) return byAddress;
  const View text(body.data(), body.size());
  const Refusal byJson = jsonRefusal(text);
  if (byJson != Refusal::None) return byJson;
  return findTag(text, marksCheck) ? Refusal::Check : Refusal::None;
}

Refusal refusalOf(const FetchAnswer& answer) {
  return refusalOf(answer.body, answer.finalAddress, answer.redirects);
}

Text refusalMessage(Refusal refusal) {
  switch (refusal) {
    case Refusal::Login:
      return "页面需要登录：请导入浏览器的Cookies文件，或在浏览器中登录后保存网页，再打开保存的文"
             "件";
    case Refusal::Check:
      return "页面需要验证：请在浏览器中打开该页面并通过验证，再导入浏览器的Cookies文件，"
             "或保存网页后打开保存的文件";
    case Refusal::Deny:
      return "页面拒绝访问（访问过于频繁）：请稍后再试，或在浏览器中保存网页后打开保存的文件";
    case Refusal::None:
      break;
  }
  return {};
}

Text unfetchedPageMessage(const Text& address) {
  return concatText("未能获取宝贝页面（网络不通或网站未正常应答），请检查网址后再试：", address);
}

Text noItemPicturesMessage() {
  return "页面中没有宝贝的图片：请在浏览器中等页面完全加载后再保存网页，打开保存的文件；"
         "今日的宝贝页面请勾选“新版页面”";
}

Text refusedDocumentLine(Refusal refusal, const Text& address) {
  switch (refusal) {
    case Refusal::Login:
      return concatText("需要登录，未能获取：", address);
    case Refusal::Check:
      return concatText("需要验证，未能获取：", address);
    case Refusal::Deny:
      return concatText("拒绝访问，未能获取：", address);
    case Refusal::None:
      break;
  }
  return {};
}

Text cookiesFileMessage(const CookiesCheck& check, const Text& path) {
  switch (check.outcome) {
    case CookiesCheck::Outcome::Unreadable:
      return concatText("无法读取Cookies文件：", path);
    case CookiesCheck::Outcome::NoCookie:
      return concatText(
          "Cookies文件中没有可用的Cookie（需要浏览器扩展导出的cookies.txt格式，"
          "且未过期）：",
          path);
    case CookiesCheck::Outcome::Ok:
      break;
  }
  return {};
}

}  // namespace taotu
