#include "cli/console.h"

#include <sys/ioctl.h>

#include <algorithm>

#include "services/encoding.h"

namespace taotu {

namespace {

// UTF-8 never holds CR or LF inside a character, so line ends are mended after decoding.
std::string withLineFeeds(std::string utf8, bool& pendingCr) {
  std::string mended;
  mended.reserve(utf8.size() + 1);
  if (pendingCr && (utf8.empty() || utf8.front() != '\n')) mended += '\r';
  pendingCr = false;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '\r') {
      mended += utf8[i];
    } else if (i + 1 == utf8.size()) {
      pendingCr = true;
    } else if (utf8[i + 1] != '\n') {
      mended += '\r';
    }
  }
  return mended;
}

// No control character but the line ends and tabs reaches the terminal as it stands: an
// escape sequence from a page could rewrite what the terminal shows. The engine logs
// addresses escaped already; this holds for every other text too.
std::string withoutControls(const std::string& utf8) {
  return percentEscaped(utf8, [](unsigned char byte) {
    return (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t') || byte == 0x7F;
  });
}

// What the log holds for every picture, as any job logs it.
bool isAddress(const Text& text) {
  return text.size() >= 4 && std::equal(text.begin(), text.begin() + 4, "http", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

}  // namespace

Console::Console(std::FILE* out, std::FILE* err, bool drawProgress, bool quiet)
    : out_(out), err_(err), drawProgress_(drawProgress), quiet_(quiet) {}

void Console::log(const Text& text) {
  std::lock_guard lock(mutex_);
  // Standard output stays a list of addresses that can be piped on.
  if (isAddress(text))
    writeOut(text);
  else if (!quiet_)
    writeErr(text);
}

void Console::sheetLog(const Text& text) {
  std::lock_guard lock(mutex_);
  if (!quiet_) writeErr(text);
}

void Console::status(const Text& text) {
  std::lock_guard lock(mutex_);
  status_ = text;
}

void Console::position(int position) {
  std::lock_guard lock(mutex_);
  position_ = std::clamp(position, 0, 32767);
  if (drawProgress_) drawBar();
}

void Console::showMessage(const Text& message) {
  std::lock_guard lock(mutex_);
  writeErr(concatText(message, "\n"));
  lastMessage_ = message;
}

void Console::errorLine(const std::string& utf8) {
  std::lock_guard lock(mutex_);
  clearBar();
  std::fputs((utf8 + "\n").c_str(), err_);
  if (drawProgress_ && position_ > 0) drawBar();
}

void Console::noteLine(const std::string& utf8) {
  if (!quiet_) errorLine(utf8);
}

void Console::progressNote(const std::string& utf8) {
  std::lock_guard lock(mutex_);
  note_ = utf8;
  if (drawProgress_ && position_ > 0) drawBar();
}

void Console::endJob() {
  std::lock_guard lock(mutex_);
  if (pendingCr_) {
    pendingCr_ = false;
    writeOut("\r");
  }
  if (!outAtLineStart_) writeOut("\n");
  if (out_) std::fflush(out_);
  clearBar();
  note_.clear();
  if (!status_.empty() && status_ != lastMessage_ && !quiet_) writeErr(concatText(status_, "\n"));
  status_.clear();
  lastMessage_.clear();
  std::fflush(err_);
}

void Console::writeOut(const Text& text) {
  if (!out_) return;
  const std::string utf8 = withLineFeeds(withoutControls(textToUtf8(text)), pendingCr_);
  if (utf8.empty()) return;
  std::fwrite(utf8.data(), 1, utf8.size(), out_);
  std::fflush(out_);
  outAtLineStart_ = utf8.back() == '\n';
}

void Console::writeErr(const Text& text) {
  clearBar();
  bool pendingCr = false;
  std::string utf8 = withLineFeeds(withoutControls(textToUtf8(text)), pendingCr);
  if (pendingCr) utf8 += '\r';
  std::fwrite(utf8.data(), 1, utf8.size(), err_);
  if (drawProgress_ && position_ > 0) drawBar();
}

void Console::clearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", err_);
  barShown_ = false;
}

void Console::drawBar() {
  const int width = note_.empty() ? 40 : 20;
  const int percent = std::min(position_, 100);
  std::string bar = "\r[";
  bar.append(static_cast<size_t>(percent * width / 100), '#');
  bar.append(static_cast<size_t>(width - percent * width / 100), ' ');
  bar += "] " + std::to_string(percent) + "%";
  // A line longer than the terminal would wrap, and "\r" would then redraw only its end.
  winsize size{};
  const size_t columns =
      ioctl(fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  if (!note_.empty() && bar.size() + 3 < columns)
    bar += "  " + note_.substr(0, columns - bar.size() - 3);
  bar += "\033[K";
  std::fputs(bar.c_str(), err_);
  std::fflush(err_);
  barShown_ = true;
}

}  // namespace taotu
