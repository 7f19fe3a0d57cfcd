// Where an address in a written page leads when a browser opens the page from its folder:
// whether it stays among what the page may reach (the item folder, pictures, links a buyer
// clicks) or fetches from elsewhere (another host's document, the file system's root).
#pragma once

#include <string_view>

namespace taotu {

enum class Reach {
  kPicture,       // drawn in the page: http(s) anywhere, a data: picture, or within the item
                  // folder
  kStylePicture,  // drawn by a style: http(s) only when it names a picture by its extension,
                  // data: only a picture that is not SVG
  kLink,          // followed when clicked: any scheme but file:, or within the item folder
  kDocument,      // fetched as a document (@import, <link>): only within the item folder
};

// Whether the address (references and escapes decoded) stays within what `reach` allows. A
// relative address may climb from the page's folder to the item folder, no further; one
// that starts at a root ("/", "//", "\\") never stays.
bool staysWithin(std::string_view address, Reach reach);

}  // namespace taotu
