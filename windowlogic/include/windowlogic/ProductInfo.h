// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The product's name, its maker and the addresses the windows link to, kept in
// one place so the main window, the about box and the run report agree.

#include <cstddef>
#include <string_view>

namespace ProductInfo {

inline constexpr std::string_view ProductName = "Beatstamp";
inline constexpr std::string_view MainCaption = "Beatstamp V1.0";
// The maker goes by the product's own name.
inline constexpr std::string_view MakerName = "Beatstamp Team";

inline constexpr std::string_view WebCaption = "www.beatstamp.example.org";
inline constexpr std::string_view WebAddress = "http://www.beatstamp.example.org";
inline constexpr std::string_view SupportAddress = "support@beatstamp.example.org";
inline constexpr std::string_view MailLink = "mailto:support@beatstamp.example.org?subject=Beatstamp V1.0";

// Each link stays within 79 characters, so that it reads whole on one line of
// a plain-text mail or terminal when a user copies it out of a window.
inline constexpr std::size_t MaxLinkLength = 79;
static_assert(WebAddress.size() <= MaxLinkLength && WebCaption.size() <= MaxLinkLength);
static_assert(MailLink.size() <= MaxLinkLength);
static_assert(MakerName.find(ProductName) != std::string_view::npos);
static_assert(WebAddress.ends_with(WebCaption) && WebAddress.starts_with("http://"));

// The two lines that close every run report.
inline constexpr std::string_view CreditLine = "Beatstamp, free from the Beatstamp Team.";
inline constexpr std::string_view WebSiteLine = "More free programs: www.beatstamp.example.org";

} // namespace ProductInfo
