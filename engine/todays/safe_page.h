// "详情.html" made safe to open and whole: nothing in it runs code when a browser opens it,
// and it is a complete page declaring the charset its bytes are in.
#pragma once

#include "services/text.h"

namespace taotu {

// The HTML without what would run code when a browser opens it: <script> elements with what
// they hold, event attributes (on…), srcdoc, and attributes whose address is javascript: or
// vbscript: (in any spelling a browser accepts), or a data: document outside a picture.
Text withoutScripts(const Text& html);

// The page declares the charset its bytes are in (gb18030, as Text is): every <meta> charset
// made gb18030, or one put in the head; a fragment gets a whole page around it.
Text completePage(const Text& body);

}  // namespace taotu
