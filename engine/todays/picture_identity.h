// One picture under its many addresses: the marketplaces serve the same upload from several
// hosts (gd1…gd4, img, gdp), with or without a scheme, under "/bao/uploaded/" and under
// "/imgextra/SELLER/". Its identity is what those addresses share.
#pragma once

#include <mutex>
#include <string_view>
#include <unordered_map>

#include "services/text.h"

namespace taotu {

// The identity of a full-size address (fullSizeAddress): its last path element alone, when
// that name is an upload's own (a seller's "…_!!SELLER…" name, a "TB…", "T1…" or "O1CN…"
// name, 1688's long number); otherwise, where a name may repeat ("1.jpg", "banner.png"), its
// whole path and query. Host, scheme and fragment never count.
Text pictureIdentity(std::string_view fullAddress);

// A picture's addresses beyond the first one named, for each identity: what a job tries when
// the first address fails. Shared by the job's fetches on any thread.
class OtherAddresses {
 public:
  // Adds the address under the identity of `first` unless it is that address or known.
  void add(const Text& first, const Text& other);
  // The other addresses of the picture whose first address this is, in the order named.
  TextList of(const Text& first) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Text, TextList> others_;
};

}  // namespace taotu
