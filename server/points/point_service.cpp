#include "server/points/point_service.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include "server/form.h"
#include "server/ip_address.h"
#include "server/page_library.h"
#include "server/rate_limiter.h"
#include "server/store.h"

namespace srv::points {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kSessionCookie = "pt_session";
constexpr const char* kVideoCookie = "pt_video";

bool IsLogin(const std::string& login) {
    if (login.size() < 3 || login.size() > 32) {
        return false;
    }
    for (char c : login) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '@';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// One cookie of the request, or empty.
std::string Cookie(const http::Request& request, std::string_view name) {
    const std::string* header = request.Header("Cookie");
    return header ? CookieValue(*header, name) : std::string();
}

std::string Param(const http::Request& request, const char* name) {
    return request.Param(name).value_or("");
}

// Percent-encodes everything but letters, digits and "-._~".
std::string UrlEncode(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string WithGrouping(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return value < 0 ? "-" + out : out;
}

}  // namespace

std::string PointLimiterKey(const std::string& client) {
    // One IPv6 subscriber usually holds a whole /64.
    auto address = IpAddress::Parse(client);
    if (address && !address->IsV4Mapped()) {
        return MaskAddress(*address, 64).ToString() + "/64";
    }
    return client;
}

PointService::PointService(PointStore& store, const PageLibrary& pages, RateLimiter& gameLimiter,
                           RateLimiter& signInLimiter, PointServiceSettings settings)
    : store_(store),
      pages_(pages),
      gameLimiter_(gameLimiter),
      signInLimiter_(signInLimiter),
      settings_(std::move(settings)) {
    if (!settings_.clock) {
        settings_.clock = [] {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
        };
    }
}

int64_t PointService::Now() const {
    return settings_.clock();
}

std::string PointService::Today() const {
    return ServiceDay(Now(), settings_.dayOffsetSeconds);
}

void PointService::Register(http::Router& router) {
    auto bind = [this](void (PointService::*method)(const http::Request&, http::Response&)) {
        return [this, method](const http::Request& request, http::Response& response) {
            try {
                (this->*method)(request, response);
            } catch (const StoreError&) {
                // The database is away; the game reads any "Error" as a failure
                // and keeps what it had.
                response.headers.clear();
                response.Set(500, "Error: the service is unavailable", kText);
                response.AddLogNote("store-error");
            }
        };
    };
    router.Post("/mysql/post_zelvodata_v2.php", bind(&PointService::GameData));
    router.Get("/login_check.php", bind(&PointService::LoginCheck));
    router.Get("/login_complete.php", bind(&PointService::LoginComplete));
    router.Get("/mission.php", bind(&PointService::MissionPage));
    router.Get("/point.php", bind(&PointService::PointPage));
    router.Get("/apps.php", bind(&PointService::AppsPage));
    router.Get("/account.php", bind(&PointService::AccountPage));
    router.Post("/collect.php", bind(&PointService::Collect));
    router.Post("/logout.php", bind(&PointService::Logout));
    router.Get("/mission_get.php", bind(&PointService::MissionGet));
    router.Get("/ap/signin", bind(&PointService::SignInForm));
    router.Post("/ap/signin", bind(&PointService::SignIn));
    router.Get("/ap/register", bind(&PointService::RegisterForm));
    router.Post("/ap/register", bind(&PointService::RegisterAccount));
    router.Get("/health", [this](const http::Request&, http::Response& response) {
        try {
            store_.Ping();
            response.Set(200, "ok\n", kText);
        } catch (const StoreError&) {
            response.Set(503, "database unavailable\n", kText);
        }
    });
    router.NotFound([this](const http::Request&, http::Response& response) {
        ErrorPage(response, 404, "ページが見つかりません", "アドレスをお確かめください。");
    });
}

bool PointService::Limited(RateLimiter& limiter, const http::Request& request,
                           http::Response& response, bool page) {
    const std::string key = PointLimiterKey(request.client.empty() ? request.peer : request.client);
    if (limiter.Allow(key)) {
        return false;
    }
    const int wait = limiter.RetryAfterSeconds(key, RateLimiter::Clock::now());
    if (page) {
        ErrorPage(response, 429, "しばらくお待ちください",
                  "短い時間にたくさんの操作がありました。少し待ってからもう一度お試しください。");
    } else {
        response.Set(429, "Error: too many requests", kText);
    }
    response.AddHeader("Retry-After", std::to_string(std::max(wait, 1)));
    response.AddLogNote("rate-limited");
    return true;
}

// ---- The game's requests ----

void PointService::GameData(const http::Request& request, http::Response& response) {
    if (Limited(gameLimiter_, request, response, false)) {
        return;
    }
    std::string error;
    const auto game = ReadGameRequest(request.body, &error);
    if (!game) {
        response.Set(error == "Error: not signed in" ? 403 : 400, error, kText);
        response.AddLogNote("refused");
        return;
    }
    response.AddLogNote("mode=" + game->mode);
    // The token proves who is asking: a request naming another player's id
    // reads and changes nothing.
    const GameLookup found =
        store_.LookUpGame(Sha256Hex(game->token), Sha256Hex(game->appSecret),
                          game->mode == "Yet" ? std::string() : Sha256Hex(game->missionSecret));
    if (!found.player || *found.player != game->userId) {
        response.Set(403, "Error: not signed in", kText);
        response.AddLogNote("bad-token");
        return;
    }
    response.status = 200;
    std::string answer = Answer(*game, found, response);
    response.Set(response.status, std::move(answer), kText);
}

std::string PointService::Answer(const GameRequest& game, const GameLookup& found,
                                 http::Response& response) {
    const std::string& player = *found.player;
    if (!found.appKnown) {
        response.status = 400;
        return "Error: unknown app";
    }
    if (game.mode == "Yet") {
        return std::to_string(store_.Uncollected(player));
    }
    const std::optional<PointMission>& mission = found.mission;
    if (!mission || mission->appHash != Sha256Hex(game.appSecret)) {
        response.status = 400;
        return "Error: unknown mission";
    }
    const std::string today = Today();
    if (game.mode == "Complete") {
        const MissionDay day = store_.Day(player, mission->secretHash, today);
        return day.complete ? "true" : std::to_string(day.count);
    }
    // Every report is one action at least: the run mission reports 0.
    const ActionOutcome outcome =
        store_.Act(player, *mission, today, std::max<int64_t>(game.count, 1), Now());
    if (outcome.completedNow) {
        response.AddLogNote("completed");
        return "complete";
    }
    return std::to_string(outcome.count);
}

// ---- Page helpers ----

std::string PointService::Render(const std::string& key,
                                 std::map<std::string, std::string> values) const {
    return pages_.Render("portal/" + key, "ja", values);
}

std::string PointService::Message(const std::string& path, const std::string& query) const {
    std::string url = settings_.messageScheme + "://" + path;
    if (!query.empty()) {
        url += "?" + query;
    }
    return url;
}

std::string PointService::SignInUrl(const std::string& secret, bool registering) const {
    const bool tls = settings_.publicUrl.rfind("https://", 0) == 0;
    return std::string(tls ? "https://" : "http://") + settings_.signInHost +
           (registering ? "/ap/register" : "/ap/signin") + "?AppSecret=" + UrlEncode(secret);
}

std::string PointService::SessionCookie(const std::string& value, bool clear) const {
    std::string cookie =
        std::string(kSessionCookie) + "=" + value + "; Path=/; HttpOnly; SameSite=Lax";
    if (settings_.publicUrl.rfind("https://", 0) == 0) {
        cookie += "; Secure";
    }
    if (clear) {
        cookie += "; Max-Age=0";
    }
    return cookie;
}

void PointService::Page(http::Response& response, int status, const std::string& title,
                        const std::string& content, const std::string& menuSecret) {
    std::string menu;
    if (!menuSecret.empty()) {
        const std::string q = "?AppSecret=" + UrlEncode(menuSecret);
        menu = "<nav class=\"tabs\"><a href=\"mission.php" + q +
               "\">ミッション</a><a href=\"point.php" + q + "\">ポイント</a><a href=\"apps.php" +
               q + "\">アプリ</a><a href=\"account.php" + q + "\">アカウント</a></nav>";
    }
    response.Set(
        status,
        Render("frame", {{"title", HtmlEscape(title)}, {"menu", menu}, {"content", content}}),
        kHtml);
    // Pages show points and carry sign-in data: never kept by a cache.
    response.AddHeader("Cache-Control", "no-store");
    response.AddHeader("Referrer-Policy", "no-referrer");
    response.AddHeader("X-Content-Type-Options", "nosniff");
}

void PointService::ErrorPage(http::Response& response, int status, const std::string& heading,
                             const std::string& text) {
    Page(response, status, heading,
         Render("error", {{"heading", HtmlEscape(heading)}, {"text", HtmlEscape(text)}}), "");
}

std::optional<PointApp> PointService::AppFor(const std::string& secret, http::Response& response) {
    std::optional<PointApp> app;
    if (IsSecret(secret, kAppSecretLength)) {
        app = store_.App(Sha256Hex(secret));
    }
    if (!app) {
        ErrorPage(response, 404, "アプリが見つかりません",
                  "このアプリはポイントサービスに登録されていません。");
        response.AddLogNote("unknown-app");
    }
    return app;
}

std::optional<PointService::Session> PointService::SessionFor(const http::Request& request,
                                                              const std::string& secret,
                                                              http::Response& response) {
    const auto app = AppFor(secret, response);
    if (!app) {
        return std::nullopt;
    }
    const std::string token = Cookie(request, kSessionCookie);
    std::optional<std::string> player;
    if (!token.empty()) {
        player = store_.TokenPlayer(Sha256Hex(token));
    }
    if (!player) {
        Invitation(response, *app, secret, !token.empty());
        return std::nullopt;
    }
    return Session{*app, *player, token};
}

void PointService::Invitation(http::Response& response, const PointApp& app,
                              const std::string& secret, bool caution) {
    std::string notice;
    if (caution) {
        notice =
            "<p class=\"caution\">ログインの有効期限が切れたか、ほかの端末でログアウトされました。"
            "もう一度ログインしてください。</p>";
    }
    Page(response, 200, "ログイン",
         Render("invitation", {{"app", HtmlEscape(app.name)},
                               {"notice", notice},
                               {"signin_url", HtmlEscape(SignInUrl(secret, false))},
                               {"register_url", HtmlEscape(SignInUrl(secret, true))},
                               {"message", caution ? "<a id=\"message\" hidden href=\"" +
                                                         HtmlEscape(Message("caution")) + "\"></a>"
                                                   : ""}}),
         "");
    if (caution) {
        // The game forgets the player; the stale cookie goes with it.
        response.AddHeader("Set-Cookie", SessionCookie("", true));
        response.AddLogNote("caution");
    }
}

// ---- The portal ----

void PointService::LoginCheck(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    const auto app = AppFor(secret, response);
    if (!app) {
        return;
    }
    const std::string token = Param(request, "Token");
    const bool video = Param(request, "RewardVideo") == "True";
    std::optional<std::string> player;
    if (!token.empty()) {
        player = store_.TokenPlayer(Sha256Hex(token));
    }
    if (!player) {
        Invitation(response, *app, secret, !token.empty());
        return;
    }
    // Signed in: the portal's own pages know the player by a cookie holding
    // the game's token from here on.
    response.Set(303, "", kText);
    response.AddHeader("Location", "mission.php?AppSecret=" + UrlEncode(secret));
    response.AddHeader("Set-Cookie", SessionCookie(token, false));
    response.AddHeader("Set-Cookie", std::string(kVideoCookie) + "=" + (video ? "True" : "False") +
                                         "; Path=/; SameSite=Lax");
    response.AddHeader("Cache-Control", "no-store");
    response.AddLogNote("signed-in");
}

void PointService::LoginComplete(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    const auto app = AppFor(secret, response);
    if (!app) {
        return;
    }
    const std::string code = Param(request, "Code");
    std::optional<std::string> playerId;
    if (IsSecret(code, 32)) {
        playerId = store_.RedeemGrant(Sha256Hex(code), app->secretHash, Now());
    }
    const auto player = playerId ? store_.Player(*playerId) : std::nullopt;
    if (!player) {
        Page(response, 400, "ログインできませんでした",
             Render("expired", {{"signin_url", HtmlEscape(SignInUrl(secret, false))}}), "");
        response.AddLogNote("bad-code");
        return;
    }
    const std::string token = RandomAlphanumeric(kTokenLength);
    store_.AddToken(Sha256Hex(token), player->id, Now());
    const std::string message =
        Message("userdata", "token=" + UrlEncode(token) + "&userid=" + UrlEncode(player->id));
    Page(response, 200, "ログイン完了",
         Render("complete", {{"login", HtmlEscape(player->login)},
                             {"message", HtmlEscape(message)},
                             {"mission_url", "mission.php?AppSecret=" + UrlEncode(secret)}}),
         secret);
    response.AddHeader("Set-Cookie", SessionCookie(token, false));
    response.AddLogNote("token-issued");
}

void PointService::MissionPage(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    const auto session = SessionFor(request, secret, response);
    if (!session) {
        return;
    }
    const std::string today = Today();
    std::string items;
    for (const PointMission& m : store_.Missions(session->app.secretHash)) {
        const MissionDay day = store_.Day(session->player, m.secretHash, today);
        const int64_t shown = std::min(day.count, m.actions);
        items += "<li class=\"mission" + std::string(day.complete ? " done" : "") +
                 "\"><span class=\"title\">" + HtmlEscape(m.title) +
                 "</span><span class=\"reward\">" + WithGrouping(m.points) +
                 "pt</span><span class=\"state\">" +
                 (day.complete ? std::string("達成！")
                               : std::to_string(shown) + " / " + std::to_string(m.actions)) +
                 "</span></li>";
    }
    if (items.empty()) {
        items = "<li class=\"mission\">今日のミッションはありません。</li>";
    }
    std::string video;
    const int64_t earned = store_.EarnedOnDay(session->player, session->app.secretHash, today);
    if (earned > 0 && !store_.Doubled(session->player, session->app.secretHash, today)) {
        if (Cookie(request, kVideoCookie) == "True") {
            video =
                "<section "
                "class=\"offer\"><h2>ポイント2倍チャンス</"
                "h2><p>動画を見ると、今日このアプリで獲得した" +
                WithGrouping(earned) + "ptがもう一度もらえます。</p><a class=\"button\" href=\"" +
                HtmlEscape(Message("videoPlay")) + "\">動画を見て2倍にする</a></section>";
        } else {
            video =
                "<section class=\"offer\"><h2>ポイント2倍チャンス</h2><p "
                "class=\"note\">いま再生できる動画がありません。"
                "時間をおいてもう一度開いてください。</p></section>";
        }
    }
    Page(response, 200, "今日のミッション",
         Render("mission", {{"app", HtmlEscape(session->app.name)},
                            {"missions", items},
                            {"video", video},
                            {"uncollected", WithGrouping(store_.Uncollected(session->player))},
                            {"point_url", "point.php?AppSecret=" + UrlEncode(secret)}}),
         secret);
}

void PointService::PointPage(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    const auto session = SessionFor(request, secret, response);
    if (!session) {
        return;
    }
    const PointTotals totals = store_.Totals(session->player);
    Page(response, 200, "ポイント",
         Render("point", {{"uncollected", WithGrouping(totals.uncollected)},
                          {"collected", WithGrouping(totals.collected)},
                          {"secret", HtmlEscape(secret)},
                          {"notice", ""},
                          {"disabled", totals.uncollected > 0 ? "" : " disabled"}}),
         secret);
}

void PointService::Collect(const http::Request& request, http::Response& response) {
    const auto form = ParseForm(request.body);
    const std::string secret = form ? FormValue(*form, "AppSecret") : std::string();
    const auto session = SessionFor(request, secret, response);
    if (!session) {
        return;
    }
    const int64_t collected = store_.Collect(session->player, Now());
    const PointTotals totals = store_.Totals(session->player);
    const std::string notice =
        collected > 0 ? "<p class=\"done\">" + WithGrouping(collected) + "ptを受け取りました！</p>"
                      : "<p class=\"note\">受け取れるポイントはありません。</p>";
    Page(response, 200, "ポイント",
         Render("point", {{"uncollected", WithGrouping(totals.uncollected)},
                          {"collected", WithGrouping(totals.collected)},
                          {"secret", HtmlEscape(secret)},
                          {"notice", notice},
                          {"disabled", totals.uncollected > 0 ? "" : " disabled"}}),
         secret);
    response.AddLogNote("collected");
}

void PointService::AppsPage(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    const auto session = SessionFor(request, secret, response);
    if (!session) {
        return;
    }
    std::string items;
    for (const PointApp& app : store_.Apps()) {
        if (app.storeId.empty()) {
            continue;
        }
        const bool current = app.secretHash == session->app.secretHash;
        items += "<li class=\"app" + std::string(current ? " current" : "") +
                 "\"><span class=\"title\">" + HtmlEscape(app.name) + "</span>" +
                 (current ? std::string("<span class=\"badge\">プレイ中</span>")
                          : "<a class=\"button\" href=\"" +
                                HtmlEscape("appid://" + UrlEncode(app.storeId)) +
                                "\">ストアで見る</a>") +
                 "</li>";
    }
    if (items.empty()) {
        items = "<li class=\"app\">対象のアプリはまだありません。</li>";
    }
    Page(response, 200, "対象アプリ", Render("apps", {{"apps", items}}), secret);
}

void PointService::AccountPage(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    const auto session = SessionFor(request, secret, response);
    if (!session) {
        return;
    }
    const auto player = store_.Player(session->player);
    Page(response, 200, "アカウント",
         Render("account", {{"login", HtmlEscape(player ? player->login : "")},
                            {"secret", HtmlEscape(secret)}}),
         secret);
}

void PointService::Logout(const http::Request& request, http::Response& response) {
    const auto form = ParseForm(request.body);
    const std::string secret = form ? FormValue(*form, "AppSecret") : std::string();
    const auto session = SessionFor(request, secret, response);
    if (!session) {
        return;
    }
    store_.RevokeToken(Sha256Hex(session->token), Now());
    Page(response, 200, "ログアウト",
         Render("logout", {{"message", HtmlEscape(Message("logout"))},
                           {"signin_url", HtmlEscape(SignInUrl(secret, false))}}),
         "");
    response.AddHeader("Set-Cookie", SessionCookie("", true));
    response.AddLogNote("signed-out");
}

void PointService::MissionGet(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    const auto session = SessionFor(request, secret, response);
    if (!session) {
        return;
    }
    const std::string result = Param(request, "VideoResult");
    std::string heading;
    std::string text;
    if (result != "True") {
        heading = "動画を最後まで見られませんでした";
        text = "ポイントは2倍になっていません。時間をおいてもう一度お試しください。";
    } else {
        const std::string today = Today();
        const int64_t given =
            store_.DoubleDay(session->player, session->app.secretHash, today, Now());
        if (given > 0) {
            heading = "ポイントが2倍になりました！";
            text = "+" + WithGrouping(given) + "pt。ポイントのページで受け取れます。";
            response.AddLogNote("doubled");
        } else if (store_.Doubled(session->player, session->app.secretHash, today)) {
            heading = "今日はもう2倍になっています";
            text = "ポイント2倍は1日1回です。また明日チャレンジしてください。";
        } else {
            heading = "2倍にするポイントがありません";
            text = "ミッションを達成してから動画を見ると、獲得したポイントが2倍になります。";
        }
    }
    // The video has been used either way: the offer is not shown again until
    // the game says another is ready.
    response.AddHeader("Set-Cookie", std::string(kVideoCookie) + "=False; Path=/; SameSite=Lax");
    Page(response, 200, heading,
         Render("video", {{"heading", HtmlEscape(heading)},
                          {"text", HtmlEscape(text)},
                          {"mission_url", "mission.php?AppSecret=" + UrlEncode(secret)},
                          {"point_url", "point.php?AppSecret=" + UrlEncode(secret)}}),
         secret);
}

// ---- The sign-in host ----

void PointService::SignInPage(http::Response& response, int status, const std::string& secret,
                              const std::string& login, const std::string& problem,
                              bool registering) {
    const std::string p =
        problem.empty() ? "" : "<p class=\"caution\">" + HtmlEscape(problem) + "</p>";
    response.Set(status,
                 Render(registering ? "register" : "signin",
                        {{"secret", HtmlEscape(secret)},
                         {"login", HtmlEscape(login)},
                         {"problem", p},
                         {"other_url", HtmlEscape(SignInUrl(secret, !registering))}}),
                 kHtml);
    response.AddHeader("Cache-Control", "no-store");
    response.AddHeader("Referrer-Policy", "no-referrer");
    response.AddHeader("X-Frame-Options", "DENY");
}

void PointService::SignInForm(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    if (!AppFor(secret, response)) {
        return;
    }
    SignInPage(response, 200, secret, "", "", false);
}

void PointService::RegisterForm(const http::Request& request, http::Response& response) {
    const std::string secret = Param(request, "AppSecret");
    if (!AppFor(secret, response)) {
        return;
    }
    SignInPage(response, 200, secret, "", "", true);
}

void PointService::FinishSignIn(http::Response& response, const PointPlayer& player,
                                const std::string& secret, const PointApp& app) {
    // The portal gets a one-time code, never the token itself in an address
    // that browsers and proxies keep.
    const std::string code = RandomAlphanumeric(32);
    store_.AddGrant(Sha256Hex(code), player.id, app.secretHash, Now() + settings_.grantSeconds);
    response.Set(303, "", kText);
    response.AddHeader("Location", settings_.publicUrl + "login_complete.php?AppSecret=" +
                                       UrlEncode(secret) + "&Code=" + code);
    response.AddHeader("Cache-Control", "no-store");
}

void PointService::SignIn(const http::Request& request, http::Response& response) {
    const auto form = ParseForm(request.body);
    const std::string secret = form ? FormValue(*form, "AppSecret") : std::string();
    const auto app = AppFor(secret, response);
    if (!app) {
        return;
    }
    if (Limited(signInLimiter_, request, response, true)) {
        return;
    }
    const std::string login = FormValue(*form, "login");
    const std::string password = FormValue(*form, "password");
    std::optional<PointPlayer> player;
    if (IsLogin(login)) {
        player = store_.PlayerByLogin(login);
    }
    bool ok = false;
    {
        hashing_.acquire();
        ok = player && VerifyPassword(player->passwordHash, password);
        hashing_.release();
    }
    if (!ok) {
        SignInPage(response, 401, secret, login, "ログインIDまたはパスワードが違います。", false);
        response.AddLogNote("sign-in-failed");
        return;
    }
    response.AddLogNote("sign-in");
    FinishSignIn(response, *player, secret, *app);
}

void PointService::RegisterAccount(const http::Request& request, http::Response& response) {
    const auto form = ParseForm(request.body);
    const std::string secret = form ? FormValue(*form, "AppSecret") : std::string();
    const auto app = AppFor(secret, response);
    if (!app) {
        return;
    }
    if (Limited(signInLimiter_, request, response, true)) {
        return;
    }
    const std::string login = FormValue(*form, "login");
    const std::string password = FormValue(*form, "password");
    if (!IsLogin(login)) {
        SignInPage(response, 400, secret, login,
                   "ログインIDは3〜32文字の半角英数字と _ - . @ で入力してください。", true);
        return;
    }
    if (password.size() < 8 || password.size() > 256) {
        SignInPage(response, 400, secret, login, "パスワードは8文字以上にしてください。", true);
        return;
    }
    if (password != FormValue(*form, "password2")) {
        SignInPage(response, 400, secret, login, "確認用のパスワードが一致しません。", true);
        return;
    }
    hashing_.acquire();
    const auto hash = HashPassword(password, settings_.passwordCost);
    hashing_.release();
    if (!hash) {
        SignInPage(response, 503, secret, login,
                   "ただいま混み合っています。少し待ってからお試しください。", true);
        return;
    }
    PointPlayer player{RandomAlphanumeric(16), login, *hash, Now()};
    if (!store_.AddPlayer(player)) {
        SignInPage(response, 409, secret, login, "このログインIDはすでに使われています。", true);
        return;
    }
    response.AddLogNote("registered");
    FinishSignIn(response, player, secret, *app);
}

}  // namespace srv::points
