// Finds the addresses a page, a description or a style sheet names, in every form today's
// pages write them: absolute, protocol-relative, JSON- and HTML-escaped, in script data,
// attributes, element text and url(). Only absolute http and https addresses come out.
#pragma once

#include <cstddef>
#include <vector>

#include "services/text.h"

namespace taotu {

// Where an address stands, as far as the picture rules need to know.
enum class AddressContext {
  Plain,              // script code, free text, anything below
  Attribute,          // a markup attribute such as src or href
  LazyAttribute,      // an attribute holding a lazy image's real address (data-src …)
  Poster,             // a video's cover
  CssUrl,             // url() or image-set(), in a style attribute or a style sheet
  ElementText,        // the text right after a tag: <img …>ADDRESS</img>
  ScriptValue,        // a string of script data
  ScriptPictureList,  // a string of script data under a picture key (images, propertyPics …)
};

struct FoundAddress {
  Text address;       // absolute http or https, its escapes undone
  size_t offset = 0;  // the address as written in the text: its first byte …
  size_t length = 0;  // … and its length in bytes
  AddressContext context = AddressContext::Plain;
};

// Every address in the text, in order of appearance. documentAddress is where the text came
// from: a protocol-relative address takes its scheme, or "https:" when it is not http or
// https (a saved page's file path). Relative addresses are not found here.
std::vector<FoundAddress> findAddresses(const Text& text, const Text& documentAddress);

}  // namespace taotu
