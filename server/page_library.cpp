#include "server/page_library.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace srv {

namespace fs = std::filesystem;

static bool ReadFile(const fs::path& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

static void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

bool PageLibrary::Load(const std::string& directory, std::string* error) {
    pages_.clear();
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        *error = "page folder " + directory + " does not exist";
        return false;
    }
    std::string style;
    ReadFile(fs::path(directory) / "style.css", &style);
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) {
            continue;
        }
        const std::string file = it->path().filename().string();
        const size_t suffix = file.rfind(".html");
        if (suffix == std::string::npos || suffix + 5 != file.size() || suffix < 4) {
            continue;
        }
        const std::string language = file.substr(suffix - 2, 2);
        if ((language != "ja" && language != "en") || file[suffix - 3] != '.') {
            continue;
        }
        const std::string name = file.substr(0, suffix - 3);
        std::string folder = fs::relative(it->path().parent_path(), directory).generic_string();
        const std::string key = folder == "." ? name : folder + "/" + name;
        std::string html;
        if (!ReadFile(it->path(), &html)) {
            *error = "cannot read " + it->path().string();
            return false;
        }
        ReplaceAll(html, "{{style}}", style);
        pages_[key + "|" + language] = std::move(html);
    }
    if (ec) {
        *error = "cannot read page folder " + directory + ": " + ec.message();
        return false;
    }
    return true;
}

const std::string* PageLibrary::Find(const std::string& key, const std::string& language) const {
    auto it = pages_.find(key + "|" + language);
    if (it == pages_.end()) {
        it = pages_.find(key + "|" + (language == "ja" ? "en" : "ja"));
    }
    return it == pages_.end() ? nullptr : &it->second;
}

std::string PageLibrary::Render(const std::string& key, const std::string& language,
                                const std::map<std::string, std::string>& values) const {
    const std::string* page = Find(key, language);
    if (!page) {
        return "";
    }
    std::string html = *page;
    for (const auto& [name, value] : values) {
        ReplaceAll(html, "{{" + name + "}}", value);
    }
    return html;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string PageLanguage(const std::string& langParam, const std::string& acceptLanguage) {
    std::string lang;
    for (char c : langParam) {
        lang.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    if (lang == "ja" || lang == "jp") {
        return "ja";
    }
    if (lang == "en") {
        return "en";
    }
    // The system browser sends no Lang; its own language list decides then.
    const std::string accept = acceptLanguage.substr(0, 2);
    return accept == "ja" || accept == "JA" ? "ja" : "en";
}

}  // namespace srv
