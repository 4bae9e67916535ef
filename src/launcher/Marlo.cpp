#include "launcher/Marlo.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "data/DataMng.h"
#include "frontend/ModalMenu.h"
#include "frontend/UiMng.h"
#include "launcher/MLWebViewMng.h"
#include "launcher/launcher_answers.h"
#include "launcher/notice_box.h"
#include "platform/engine/sprite.h"
#include "platform/services/external_apps.h"
#include "platform/services/review_flow.h"
#include "platform/services/tracking_authorization.h"
#include "platform/system/config.h"
#include "platform/system/device.h"
#include "platform/system/http.h"
#include "platform/system/log.h"
#include "platform/system/settings.h"
#include "play/GmMng.h"
#include "services/FullAdMng.h"

engine::Handle<Marlo> Marlo::mng;
engine::Handle<MLWebViewMng> Marlo::webviewMng;
std::vector<std::string> Marlo::iPadModelList = {"iPad8", "iPad13"};
std::vector<std::pair<float, float>> Marlo::iPhoneList = {{1125, 2436}, {828, 1792},  {1242, 2688},
                                                          {1080, 2340}, {1170, 2532}, {1284, 2778}};
std::string Marlo::AppID;
std::string Marlo::Version;
std::string Marlo::ReviewVer = "0.0.0";
bool& Marlo::FullAdFlag = FullAdMng::FullAdFlag;
bool& Marlo::FullAdVideoFlag = FullAdMng::FullAdVideoFlag;
bool Marlo::MaintenanceFlag = false;
bool Marlo::adSettingDone = false;

namespace {

constexpr const char* kCountryPath = "appli/ipcheck_v2.php";
constexpr const char* kDataPath = "appli/AppProperty/mysql_GetData.php";

bool Japanese() {
    return engine::Device::SystemLanguage() == "Japanese";
}

void SetText(engine::Handle<engine::Label>& label, const char* text) {
    if (engine::Label* l = label.Get()) {
        l->text = text;
    }
}

void SetActive(engine::Handle<engine::Object>& object, bool active) {
    if (engine::Object* o = object.Get()) {
        o->SetActive(active);
    }
}

// The server's column names: the desktop stands in for the Android build (its
// Escape key is the back key, the review flow is the Android one), and a
// device presented as an iPhone asks as the server's "iOS" platform.
std::string OsName() {
    switch (engine::Device::Platform()) {
        case engine::DevicePlatform::IPhone:
            return "iOS";
        case engine::DevicePlatform::Android:
        case engine::DevicePlatform::Desktop:
            break;
    }
    return "Android";
}

// Labels do not wrap: a line wider than its box is drawn smaller until it fits
// (narrow characters count a little under half a size, wide ones a whole one).
void FitWidth(engine::Handle<engine::Label>& handle) {
    engine::Label* label = handle.Get();
    if (label == nullptr) {
        return;
    }
    float widest = 0.0f;
    float line = 0.0f;
    for (size_t at = 0; at < label->text.size(); ++at) {
        const auto c = static_cast<unsigned char>(label->text[at]);
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0.0f;
        } else if (c < 0x80) {
            line += 0.47f;  // Latin text averages a little under half a size
        } else if (c >= 0xC0) {
            line += 1.0f;  // the lead byte of a wide character
        }
    }
    widest = std::max(widest, line);
    if (widest * static_cast<float>(label->fontSize) > label->boxSize.x && widest > 0.0f) {
        label->fontSize = std::max(10, static_cast<int>(label->boxSize.x / widest));
    }
}

}  // namespace

void Marlo::PutEnglishTexts(Marlo& m) {
    SetText(m.NetworkIndex, "No Network Connection");
    SetText(m.NetworkDiscript,
            "Can't connect to the server.\nPlease check your internet connection and retry.");
    SetText(m.NetworkLink, "Retry");
    SetText(m.MaintenanceIndex, "Maintenance");
    SetText(m.MaintenanceDiscript,
            "We are currently performing maintenance.\nFor maintenance period and details,\n"
            "Please check on our official Twitter account.");
    SetText(m.MaintenanceLink, "Official Twitter");
    SetText(m.UpdateIndex, "New Version Available");
    SetText(m.UpdateDiscript,
            "The latest version has been published in the store\nPlease update from the store");
    SetText(m.UpdateLink, "Update Now");
    SetText(m.NewsIndex, "Nortification");
    SetText(m.NewsCheck, "Check More");
    SetText(m.NewsClose, "Close");
    SetText(m.AttIndex, "Tracking is Turned OFF");
    SetText(m.AttDiscript,
            "Not be able to display appropriate Ads because tracking is turned off.\nPlease turn "
            "on toggle button and allow tracking,\nto display appropriate Ads for you. ");
    SetText(m.AttCaution, "* If do not allow, inappropriate Ads may be displayed.");
    SetText(m.AttAllow, "Allow Now");
    SetText(m.AttExtend, "Do Not Display For While");
    SetText(m.AttNotAllow, "Do Not Now");
}

void Marlo::Awake() {
    mng = this;
    // UiMng starts the launcher on the Marlo of its MarloObject.
    launcherHook_ = UiMng::startLauncher.Add([](engine::Object* marloObject) {
        Marlo* marlo = marloObject != nullptr ? marloObject->GetComponent<Marlo>() : nullptr;
        if (marlo == nullptr) {
            engine::LogError("Error: launcher: the layout manager's MarloObject has no Marlo");
            return;
        }
        marlo->Init();
    });
    // Every shown result counts towards the review request.
    reviewHook_ = GmMng::resultPlugins.Add([] {
        if (Marlo* marlo = mng.Get()) {
            marlo->RequestReview();
        }
    });
}

void Marlo::OnEnable() {
    mng = this;
    if (engine::Object* web = WebViewObj.Get()) {
        webviewMng = web->GetComponent<MLWebViewMng>();
    }
    OS = OsName();
    if (!Japanese()) {
        PutEnglishTexts(*this);
    }
    for (engine::Handle<engine::Label>* label :
         {&NetworkIndex, &NetworkDiscript, &NetworkLink, &MaintenanceIndex, &MaintenanceDiscript,
          &MaintenanceLink, &UpdateIndex, &UpdateDiscript, &UpdateLink, &NewsIndex, &NewsCheck,
          &NewsClose, &AttIndex, &AttDiscript, &AttCaution, &AttAllow, &AttExtend, &AttNotAllow}) {
        FitWidth(*label);
    }
    if (!engine::Settings::HasKey("recReviewPlayCnt")) {
        engine::Settings::SetInt("recReviewPlayCnt", RequirePlayCount);
    }
    if (!engine::Settings::HasKey("recReviewCnt")) {
        engine::Settings::SetInt("recReviewCnt", 1);
    }
}

void Marlo::OnDisable() {
    // Its routines have stopped: a chain or review that was running is over.
    chainRunning_ = false;
    reviewRunning_ = false;
}

void Marlo::OnDestroy() {
    UiMng::startLauncher.Remove(launcherHook_);
    GmMng::resultPlugins.Remove(reviewHook_);
    if (mng.Get() == this) {
        mng.Reset();
    }
}

float Marlo::NoticeBoxHeight() const {
    const engine::Object* box = NewsDiscriptObj.Get();
    const NoticeBox* fit = box != nullptr ? box->GetComponent<NoticeBox>() : nullptr;
    return fit != nullptr ? fit->Height() : 0.0f;
}

std::string Marlo::Endpoint(const char* path) const {
    std::string base = engine::Config::GetString("LauncherURL");
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    return base + path;
}

void Marlo::SetOverlay(bool up) {
    if (engine::Canvas* layer = canvas.Get()) {
        layer->Owner()->SetActive(up);
    }
    if (engine::TouchArea* area = boxCollider.Get()) {
        area->SetEnabled(up);
    }
}

void Marlo::Init() {
    if (chainRunning_) {
        // The network alert stays up while a retried chain runs; a second
        // press must not start another chain beside it.
        engine::Log("Launcher: the start-up check is still running");
        return;
    }
    NonNetworkFlag = false;
    if (engine::Canvas* layer = canvas.Get()) {
        layer->referenceResolution = {static_cast<float>(UiMng::targetWidth), 960.0f};
    }
    AppID = engine::Device::ApplicationId();
    Version = engine::Device::ApplicationVersion();
    if (!IsActiveAndEnabled()) {
        engine::LogError("Error: launcher: Init on a Marlo that is not active");
        return;
    }
    chainRunning_ = true;
    chainStart_ = std::chrono::steady_clock::now();
    StartRoutine(Chain());
}

engine::Routine Marlo::Chain() {
    co_await CountryCode();
    co_await GetCommonInfo();
    co_await GetProperty();
    co_await GetNortification();
}

engine::Routine Marlo::CountryCode() {
    engine::HttpResult result;
    if (engine::HttpClient* http = engine::HttpClient::Instance()) {
        engine::HttpOptions options;
        options.timeoutSeconds = kCountryTimeout;
        result = co_await http->Get(Endpoint(kCountryPath), options);
    }
    std::optional<std::string> code;
    if (result.ok) {
        code = launcher::CountryFromBody(result.body);
    }
    if (code) {
        DataMng::Area = *code;
        engine::Log("country_code: " + *code);
    } else {
        // No code from the server: a device on UTC+9 is taken for Japan, also
        // when its local date is already a day ahead of UTC's.
        const int difference = engine::Device::LocalNow().hour - engine::Device::UtcNow().hour;
        if (difference == 9 || difference == -15) {
            DataMng::Area = "JP";
        }
        engine::Log("LanguageSetting: " + DataMng::Area);
    }
}

bool Marlo::Succeeded(const engine::HttpResult& result) {
    if (!result.ok) {
        engine::LogWarning(result.error.empty() ? std::string("no HTTP client") : result.error);
        NonNetworkFlag = true;
        return false;
    }
    return true;
}

engine::Routine Marlo::GetCommonInfo() {
    engine::HttpResult result;
    if (engine::HttpClient* http = engine::HttpClient::Instance()) {
        engine::HttpOptions options;
        options.timeoutSeconds = timeOut;
        // The fields are named before the await: a braced list inside it
        // trips the compiler's coroutine lowering.
        const engine::HttpFormFields fields = {{"Mode", "CommonInfo"}};
        result = co_await http->PostForm(Endpoint(kDataPath), fields, options);
    }
    if (Succeeded(result)) {
        const launcher::CommonInfoAnswer answer = launcher::ParseCommonInfo(result.body);
        for (const std::string& model : answer.iPadModels) {
            if (std::find(iPadModelList.begin(), iPadModelList.end(), model) ==
                iPadModelList.end()) {
                iPadModelList.push_back(model);
                engine::Log(model);
            }
        }
        for (const auto& size : answer.iPhoneSizes) {
            if (std::find(iPhoneList.begin(), iPhoneList.end(), size) == iPhoneList.end()) {
                iPhoneList.push_back(size);
            }
        }
        if (answer.failed) {
            engine::LogWarning("Failed: " + result.body);
            NonNetworkFlag = true;
        }
    }
    if (UiMng* ui = UiMng::mng.Get()) {
        ui->UIControl();
    } else {
        engine::LogError("Error: launcher: no layout manager to lay the screen out");
    }
}

engine::Routine Marlo::GetProperty() {
    engine::HttpResult result;
    if (engine::HttpClient* http = engine::HttpClient::Instance()) {
        engine::HttpOptions options;
        options.timeoutSeconds = timeOut;
        const engine::HttpFormFields fields = {{"Mode", "Property"}, {"Bundle", Bundle}};
        result = co_await http->PostForm(Endpoint(kDataPath), fields, options);
    }
    if (Succeeded(result)) {
        const launcher::PropertyAnswer answer = launcher::ParseProperty(result.body, OS);
        for (const launcher::PropertyRow& row : answer.rows) {
            if (row.all) {
                // The maker-wide row overrides whatever came before it.
                MaintenanceFlag = row.maintenance;
                continue;
            }
            AppID = row.appId;
            Version = row.version;
            ReviewVer = row.reviewVer;
            FullAdFlag = row.fullAd;
            FullAdVideoFlag = row.fullAdVideo;
            if (!MaintenanceFlag) {
                MaintenanceFlag = row.maintenance;
            }
        }
        if (answer.failed) {
            engine::LogWarning("Failed: " + result.body);
            NonNetworkFlag = true;
        }
    }
    ModalMenu::storeAppId = AppID;
    // Also after a failure, against the values of Init.
    if (launcher::UpdatePublished(engine::Device::ApplicationVersion(), Version, ReviewVer)) {
        UpdateFlag = true;
    }
}

engine::Routine Marlo::GetNortification() {
    engine::HttpResult result;
    if (engine::HttpClient* http = engine::HttpClient::Instance()) {
        engine::HttpOptions options;
        options.timeoutSeconds = timeOut;
        const engine::HttpFormFields fields = {
            {"Mode", "Nortification"}, {"OS", OS}, {"Bundle", Bundle}};
        result = co_await http->PostForm(Endpoint(kDataPath), fields, options);
    }
    if (Succeeded(result)) {
        const launcher::NoticeAnswer answer = launcher::ParseNotice(result.body);
        const bool japanese = Japanese();
        for (const launcher::Notice& notice : answer.notices) {
            NewsFlag = true;
            if (engine::Label* label = NewsDiscript.Get()) {
                label->text = japanese ? notice.textJP : notice.textEN;
            }
            if (notice.link) {
                NewsLinkFlag = true;
                LinkURL = *notice.link;
            }
        }
        if (answer.kind == launcher::NoticeAnswer::Kind::None) {
            engine::Log("Notification is " + result.body);
        } else if (answer.kind == launcher::NoticeAnswer::Kind::Failed) {
            engine::LogWarning("Failed: " + result.body);
            NonNetworkFlag = true;
        }
    }

    chainRunning_ = false;
    ++chainsEnded_;
    lastChainSeconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - chainStart_).count();
    const char* alert = NonNetworkFlag    ? "network"
                        : UpdateFlag      ? "update"
                        : MaintenanceFlag ? "maintenance"
                        : NewsFlag        ? "news"
                                          : "none";
    // One line for whoever reads the log: what this start was told.
    engine::Log(std::string("Launcher: the start-up check ended; area ") +
                (DataMng::Area.empty() ? "unknown" : DataMng::Area) + ", full ads " +
                (FullAdFlag ? "on" : "off") + ", full video ads " +
                (FullAdVideoFlag ? "on" : "off") + ", alert " + alert + ", " +
                std::to_string(static_cast<int>(lastChainSeconds_ * 1000.0 + 0.5)) + " ms");
    if (NonNetworkFlag || UpdateFlag || MaintenanceFlag || NewsFlag) {
        ShowAlert();
    } else {
        SetOverlay(false);
        SetActive(AlertObj, false);
        SetActive(BackgroundObj, false);
        SetActive(AlertNetwork, false);
        // Without any alert, the tracking question comes now: asked once while
        // the player has not answered, afterwards the reminder's counters.
        engine::TrackingAuthorization& tracking = engine::TrackingAuthorization::Active();
        if (tracking.Available()) {
            if (tracking.Status() == engine::TrackingStatus::NotDetermined) {
                RequestATT();
            } else {
                CheckATT();
            }
        }
    }
    ProcessContinue();
}

void Marlo::ProcessContinue() {
    if (NonNetworkFlag) {
        return;
    }
    if (adSettingDone) {
        // A launch hands over once; a later chain (a retry under an alert)
        // only refreshes what the launcher knows.
        return;
    }
    DataMng* data = DataMng::mng.Get();
    if (data == nullptr) {
        engine::LogError("Error: launcher: no DataMng to start the second phase");
        return;
    }
    adSettingDone = true;
    data->AdSetting();
}

void Marlo::ShowAlert() {
    StartRoutine(ShowAlertCtr());
}

// The sheet behind the start-up alerts hides the screen under them, which is
// not the player's yet; the tracking prompt dims the game it interrupts.
void Marlo::SetSheet(bool opaque) {
    engine::Object* sheet = BackgroundObj.Get();
    if (sheet == nullptr) {
        return;
    }
    sheet->SetActive(true);
    if (auto* sprite = sheet->GetComponent<engine::Sprite>()) {
        sprite->color = opaque ? engine::Color{0x8e / 255.0f, 0xca / 255.0f, 0xe6 / 255.0f, 1.0f}
                               : engine::Color{0x2b / 255.0f, 0x2d / 255.0f, 0x42 / 255.0f, 0.55f};
    }
}

engine::Routine Marlo::ShowAlertCtr() {
    SetOverlay(true);
    SetSheet(true);
    SetActive(AlertObj, true);
    if (NonNetworkFlag) {
        SetActive(AlertNetwork, true);
        co_return;
    }
    if (UpdateFlag) {
        SetActive(AlertUpdate, true);
        co_return;
    }
    if (MaintenanceFlag) {
        SetActive(AlertMaintenance, true);
        co_return;
    }
    if (!NewsFlag) {
        co_return;
    }
    const float before = NoticeBoxHeight();
    SetActive(NewsCheckObj, false);
    SetActive(NewsCloseObj, false);
    SetActive(AlertNews, true);
    // The buttons come once the box has grown to the text, so that they are
    // never placed over a text still being laid out.
    while (NoticeBoxHeight() <= before) {
        co_await engine::EndOfFrame();
    }
    SetActive(NewsCheckObj, NewsLinkFlag);
    SetActive(NewsCloseObj, true);
}

void Marlo::ButtonControl(const std::string& type) {
    if (type == "Retry") {
        Init();
    }
    if (type == "Twitter") {
        engine::SystemBrowser::Active().Open(engine::Config::GetString("SocialPageURL"));
    }
    if (type == "Store") {
        // The iPhone store's page address has its own form.
        const char* page = OS == "iOS" ? "IosStorePageURL" : "StorePageURL";
        engine::SystemBrowser::Active().Open(engine::Config::GetString(page) + AppID);
    }
    if (type == "Check") {
        engine::SystemBrowser::Active().Open(LinkURL);
    }
    if (type == "Close") {
        OnClose();
    }
    if (type == "Allow") {
        MLOpenSettings::Open();
        OnClose();
    }
    if (type == "While") {
        engine::Settings::SetString("recAttExtend", "True");
        OnClose();
    }
    if (type == "NotAllow") {
        OnClose();
    }
}

void Marlo::OnClose() {
    SetActive(AlertNetwork, false);
    SetActive(AlertUpdate, false);
    SetActive(AlertMaintenance, false);
    SetActive(AlertNews, false);
    SetActive(AlertAtt, false);
    StartRoutine(OnCloseEnd());
}

engine::Routine Marlo::OnCloseEnd() {
    co_await engine::WaitSeconds(kCloseSeconds);
    SetActive(AlertObj, false);
    SetActive(BackgroundObj, false);
    SetOverlay(false);
}

void Marlo::CheckATT() {
    engine::TrackingAuthorization& tracking = engine::TrackingAuthorization::Active();
    if (!tracking.Available() || tracking.Status() != engine::TrackingStatus::Denied) {
        return;
    }
    std::string stored = engine::Settings::GetString("recAttExtend", "False");
    for (char& c : stored) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const bool extend = stored == "true";
    const int count = engine::Settings::GetInt("recAttCnt", 0);
    if ((!extend && count >= AttDefCheckCount) || (extend && count >= AttMaxCheckCount)) {
        engine::Settings::SetString("recAttExtend", "False");
        SetOverlay(true);
        SetSheet(false);
        SetActive(AlertObj, true);
        SetActive(AlertAtt, true);
        engine::Settings::SetInt("recAttCnt", 1);
    } else {
        engine::Settings::SetInt("recAttCnt", count + 1);
    }
}

void Marlo::RequestATT() {
    engine::TrackingAuthorization& tracking = engine::TrackingAuthorization::Active();
    if (!tracking.Available()) {
        return;
    }
    tracking.RequestAuthorization([](engine::TrackingStatus status) {
        engine::Log(std::string("status: ") + engine::TrackingStatusName(status));
    });
}

void Marlo::RequestReview() {
    const int left = engine::Settings::GetInt("recReviewPlayCnt", RequirePlayCount);
    if (left != 1) {
        engine::Settings::SetInt("recReviewPlayCnt", left - 1);
        return;
    }
    if (OS != "Android" || reviewRunning_) {
        return;
    }
    reviewRunning_ = true;
    StartRoutine(RequestReviewAndroid(0));
}

namespace {

// A platform answer that a routine waits for.
template <typename T>
struct Pending {
    bool done = false;
    T value{};
};

}  // namespace

engine::Routine Marlo::RequestReviewAndroid(int cnt) {
    (void)cnt;
    engine::ReviewFlow& flow = engine::ReviewFlow::Active();
    auto info = std::make_shared<Pending<std::pair<engine::ReviewError, engine::ReviewInfo>>>();
    flow.RequestReviewInfo([info](engine::ReviewError error, engine::ReviewInfo got) {
        info->value = {error, got};
        info->done = true;
    });
    while (!info->done) {
        co_await engine::NextFrame();
    }
    if (info->value.first != engine::ReviewError::None) {
        engine::LogWarning(engine::ReviewErrorName(info->value.first));
        reviewRunning_ = false;
        co_return;
    }
    auto launched = std::make_shared<Pending<engine::ReviewError>>();
    flow.LaunchReview(info->value.second, [launched](engine::ReviewError error) {
        launched->value = error;
        launched->done = true;
    });
    while (!launched->done) {
        co_await engine::NextFrame();
    }
    reviewRunning_ = false;
    if (launched->value != engine::ReviewError::None) {
        engine::LogWarning(engine::ReviewErrorName(launched->value));
        co_return;
    }
    const int n = engine::Settings::GetInt("setReviewCnt", 5) + 1;
    engine::Settings::SetInt("setReviewCnt", n);
    engine::Settings::SetInt("recReviewPlayCnt", n * n * RequirePlayCount);
}
