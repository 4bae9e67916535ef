// The maker's app pages as the server renders them from server/pages, so that
// what a web engine shows can be compared with what the maker wrote.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "server/support/server_fixture.h"

namespace tarnhill_test {

// The text of a page file of the app's folder ("help.en.html").
inline std::string PageFile(const std::string& name) {
    std::ifstream in(testsupport::PagesDir() + "/appli/Tarnhill/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of the first `tag` element of `html`; empty when there is none.
inline std::string Element(const std::string& html, const std::string& tag) {
    const std::regex pattern("<" + tag + "[^>]*>([^<]*)</" + tag + ">");
    std::smatch match;
    return std::regex_search(html, match, pattern) ? match[1].str() : std::string();
}

}  // namespace tarnhill_test
