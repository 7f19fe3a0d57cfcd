// "详情.html" made safe to open and whole: nothing in it runs code when a browser opens it,
// and it is a complete page declaring the charset its bytes are in.
#pragma once

#include "services/text.h"

namespace taotu {

// "详情.html" as it will be written: the page completed (completePage), then made safe as a
// whole, read as a browser reads it. Nothing in it runs code or leaves the page: no script,
// iframe, object, embed, applet, frame, frameset, base, portal, svg or math element, no
// <meta http-equiv=refresh>, nothing withoutScripts would take out; nothing that reaches
// outside the item folder but pictures and links a buyer clicks (page_reach, safe_style),
// no form that sends anywhere; and no byte that would make a browser read the page in
// another encoding (a UTF-16 or UTF-8 byte order mark, ESC).
Text safePage(const Text& body);

// The original rules' "详情.html": the description as it came, made safe as safePage makes a
// page, but neither completed nor given a charset, so that a description with nothing to
// take out is written byte for byte as it came.
Text safeDescriptionPage(const Text& body);

// The HTML without what would run code when a browser opens it: <script> elements with what
// they hold, event attributes (on…), srcdoc, and attributes whose address is javascript: or
// vbscript: (in any spelling a browser accepts), or a data: document outside a picture. Read
// as a browser reads it: what a raw-text element (style, title, textarea…) holds keeps no "<",
// so it is text whatever element it is read in, a <![CDATA[ goes, and a tag the text ends in
// is dropped, as a browser drops it.
Text withoutScripts(const Text& html);

// The page declares the charset its bytes are in (gb18030, as Text is): every <meta> charset
// made gb18030, or one put in the head where a browser sees it begin; a fragment gets a
// whole page around it.
Text completePage(const Text& body);

}  // namespace taotu
