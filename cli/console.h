// taotu-cli's terminal: the image-URL log's addresses go to standard output in UTF-8; its
// other lines (a summary, a refused document), the style sheets, messages, the last status and
// a progress bar to standard error.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "services/text.h"

namespace taotu {

class Console {
 public:
  // The progress bar is drawn on err only when drawProgress is set (err is a terminal).
  // Without out the log's addresses go nowhere; quiet keeps to err only the messages' texts
  // and errorLine's.
  Console(std::FILE* out, std::FILE* err, bool drawProgress, bool quiet = false);

  // A piece of the image-URL log: a picture's address (anything that begins with "http") to
  // out, any other line to err.
  void log(const Text& text);
  // A piece of the style sheets' log, to err.
  void sheetLog(const Text& text);
  // The status text, shown when the job ends.
  void status(const Text& text);
  // The progress bar's position (0..32767; it shows 0..100).
  void position(int position);

  // A message's text, on standard error.
  void showMessage(const Text& message);
  // A line of the program's own (UTF-8, without its line end) on standard error, quiet or not.
  void errorLine(const std::string& utf8);
  // The same, unless quiet.
  void noteLine(const std::string& utf8);
  // What the progress bar shows after its percentage (UTF-8); redrawn at once.
  void progressNote(const std::string& utf8);
  // After each job: ends the output line, clears the progress bar and shows the last status
  // text (unless a message just said the same), then forgets it so that the next job starts
  // afresh.
  void endJob();

 private:
  // Each of these expects mutex_ held.
  void writeOut(const Text& text);
  void writeErr(const Text& text);
  void clearBar();
  void drawBar();

  std::mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
  bool drawProgress_;
  bool quiet_;
  std::string note_;
  bool barShown_ = false;
  // A CR that ended the last piece of output, held until it is known whether LF follows.
  bool pendingCr_ = false;
  bool outAtLineStart_ = true;
  Text status_;
  Text lastMessage_;  // shown during the job
  int position_ = 0;
};

}  // namespace taotu
