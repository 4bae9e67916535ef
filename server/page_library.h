#pragma once

#include <map>
#include <string>

namespace srv {

// The web pages, read into memory once at start-up. A page is the file
// DIR/<folder>/<name>.<ja|en>.html and is found by "<folder>/<name>" and a
// language; requests never turn into file paths, so no request can reach a file
// outside the page folder.
class PageLibrary {
  public:
    bool Load(const std::string& directory, std::string* error);

    // The page with every "{{key}}" replaced by its value (values are inserted as
    // given: escape anything that came from a request first). Null when there is no
    // such page; a page missing in one language falls back to the other.
    const std::string* Find(const std::string& key, const std::string& language) const;
    std::string Render(const std::string& key, const std::string& language,
                       const std::map<std::string, std::string>& values) const;

    size_t Size() const { return pages_.size(); }

  private:
    std::map<std::string, std::string> pages_;  // "key|lang" -> HTML
};

std::string HtmlEscape(const std::string& text);

// "ja" or "en" from a Lang parameter ("Ja", "En"), else from Accept-Language.
std::string PageLanguage(const std::string& langParam, const std::string& acceptLanguage);

}  // namespace srv
