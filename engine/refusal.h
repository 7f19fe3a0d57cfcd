// Whether the marketplace answered an item page with something else: a login page, a slider
// check or a denial; and the words the user reads for that, and for a cookies file that
// cannot serve.
#pragma once

#include "services/http_fetch.h"

namespace taotu {

enum class Refusal {
  None,
  Login,  // sent to the login page
  Check,  // a slider or punish page to pass first
  Deny,   // refused outright for now
};

// Judged from the body (GBK or UTF-8 alike) and from every address the answer passed
// through: a login host, a punish or deny address, a slider's markup (in elements, not in
// scripts, styles or comments), or a JSON answer carrying "rgv587_flag":"sm".
Refusal refusalOf(const Bytes& body, const Text& finalAddress, const TextList& redirects);
Refusal refusalOf(const FetchAnswer& answer);

// For the message box and the status label when the item page was refused; empty for None.
Text refusalMessage(Refusal refusal);
// For the message box and the status label when the item page could not be fetched at all
// (no answer, a cut-off one, or an error status), naming its address.
Text unfetchedPageMessage(const Text& address);
// For the log and the status label when the item page holds no picture of the item (a page
// saved before it had loaded, or of today read with the old rules).
Text noItemPicturesMessage();
// The log line for a description or style sheet that was refused.
Text refusedDocumentLine(Refusal refusal, const Text& address);
// What stops a cookies file from serving, naming the file; empty when it serves.
Text cookiesFileMessage(const CookiesCheck& check, const Text& path);

}  // namespace taotu
