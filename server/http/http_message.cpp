#include "server/http/http_message.h"

#include <strings.h>

#include "server/form.h"

namespace srv::http {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

const std::string* Request::Header(std::string_view name) const {
    for (const Field& field : headers) {
        if (SameName(field.name, name)) {
            return &field.value;
        }
    }
    return nullptr;
}

std::optional<std::string> Request::Param(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const size_t eq = pair.find('=');
        const std::optional<std::string> key = UrlDecode(pair.substr(0, eq));
        if (!key || *key != name) {
            continue;
        }
        if (eq == std::string_view::npos) {
            return std::string();
        }
        return UrlDecode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

void Response::Set(int newStatus, std::string newBody, std::string newType) {
    status = newStatus;
    body = std::move(newBody);
    contentType = std::move(newType);
}

void Response::AddHeader(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value)});
}

void Response::AddLogNote(std::string_view words) {
    if (words.empty()) {
        return;
    }
    if (!logNote.empty()) {
        logNote.push_back(' ');
    }
    logNote.append(words);
}

void Router::Get(std::string path, Handler handler, Work work) {
    routes_.push_back({"GET", std::move(path), false, std::move(handler), work, {}});
}

void Router::Post(std::string path, Handler handler, Work work) {
    routes_.push_back({"POST", std::move(path), false, std::move(handler), work, {}});
}

void Router::Post(std::string path, Handler handler, WorkChooser choose) {
    routes_.push_back(
        {"POST", std::move(path), false, std::move(handler), Work::Pool, std::move(choose)});
}

void Router::GetPrefix(std::string prefix, Handler handler, Work work) {
    routes_.push_back({"GET", std::move(prefix), true, std::move(handler), work, {}});
}

void Router::NotFound(Handler handler) {
    notFound_ = std::move(handler);
}

void Router::WrongMethod(Handler handler) {
    wrongMethod_ = std::move(handler);
}

Router::Route Router::Find(std::string_view method, std::string_view path) const {
    Route found;
    const Entry* prefixMatch = nullptr;
    for (const Entry& entry : routes_) {
        const bool matches =
            entry.prefix ? path.substr(0, entry.path.size()) == entry.path : path == entry.path;
        if (!matches) {
            continue;
        }
        found.pathKnown = true;
        if (entry.method != method) {
            continue;
        }
        if (!entry.prefix) {
            found.handler = &entry.handler;
            found.work = entry.work;
            found.choose = entry.choose ? &entry.choose : nullptr;
            return found;
        }
        // The longest prefix wins, so a narrower folder can have its own route.
        if (prefixMatch == nullptr || entry.path.size() > prefixMatch->path.size()) {
            prefixMatch = &entry;
        }
    }
    if (prefixMatch != nullptr) {
        found.handler = &prefixMatch->handler;
        found.work = prefixMatch->work;
        found.choose = prefixMatch->choose ? &prefixMatch->choose : nullptr;
    }
    return found;
}

void Router::Dispatch(const Request& request, Response& response) const {
    const Route route = Find(request.method, request.path);
    if (route.handler != nullptr) {
        (*route.handler)(request, response);
        return;
    }
    if (route.pathKnown && wrongMethod_) {
        wrongMethod_(request, response);
        return;
    }
    if (route.pathKnown) {
        response.Set(405, "Method Not Allowed", "text/plain; charset=utf-8");
        return;
    }
    if (notFound_) {
        notFound_(request, response);
        return;
    }
    response.Set(404, "Not Found", "text/plain; charset=utf-8");
}

}  // namespace srv::http
