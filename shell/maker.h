// The maker's addresses and texts: the update check's documents, the menu's pages, the links
// and the labels that carry the maker's brand. Every address can be set when building (see
// README); the defaults lie under a reserved domain that never resolves.
#pragma once

#ifndef TAOTU_MAKER_VERSION_URL
#define TAOTU_MAKER_VERSION_URL "https://taotu.example/version.txt"
#endif
#ifndef TAOTU_MAKER_DOWNLOAD_URL
#define TAOTU_MAKER_DOWNLOAD_URL "https://taotu.example/download"
#endif
#ifndef TAOTU_MAKER_SHOP_URL
#define TAOTU_MAKER_SHOP_URL "https://taotu.example/shop"
#endif
#ifndef TAOTU_MAKER_FAVOURITES_URL
#define TAOTU_MAKER_FAVOURITES_URL "https://taotu.example/shop/favourite"
#endif
#ifndef TAOTU_MAKER_GUIDE_URL
#define TAOTU_MAKER_GUIDE_URL "https://taotu.example/guide"
#endif
#ifndef TAOTU_MAKER_SITE_URL
#define TAOTU_MAKER_SITE_URL "https://taotu.example/"
#endif
#ifndef TAOTU_MAKER_RELEASES_URL
#define TAOTU_MAKER_RELEASES_URL "https://taotu.example/releases"
#endif
#ifndef TAOTU_MAKER_PARTNER_URL
#define TAOTU_MAKER_PARTNER_URL "https://taotu.example/taotu-cli"
#endif
#ifndef TAOTU_MAKER_HELP_URL
#define TAOTU_MAKER_HELP_URL "https://taotu.example/help"
#endif
#ifndef TAOTU_MAKER_FEEDBACK_URL
#define TAOTU_MAKER_FEEDBACK_URL "https://taotu.example/feedback"
#endif

namespace taotu::maker {

// The version this program is; the version document names the newest one.
inline constexpr const char* currentVersion = "5.0";

inline constexpr const char* versionDocument = TAOTU_MAKER_VERSION_URL;
inline constexpr const char* downloadPage = TAOTU_MAKER_DOWNLOAD_URL;
inline constexpr const char* shopPage = TAOTU_MAKER_SHOP_URL;
inline constexpr const char* favouritesPage = TAOTU_MAKER_FAVOURITES_URL;
inline constexpr const char* guideSite = TAOTU_MAKER_GUIDE_URL;
inline constexpr const char* makerSite = TAOTU_MAKER_SITE_URL;
inline constexpr const char* releasePage = TAOTU_MAKER_RELEASES_URL;
inline constexpr const char* partnerPage = TAOTU_MAKER_PARTNER_URL;
inline constexpr const char* partnerCaption = "taotu-cli 批量下载";

// The brand label, the status label's first text and the community label.
inline constexpr const char* brandText = "淘图 taotu";
// A press on the status label opens the favourites page, as its first text says.
inline constexpr const char* statusText = "点这里收藏作者淘宝店";
inline constexpr const char* communityText = "点这里：官网、新版本与批量工具";

// The two contact links and the shop link: caption and target.
inline constexpr const char* helpCaption = "使用说明";
inline constexpr const char* helpPage = TAOTU_MAKER_HELP_URL;
inline constexpr const char* feedbackCaption = "问题反馈";
inline constexpr const char* feedbackPage = TAOTU_MAKER_FEEDBACK_URL;
inline constexpr const char* shopLinkCaption = "收藏作者淘宝店";

}  // namespace taotu::maker
