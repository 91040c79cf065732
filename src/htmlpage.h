// Display files as a web page: the cells the BBS would show, 80 columns and
// as many rows as the files fill, each cell 8 x 16 CSS pixels in the PC's
// sixteen colours, so that the page lines up with a picture of the BBS's
// screen. One self-contained UTF-8 page: no script, no file it loads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendril {

// The files drawn one after another, as the BBS shows them in turn; the
// title names the page in the browser.
std::string HtmlPageOf(const std::vector<std::string>& files, std::string_view title);

}  // namespace quendril
