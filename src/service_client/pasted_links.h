#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrodot {

// The links that pasted text names, in the order they appear and each once, made into
// addresses any parsing service reads:
// - an http or https address anywhere in the text, also inside the site's share text
//   ("【标题】 https://b23.tv/…"), up to the first blank or non-ASCII character;
// - an address of the site or its short-link host without a scheme ("www.bilibili.com/…",
//   "b23.tv/…"), which gets "https://";
// - a bare id, a word of its own: BV…, av…, ss…, ep…, md…, which becomes the page of the site
//   at `siteUrl` that shows it (siteUrl + "/video/BV…", "/bangumi/play/ss…", …).
// Several links may stand in one text, one per line or separated by blanks.
std::vector<std::string> FindLinks(std::string_view text, std::string_view siteUrl);

// What one parse sends: the links FindLinks finds, or, when it finds none, the text as it is,
// so that the service answers with its own reason. Never empty.
std::vector<std::string> LinksToParse(std::string_view text, std::string_view siteUrl);

}  // namespace ferrodot
