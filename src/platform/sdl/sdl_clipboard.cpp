/*
 * Moves text between the game and SDL's clipboard; only a failed write is logged.
 */
#include "platform/sdl/sdl_clipboard.h"

#include <SDL.h>

#include "platform/system/log.h"

namespace engine {

bool SdlClipboard::SetText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        LogError(std::string("Failed: cannot put the text on the clipboard: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::string SdlClipboard::GetText() const {
    char* text = SDL_GetClipboardText();
    // Copied before SDL's buffer is freed; null becomes an empty string.
    std::string result = text != nullptr ? text : "";
    SDL_free(text);
    return result;
}

}  // namespace engine
