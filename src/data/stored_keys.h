// Every key the game keeps in the settings store, with its type and the value a
// new installation starts with. Other subsystems take their key names from here
// so that a typo cannot quietly create a second, unread key.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace Key {
inline constexpr std::string_view recTotalStep = "recTotalStep";
inline constexpr std::string_view recTotalTurn = "recTotalTurn";
inline constexpr std::string_view recStoneCnt = "recStoneCnt";
// Per-stage stems: the stage number follows in decimal ("recStageStep10").
inline constexpr std::string_view recStageStep = "recStageStep";
inline constexpr std::string_view recStageTurn = "recStageTurn";
inline constexpr std::string_view recStagePlay = "recStagePlay";
inline constexpr std::string_view recStageLv = "recStageLv";
inline constexpr std::string_view setStageOpen = "setStageOpen";
inline constexpr std::string_view setCharaBodyOpen = "setCharaBodyOpen";
inline constexpr std::string_view setCharaEyeOpen = "setCharaEyeOpen";
inline constexpr std::string_view setCharaPartsOpen = "setCharaPartsOpen";
inline constexpr std::string_view setCharaBody = "setCharaBody";
inline constexpr std::string_view setCharaEye = "setCharaEye";
inline constexpr std::string_view setCharaParts = "setCharaParts";
inline constexpr std::string_view setColorBody = "setColorBody";
inline constexpr std::string_view setColorEye = "setColorEye";
inline constexpr std::string_view setColorParts = "setColorParts";
inline constexpr std::string_view setColorPalleteOpen = "setColorPalleteOpen";
inline constexpr std::string_view setMusicFlag = "setMusicFlag";
inline constexpr std::string_view setSoundFlag = "setSoundFlag";
inline constexpr std::string_view setRecFlag = "setRecFlag";
inline constexpr std::string_view setFaceFlag = "setFaceFlag";
inline constexpr std::string_view setLanguage = "setLanguage";
inline constexpr std::string_view setUUIDmock = "setUUIDmock";
inline constexpr std::string_view setReviewCnt = "setReviewCnt";
inline constexpr std::string_view recRewardPlayTime = "recRewardPlayTime";
inline constexpr std::string_view recRewardTime = "recRewardTime";
inline constexpr std::string_view recReviewCnt = "recReviewCnt";
inline constexpr std::string_view recReviewPlayCnt = "recReviewPlayCnt";
inline constexpr std::string_view recAttCnt = "recAttCnt";
inline constexpr std::string_view recAttExtend = "recAttExtend";
// Point-service values; only ever stored under encrypted keys.
inline constexpr std::string_view Info = "Info";
inline constexpr std::string_view Token = "Token";
inline constexpr std::string_view UserID = "UserID";
}  // namespace Key

// "recStageStep" + 3 -> "recStageStep3".
std::string StageKey(std::string_view stem, int stage);

enum class StoredType { Int, String };

// Where a key's first value comes from.
enum class FirstValue {
    Fixed,           // `firstValue` below, written at the first start
    DeviceLanguage,  // "Japanese" on a Japanese device, else "English"
    NewInstallId,    // a fresh 10-character installation ID
    DayBeforeStart,  // the day before the first start, as date text
    LaterByUser,     // written by the feature that uses it, when first needed
    Encrypted,       // point-service values, stored encrypted under other keys
};

struct StoredKey {
    std::string_view name;  // the whole key, or the stem of a per-stage key
    StoredType type;
    bool perStage;  // one key per stage: name + stage number
    FirstValue first;
    std::string_view firstValue;  // for FirstValue::Fixed (and the "Info" fallback)
};

inline constexpr std::array<StoredKey, 34> kStoredKeys = {{
    {Key::recTotalStep, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::recTotalTurn, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::recStoneCnt, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::recStageStep, StoredType::Int, true, FirstValue::Fixed, "0"},
    {Key::recStageTurn, StoredType::Int, true, FirstValue::Fixed, "0"},
    {Key::recStagePlay, StoredType::Int, true, FirstValue::Fixed, "0"},
    {Key::recStageLv, StoredType::String, true, FirstValue::Fixed, "not,not,not"},
    {Key::setStageOpen, StoredType::String, false, FirstValue::Fixed,
     "true,true,false,false,false,false,false,false,false,false,false"},
    {Key::setCharaBodyOpen, StoredType::String, false, FirstValue::Fixed,
     "true,false,false,false,false,false"},
    {Key::setCharaEyeOpen, StoredType::String, false, FirstValue::Fixed,
     "true,false,false,false,false,false,false,false,false,false,false,false,false,false,"
     "false,false,false,false,false,false"},
    {Key::setCharaPartsOpen, StoredType::String, false, FirstValue::Fixed,
     "true,false,false,false,false,false,false,false,false,false,false,false,false,false,"
     "false,false"},
    {Key::setCharaBody, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::setCharaEye, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::setCharaParts, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::setColorBody, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::setColorEye, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::setColorParts, StoredType::Int, false, FirstValue::Fixed, "0"},
    {Key::setColorPalleteOpen, StoredType::String, false, FirstValue::Fixed, "False"},
    {Key::setMusicFlag, StoredType::String, false, FirstValue::Fixed, "True"},
    {Key::setSoundFlag, StoredType::String, false, FirstValue::Fixed, "True"},
    // Rewritten as "False" at every start as well.
    {Key::setRecFlag, StoredType::String, false, FirstValue::Fixed, "False"},
    {Key::setFaceFlag, StoredType::String, false, FirstValue::Fixed, "False"},
    {Key::setLanguage, StoredType::String, false, FirstValue::DeviceLanguage, ""},
    {Key::setUUIDmock, StoredType::String, false, FirstValue::NewInstallId, ""},
    {Key::setReviewCnt, StoredType::Int, false, FirstValue::Fixed, "5"},
    {Key::recRewardPlayTime, StoredType::String, false, FirstValue::DayBeforeStart, ""},
    {Key::recRewardTime, StoredType::String, false, FirstValue::LaterByUser, ""},
    {Key::recReviewCnt, StoredType::Int, false, FirstValue::LaterByUser, "1"},
    {Key::recReviewPlayCnt, StoredType::Int, false, FirstValue::LaterByUser, ""},
    // Never created; a missing value reads as 0.
    {Key::recAttCnt, StoredType::Int, false, FirstValue::LaterByUser, "0"},
    {Key::recAttExtend, StoredType::String, false, FirstValue::LaterByUser, ""},
    {Key::Info, StoredType::String, false, FirstValue::Encrypted, "False"},
    {Key::Token, StoredType::String, false, FirstValue::Encrypted, ""},
    {Key::UserID, StoredType::String, false, FirstValue::Encrypted, ""},
}};
