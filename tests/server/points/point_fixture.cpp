#include "point_fixture.h"

#include <gtest/gtest.h>

#include "server/form.h"
#include "server/points/credentials.h"
#include "server/support/postgres_cluster.h"

namespace pointtest {

namespace {

std::string Encode(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Reply ToReply(const srv::http::Response& response) {
    Reply reply;
    // Every placeholder of a page is filled in.
    EXPECT_EQ(response.body.find("{{"), std::string::npos) << response.body;
    reply.status = response.status;
    reply.body = response.body;
    for (const auto& field : response.headers) {
        if (field.name == "Location") {
            reply.location = field.value;
        } else if (field.name == "Set-Cookie") {
            reply.cookies.push_back(field.value);
        }
    }
    return reply;
}

srv::http::Request Make(const std::string& method, const std::string& target,
                        const std::string& client) {
    srv::http::Request request;
    request.method = method;
    request.target = target;
    const size_t q = target.find('?');
    request.path = target.substr(0, q);
    request.query = q == std::string::npos ? "" : target.substr(q + 1);
    request.peer = client;
    request.client = client;
    return request;
}

}  // namespace

std::string QueryValue(const std::string& url, const std::string& name) {
    const size_t q = url.find('?');
    if (q == std::string::npos) {
        return "";
    }
    std::string rest = url.substr(q + 1);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('&', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string pair = rest.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            return srv::UrlDecode(eq == std::string::npos ? "" : pair.substr(eq + 1)).value_or("");
        }
        start = end + 1;
    }
    return "";
}

std::string PageMessage(const std::string& html) {
    const std::string marker = "id=\"message\" hidden href=\"";
    const size_t at = html.find(marker);
    if (at == std::string::npos) {
        return "";
    }
    const size_t start = at + marker.size();
    std::string href = html.substr(start, html.find('"', start) - start);
    // The page writes "&" as "&amp;" inside the attribute.
    for (size_t p; (p = href.find("&amp;")) != std::string::npos;) {
        href.replace(p, 5, "&");
    }
    return href;
}

PointFixture::PointFixture(Backend backend, double gamePerMinute, double gameBurst)
    : gameLimiter_(gamePerMinute, gameBurst) {
    const std::string url = backend == Backend::Postgres
                                ? testsupport::PostgresCluster::Instance().NewDatabase()
                                : "sqlite:" + (dir_ / "points.db");
    // Opened as the service opens it: the log sized up front, checkpoints on
    // their own thread.
    store_ =
        std::make_unique<srv::points::PointStore>(srv::points::OpenPointDatabase(url, 4, true));
    std::string error;
    if (!pages_.Load(TARNHILL_POINT_PAGES, &error)) {
        ADD_FAILURE() << error;
    }
    srv::points::PointServiceSettings settings;
    settings.publicUrl = "http://127.0.0.1:8091/";
    settings.signInHost = "localhost:8091";
    settings.passwordCost = srv::points::PasswordCost::Minimum();
    settings.clock = [this] { return now_.load(); };
    service_ = std::make_unique<srv::points::PointService>(*store_, pages_, gameLimiter_,
                                                           signInLimiter_, settings);
    service_->Register(router_);

    using srv::points::Sha256Hex;
    EXPECT_TRUE(
        store_->AddApp({Sha256Hex(kAppSecret), "Ap9S...", "Tarnhill", "jp.example.tarnhill", 1}));
    EXPECT_TRUE(store_->AddMission({Sha256Hex(kRunSecret), Sha256Hex(kAppSecret), "RunM...",
                                    "ゲームを1回プレイ", 1, kRunPoints, 0}));
    EXPECT_TRUE(store_->AddMission({Sha256Hex(kVideoSecret), Sha256Hex(kAppSecret), "Vide...",
                                    "動画を1回見る", 1, kVideoPoints, 1}));
}

Reply PointFixture::Get(const std::string& target, const std::string& cookie) {
    srv::http::Request request = Make("GET", target, "127.0.0.1");
    if (!cookie.empty()) {
        request.headers.push_back({"Cookie", cookie});
    }
    srv::http::Response response;
    router_.Dispatch(request, response);
    return ToReply(response);
}

Reply PointFixture::Post(const std::string& path, const std::map<std::string, std::string>& form,
                         const std::string& cookie, const std::string& client) {
    std::string body;
    for (const auto& [name, value] : form) {
        body += (body.empty() ? "" : "&") + Encode(name) + "=" + Encode(value);
    }
    srv::http::Request request = Make("POST", path, client);
    request.body = body;
    if (!cookie.empty()) {
        request.headers.push_back({"Cookie", cookie});
    }
    srv::http::Response response;
    router_.Dispatch(request, response);
    return ToReply(response);
}

Reply PointFixture::PostRaw(const std::string& path, const std::string& body,
                            const std::string& client) {
    srv::http::Request request = Make("POST", path, client);
    request.body = body;
    srv::http::Response response;
    router_.Dispatch(request, response);
    return ToReply(response);
}

Reply PointFixture::Game(const std::string& mode, const Account& who, const std::string& mission,
                         const std::string& count) {
    std::string body = "mode=" + mode + "&AppSecret=" + kAppSecret;
    if (mode != "Yet") {
        body += "&MissionSecret=" + mission;
    }
    if (mode == "Action") {
        body += "&Count=" + count;
    }
    body += "&UserId=" + Encode(who.userId) + "&AppOS=Android";
    if (!who.token.empty()) {
        body += "&Token=" + Encode(who.token);
    }
    return PostRaw("/mysql/post_zelvodata_v2.php", body);
}

Account PointFixture::FollowSignIn(const Reply& answer) {
    Account account;
    EXPECT_EQ(answer.status, 303) << answer.body;
    const std::string prefix = "http://127.0.0.1:8091/";
    EXPECT_EQ(answer.location.rfind(prefix + "login_complete.php?", 0), 0u) << answer.location;
    const Reply complete = Get("/" + answer.location.substr(prefix.size()));
    EXPECT_EQ(complete.status, 200) << complete.body;
    const std::string message = PageMessage(complete.body);
    EXPECT_EQ(message.rfind("tarnhill://userdata?", 0), 0u) << message;
    account.token = QueryValue(message, "token");
    account.userId = QueryValue(message, "userid");
    for (const std::string& cookie : complete.cookies) {
        if (cookie.rfind("pt_session=", 0) == 0) {
            account.cookie = cookie.substr(0, cookie.find(';'));
        }
    }
    return account;
}

Account PointFixture::Register(const std::string& login, const std::string& password) {
    return FollowSignIn(Post("/ap/register", {{"AppSecret", kAppSecret},
                                              {"login", login},
                                              {"password", password},
                                              {"password2", password}}));
}

Account PointFixture::SignIn(const std::string& login, const std::string& password) {
    return FollowSignIn(
        Post("/ap/signin", {{"AppSecret", kAppSecret}, {"login", login}, {"password", password}}));
}

}  // namespace pointtest
