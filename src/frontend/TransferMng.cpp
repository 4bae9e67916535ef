#include "frontend/TransferMng.h"

#include <cmath>

#include "data/transfer_document.h"
#include "frontend/CharaWardrobe.h"
#include "frontend/LoadMng.h"
#include "frontend/SoundMng.h"
#include "frontend/transfer_id.h"
#include "platform/engine/camera.h"
#include "platform/engine/text_input.h"
#include "platform/services/clipboard.h"
#include "platform/system/game_time.h"
#include "platform/system/log.h"
#include "services/CmnMng.h"

// The look's colour choices index the wardrobe's palette; the transfer load
// checks them against the table size the data subsystem knows.
static_assert(DataMng::ColorCnt == CharaWardrobe::kColors);

engine::Handle<TransferMng> TransferMng::mng;

const std::array<std::string_view, 3> TransferMng::BtnTextJp = {"保　存", "ID入力", "とじる"};
const std::array<std::string_view, 3> TransferMng::BtnTextEn = {"Save", "Load", "Close"};
const std::array<std::string_view, 2> TransferMng::EntryBtnTextJp = {"読み込む", "決　定"};
const std::array<std::string_view, 2> TransferMng::EntryBtnTextEn = {"Download", "OK"};

namespace {

enum Button { kSave = 0, kLoad = 1, kClose = 2, kStart = 3, kConfirm = 4 };

struct Texts {
    const char* title;
    const char* uploadPrompt;
    const char* idTooShort;
    const char* uploadDoneBefore;
    const char* uploadDoneAfter;
    const char* idTaken;
    const char* uploadFailed;
    const char* downloadPrompt;
    const char* downloadDone;
    const char* wrongId;
    const char* downloadFailed;
    // Under the download-failed caution, what went wrong, when it is worth
    // telling apart from a plain lost connection.
    const char* invalidDocument;
    const char* noAnswer;
};

const Texts kJapanese = {
    "データ引き継ぎ",
    "引き継ぎに利用するIDを\n6〜10文字の半角英数字で指定してください。\n\n",
    "IDは6〜10文字の半角英数字で指定してください。",
    "データを保存しました。\n\nあなたのID\n<size=32><color=yellow>",
    "</color></"
    "size>\n\nこのIDを新しい端末で入力してください。\n<size=20>"
    "※データは一定時間経過後に削除されます。</size>",
    "このIDは既に使われています。\n別のIDを指定してください。",
    "データを保存できませんでした。\nネットワークの状態を確認してください。",
    "他の端末で発行したIDを入力してください。\n",
    "データを更新しました\n<color=white>とじるボタンをクリックするとデータが反映します。</color>",
    "※データを取得できませんでした※\n<color=white>入力されたIDに誤りがあります。</color>",
    "※データを取得できませんでした※\n<color=white>もう一度お試しください。</color>",
    "\n<size=18>受け取ったデータが正しくないため、この端末のデータは変更していません。</size>",
    "\n<size=18>サーバーから時間内に応答がありませんでした。</size>",
};

const Texts kEnglish = {
    "Data Take Over",
    "Please specify ID of alphanumeric characters of\n6 to 10 characters to be used in the taken "
    "over.\n\n",
    "Please specify alphanumeric of 6 to 10 characters.\n",
    "Data Saved.\n\nYour ID\n<size=32><color=yellow>",
    "</color></size>\n\nPlease input this ID at new device.\n<size=20>* Data is eliminated after "
    "the fixation time.</size>",
    "Thie ID is already in use.\nPlease specify a different ID.",
    "Data couldn't be saved.\nPlease confirm the state of the network.",
    "Please Enter the issued ID at other device.\n",
    "Data was renewed.\n<color=white>when the close button is clicked, data is reflected.</color>",
    "* Data couldn't be acquired *\n<color=white>There is a mistake in the enter ID.</color>",
    "* Data couldn't be acquired *\n<color=white>Please carry out again.</color>",
    "\n<size=18>The data received was not valid; nothing on this device was changed.</size>",
    "\n<size=18>The server did not answer in time.</size>",
};

constexpr const char* kLoading = "<color=white>Loading...</color>";

std::string OpeningDescription(bool japanese) {
    if (japanese) {
        return std::string("現在のデータを他の端末へ引き継ぐ場合は\n「") +
               std::string(TransferMng::BtnTextJp[0]) +
               "」\n\n他の端末で保存したデータを読み込む場合は\n「" +
               std::string(TransferMng::BtnTextJp[1]) + "」\n\nのボタンをクリックしてください。";
    }
    return std::string(
               "Please click button.\n\nWhen the present data is taken over to other "
               "device.\n\"") +
           std::string(TransferMng::BtnTextEn[0]) +
           "\"\n\nWhen the data preserved at other device is read.\n\"" +
           std::string(TransferMng::BtnTextEn[1]) + "\"";
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The labels' markup taken out, for the log.
std::string PlainText(const std::string& text) {
    std::string plain;
    bool inTag = false;
    for (char c : text) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            plain += c == '\n' ? ' ' : c;
        }
    }
    return plain;
}

}  // namespace

bool TransferMng::Japanese() const {
    return CmnMng::Lang == "Japanese";
}

TransferMng* TransferMng::Current() {
    TransferMng* m = mng.Get();
    return m != nullptr && m->Owner()->ActiveInHierarchy() ? m : nullptr;
}

void TransferMng::Open() {
    TransferMng* m = mng.Get();
    if (m == nullptr) {
        engine::LogWarning("Failed: the transfer screen is not built");
        return;
    }
    if (m->Owner()->ActiveSelf()) {
        return;
    }
    // Showing the root runs the reset (OnEnable).
    m->Owner()->SetActive(true);
}

void TransferMng::Awake() {
    mng = this;
}

void TransferMng::OnDestroy() {
    engine::TextInput::Stop();
}

void TransferMng::OnEnable() {
    Reset();
}

void TransferMng::OnDisable() {
    // Keys type nothing once the panel is gone.
    if (FieldShown()) {
        engine::TextInput::Stop();
    }
}

bool TransferMng::FieldShown() const {
    const engine::Object* field = inputField.Get();
    return field != nullptr && field->ActiveSelf();
}

void TransferMng::ShowButton(int index, bool shown) {
    if (index < static_cast<int>(Btns.size())) {
        if (engine::Object* button = Btns[static_cast<std::size_t>(index)].Get()) {
            button->SetActive(shown);
        }
    }
}

void TransferMng::ShowField(bool shown) {
    if (engine::Object* field = inputField.Get()) {
        field->SetActive(shown);
    }
    if (shown) {
        engine::TextInput::Start();
        PlaceInputMethod();
        caretTime_ = 0.0;
    } else {
        engine::TextInput::Stop();
    }
    ShowTypedId();
}

void TransferMng::PlaceInputMethod() {
    const engine::Object* field = inputField.Get();
    if (field == nullptr || engine::Camera::Main() == nullptr) {
        return;
    }
    // The field's picture is kFieldSize world units; its corners on the screen.
    const engine::Vec3 at = field->Position();
    const engine::Vec2 topLeft =
        engine::Camera::MainWorldToScreen({at.x - kFieldSize.x * 0.5f, at.y + kFieldSize.y * 0.5f});
    const engine::Vec2 bottomRight =
        engine::Camera::MainWorldToScreen({at.x + kFieldSize.x * 0.5f, at.y - kFieldSize.y * 0.5f});
    engine::TextInput::SetArea({static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                                static_cast<int>(bottomRight.x - topLeft.x),
                                static_cast<int>(bottomRight.y - topLeft.y)});
}

void TransferMng::SetCaution(const std::string& text) {
    if (engine::Label* caution = CautionText.Get()) {
        caution->text = text;
        caution->Owner()->SetActive(true);
    }
    engine::Log("Transfer: the screen says: " + PlainText(text));
}

void TransferMng::HideCaution() {
    if (engine::Label* caution = CautionText.Get()) {
        caution->Owner()->SetActive(false);
    }
}

void TransferMng::SetDescription(const std::string& text) {
    if (engine::Label* description = DiscriptionText.Get()) {
        description->text = text;
    }
}

void TransferMng::Reset() {
    const bool japanese = Japanese();
    for (std::size_t i = 0; i < BtnText.size(); ++i) {
        engine::Label* caption = BtnText[i].Get();
        if (caption == nullptr) {
            continue;
        }
        if (i < 3) {
            caption->text = std::string(japanese ? BtnTextJp[i] : BtnTextEn[i]);
        } else if (i < 5) {
            caption->text = std::string(japanese ? EntryBtnTextJp[i - 3] : EntryBtnTextEn[i - 3]);
        }
    }
    if (engine::Label* title = TitleText.Get()) {
        title->text = japanese ? kJapanese.title : kEnglish.title;
    }
    SetDescription(OpeningDescription(japanese));
    ShowButton(kSave, true);
    ShowButton(kLoad, true);
    ShowButton(kClose, true);
    id_.clear();
    ShowField(false);
    ShowButton(kStart, false);
    HideCaution();
    ShowButton(kConfirm, false);
    if (engine::Object* layer = canvas.Get()) {
        layer->SetActive(true);
    }
    LoadedFlag = false;
    state_ = State::Choosing;
}

void TransferMng::SoundPlay() {
    if (CmnMng::SoundFlag) {
        SoundMng::PlayEffect(SoundMng::subMenu);
    }
}

void TransferMng::OnSaveBtn() {
    SoundPlay();
    ShowButton(kSave, false);
    ShowButton(kLoad, false);
    SetDescription(Japanese() ? kJapanese.uploadPrompt : kEnglish.uploadPrompt);
    ShowField(true);
    ShowButton(kConfirm, true);
    state_ = State::EnteringUploadId;
}

void TransferMng::OnIdBtn() {
    SoundPlay();
    const Texts& texts = Japanese() ? kJapanese : kEnglish;
    if (!TransferId::LongEnough(id_)) {
        SetCaution(texts.idTooShort);
        return;
    }
    DataMng* data = dataMng ? dataMng.Get() : DataMng::mng.Get();
    if (data == nullptr) {
        engine::LogError("Failed: the transfer screen has no data manager");
        SetCaution(texts.uploadFailed);
        return;
    }
    ShowButton(kClose, false);
    ShowButton(kConfirm, false);
    ShowField(false);
    SetCaution(kLoading);
    state_ = State::Waiting;
    data->SaveStart(id_, Owner());
}

void TransferMng::OnLoadBtn() {
    SoundPlay();
    SetDescription(Japanese() ? kJapanese.downloadPrompt : kEnglish.downloadPrompt);
    ShowButton(kSave, false);
    ShowButton(kLoad, false);
    ShowField(true);
    ShowButton(kStart, true);
    state_ = State::EnteringDownloadId;
}

void TransferMng::OnStartBtn() {
    SoundPlay();
    DataMng* data = dataMng ? dataMng.Get() : DataMng::mng.Get();
    if (data == nullptr) {
        engine::LogError("Error: the transfer screen has no data manager");
        SetCaution(Japanese() ? kJapanese.downloadFailed : kEnglish.downloadFailed);
        return;
    }
    // The field stays, so the ID can be corrected after a failure; it takes
    // no typing while the request runs.
    engine::TextInput::Stop();
    ShowButton(kClose, false);
    ShowButton(kStart, false);
    SetCaution(kLoading);
    state_ = State::Waiting;
    data->LoadStart(id_, Owner());
}

void TransferMng::SaveEndCtr(bool success, const std::string& error) {
    const Texts& texts = Japanese() ? kJapanese : kEnglish;
    if (success) {
        HideCaution();
        SetDescription(std::string(texts.uploadDoneBefore) + id_ + texts.uploadDoneAfter);
        engine::Log("Transfer: saved");
    } else if (error == "overlap") {
        SetCaution(texts.idTaken);
        ShowField(true);
        ShowButton(kConfirm, true);
    } else {
        SetCaution(texts.uploadFailed);
    }
    ShowButton(kClose, true);
    state_ = success || error != "overlap" ? State::Result : State::EnteringUploadId;
}

void TransferMng::LoadEndCtr(bool success, const std::string& reason) {
    const Texts& texts = Japanese() ? kJapanese : kEnglish;
    if (success) {
        LoadedFlag = true;
        HideCaution();
        ShowField(false);
        SetDescription(texts.downloadDone);
        engine::Log("Transfer: loaded");
        state_ = State::Result;
    } else {
        if (reason == "nothing" || Contains(reason, "Not Found")) {
            SetCaution(texts.wrongId);
        } else {
            std::string caution = texts.downloadFailed;
            if (reason.rfind(TransferDocument::kInvalidPrefix, 0) == 0) {
                caution += texts.invalidDocument;
            } else if (Contains(reason, "timed out") || Contains(reason, "Timeout")) {
                caution += texts.noAnswer;
            }
            SetCaution(caution);
        }
        ShowButton(kStart, true);
        // The ID can be corrected before the next try.
        if (FieldShown()) {
            engine::TextInput::Start();
        }
        state_ = State::EnteringDownloadId;
    }
    ShowButton(kClose, true);
}

void TransferMng::OnCloseBtn() {
    SoundPlay();
    if (LoadedFlag) {
        // The title is rebuilt from the downloaded data behind the cover.
        SoundMng* sound = soundMng ? soundMng.Get() : SoundMng::mng.Get();
        if (sound != nullptr) {
            sound->MainBgmStop();
        }
        engine::Object* coverObj = changeCover.Get();
        LoadMng* cover =
            coverObj != nullptr ? coverObj->GetComponent<LoadMng>() : LoadMng::mng.Get();
        engine::Object* title = startScene ? startScene.Get() : CmnMng::startScene.Get();
        if (cover != nullptr) {
            cover->toOtherScene(title, "setStartScene");
        } else {
            engine::LogError("Error: the transfer screen has no scene switch to restart the title");
        }
    }
    if (engine::Object* layer = canvas.Get()) {
        layer->SetActive(false);
    }
    Owner()->SetActive(false);
}

void TransferMng::BackKey() {
    const engine::Object* close = Btns.size() > kClose ? Btns[kClose].Get() : nullptr;
    if (close != nullptr && close->ActiveSelf() && !CmnMng::processFlag) {
        OnCloseBtn();
    }
}

void TransferMng::TakeTyping() {
    engine::TextInputEvent event;
    while (engine::TextInput::Poll(event)) {
        switch (event.kind) {
            case engine::TextInputEvent::Kind::Text:
                TransferId::Append(id_, event.text);
                break;
            case engine::TextInputEvent::Kind::Paste:
                TransferId::Append(id_, engine::Clipboard::Active().GetText());
                break;
            case engine::TextInputEvent::Kind::Backspace:
                TransferId::Backspace(id_);
                break;
            case engine::TextInputEvent::Kind::Submit:
                if (state_ == State::EnteringUploadId) {
                    OnIdBtn();
                } else if (state_ == State::EnteringDownloadId) {
                    OnStartBtn();
                }
                return;
            case engine::TextInputEvent::Kind::Cancel:
                BackKey();
                return;
        }
        caretTime_ = 0.0;
    }
}

void TransferMng::ShowTypedId() {
    engine::Label* text = inputText.Get();
    if (text == nullptr) {
        return;
    }
    // The caret blinks at the end while the field takes typing.
    const bool caret = engine::TextInput::Active() && std::fmod(caretTime_, 1.0) < 0.5;
    text->text = id_ + (caret ? "|" : " ");
}

void TransferMng::Update() {
    if (!FieldShown()) {
        return;
    }
    caretTime_ += engine::Time::DeltaTime();
    if (engine::TextInput::Active()) {
        TakeTyping();
    }
    ShowTypedId();
}
