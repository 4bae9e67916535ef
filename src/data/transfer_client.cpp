// The save-data transfer's two requests, as timed routines of DataMng: the
// save posts the transfer document under the player's ID, the load fetches
// the document under an ID and writes it only when all of it is valid.
#include "data/DataMng.h"
#include "data/property_check.h"
#include "data/transfer_document.h"
#include "platform/system/http.h"
#include "platform/system/log.h"

namespace {

// The handle is resolved when there is a result to report, not when the request starts, because
// the object may have gone in the meantime. Without an object or a TransferReceiver on it, the
// result ends in a log line and the callers do nothing more.
TransferReceiver* ReceiverOn(const engine::Handle<engine::Object>& go) {
    engine::Object* object = go.Get();
    TransferReceiver* receiver =
        object != nullptr ? object->GetComponent<TransferReceiver>() : nullptr;
    if (receiver == nullptr) {
        engine::LogWarning("Failed: the transfer's result has nobody to go to");
    }
    return receiver;
}

void SaveEnd(const engine::Handle<engine::Object>& go, bool success, const std::string& error) {
    if (TransferReceiver* receiver = ReceiverOn(go)) {
        receiver->SaveEndCtr(success, error);
    }
}

void LoadEnd(const engine::Handle<engine::Object>& go, bool success, const std::string& reason) {
    if (TransferReceiver* receiver = ReceiverOn(go)) {
        receiver->LoadEndCtr(success, reason);
    }
}

// Where the requests go, or why they cannot go out.
std::string TransferAddress(std::string& problem) {
    // Both failing exits fill `problem` before returning the empty string that the routines test
    // for, so a reason is at hand to log and report.
    if (engine::HttpClient::Instance() == nullptr) {
        problem = "no HTTP client";
        return {};
    }
    const std::string server = PropertyCheck::LauncherUrl();
    if (server.empty()) {
        problem = "LauncherURL is not configured";
        return {};
    }
    return DataMng::TransferUrl(server);
}

}  // namespace

// Joins the parts as PropertyCheck::Url does: one slash is added when the address lacks it, and an
// empty address gives the bare path.
std::string DataMng::TransferUrl(std::string_view launcherUrl) {
    std::string url(launcherUrl);
    if (!url.empty() && url.back() != '/') {
        url += '/';
    }
    url += kTransferPath;
    return url;
}

// A refused start still reports through SaveEnd, so the receiver is not left waiting for a routine
// that never ran.
void DataMng::SaveStart(const std::string& filename, engine::Object* go) {
    if (!IsActiveAndEnabled()) {
        engine::LogError("Failed: the save cannot start while the data manager is off");
        SaveEnd(go, false, "the data manager is off");
        return;
    }
    StartRoutine(SaveCtr(filename, go));
}

void DataMng::LoadStart(const std::string& filename, engine::Object* go) {
    if (!IsActiveAndEnabled()) {
        engine::LogError("Error: the load cannot start while the data manager is off");
        LoadEnd(go, false, "the data manager is off");
        return;
    }
    StartRoutine(LoadCtr(filename, go));
}

// The parameters are taken by value because they live on in the coroutine across the co_await; a
// reference could outlast the caller's string.
engine::Routine DataMng::SaveCtr(std::string filename, engine::Handle<engine::Object> go) {
    // Built before the request goes out, so the document holds the store as it is now and misses
    // changes made while waiting.
    const std::string document = TransferDocument::Build();
    std::string problem;
    const std::string url = TransferAddress(problem);
    if (url.empty()) {
        engine::LogWarning("Failed: " + problem);
        SaveEnd(go, false, problem);
        co_return;
    }
    engine::HttpOptions options;
    options.timeoutSeconds = kSaveTimeoutSeconds;
    const engine::HttpFormFields fields = {
        {"orderType", "save2"}, {"fileName", filename}, {"data", document}};
    // TransferAddress has already refused a missing client, and the routine does not suspend
    // between that test and this use.
    const engine::HttpResult result =
        co_await engine::HttpClient::Instance()->PostForm(url, fields, options);
    if (!result.ok) {
        engine::LogWarning("Failed: " + result.error);
        SaveEnd(go, false, result.error);
        co_return;
    }
    engine::Log("Success: " + result.body);
    // The request can succeed while the save is turned down: a body of exactly "overlap" is
    // reported as a failure, and other bodies count as saved.
    if (result.body == "overlap") {
        SaveEnd(go, false, "overlap");
    } else {
        SaveEnd(go, true, "");
    }
}

engine::Routine DataMng::LoadCtr(std::string filename, engine::Handle<engine::Object> go) {
    std::string problem;
    const std::string url = TransferAddress(problem);
    if (url.empty()) {
        engine::LogWarning("Error: " + problem);
        LoadEnd(go, false, problem);
        co_return;
    }
    engine::HttpOptions options;
    options.timeoutSeconds = kLoadTimeoutSeconds;
    const engine::HttpFormFields fields = {{"orderType", "load"}, {"fileName", filename}};
    const engine::HttpResult result =
        co_await engine::HttpClient::Instance()->PostForm(url, fields, options);
    // This call both judges the answer and writes the store; on success the entries are already in
    // place when it returns.
    const TransferDocument::LoadOutcome outcome = TransferDocument::ReadLoadAnswer(result);
    if (!outcome.success) {
        // "nothing" is an ordinary answer, so it is reported to the receiver as a failure but not
        // logged as a warning. The "nothing was changed" ending is added just when an answer
        // arrived and was refused, not when the request itself failed.
        if (outcome.reason != "nothing") {
            engine::LogWarning("Error: " + outcome.reason +
                               (result.ok ? "; nothing was changed" : ""));
        }
        LoadEnd(go, false, outcome.reason);
        co_return;
    }
    engine::Log("Transfer: the downloaded document was written");
    // Has to follow the write to the store, and returns before the receiver hears of the success.
    DataLoad();
    LoadEnd(go, true, "success");
}
