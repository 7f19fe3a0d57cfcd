// A fetched page, description or style sheet made Text: GBK bytes stay as they are, UTF-8
// is converted losslessly, and the result says which it was.
#pragma once

#include "services/text.h"

namespace taotu {

enum class Charset { Gbk, Utf8 };

struct DocumentText {
  Text text;
  Charset charset = Charset::Gbk;
};

// UTF-8 when the body starts with a byte-order mark, when a <meta> near its start declares
// UTF-8, or when it declares nothing and is valid UTF-8 with at least one non-ASCII byte (a
// JSON or script document; GBK text is practically never valid UTF-8). GBK otherwise. The
// text ends at the body's first zero byte, as bytesToText has it.
DocumentText documentText(const Bytes& body);

}  // namespace taotu
